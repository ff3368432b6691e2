#include "entry/configuration.h"

#include "base/utility.h"

namespace quarn::entry {
namespace {

Text failed_to_parse(TextView field, TextView as) {
  Text text = "Failed to parse value of `";
  text += field;
  text += "` as ";
  text += as;
  return text;
}

SyntaxError set_multiple_times(TextView field, Span span) {
  Text text = "`";
  text += field;
  text += "` set multiple times.";
  return SyntaxError::at(span, text);
}

}  // namespace

FlavorOrError RuntimeFlavor::from_str(TextView text) {
  if (text == "current_thread") return {RuntimeFlavor(CurrentThread), {}};
  if (text == "multi_thread") return {RuntimeFlavor(MultiThread), {}};
  if (text == "single_thread") {
    return {kNoValue,
            "The single threaded runtime flavor is called `current_thread`."};
  }
  if (text == "basic_scheduler") {
    return {kNoValue,
            "The `basic_scheduler` runtime flavor has been renamed to "
            "`current_thread`."};
  }
  if (text == "threaded_scheduler") {
    return {kNoValue,
            "The `threaded_scheduler` runtime flavor has been renamed to "
            "`multi_thread`."};
  }
  Text error = "No such runtime flavor `";
  error += text;
  error += "`. The runtime flavors are `current_thread` and `multi_thread`.";
  return {kNoValue, quarn::move(error)};
}

Result<uint64_t> parse_int(const Lit& lit, Span span, TextView field) {
  if (lit.kind() != LitKind::Int) {
    return SyntaxError::at(span, failed_to_parse(field, "integer."));
  }
  uint64_t value = 0;
  Text failure = parse_u64(lit.value(), lit.radix(), value);
  if (!failure.empty()) {
    Text text = failed_to_parse(field, "integer: ");
    text += failure;
    return SyntaxError::at(span, text);
  }
  return value;
}

Result<Text> parse_string(const Lit& lit, Span span, TextView field) {
  switch (lit.kind()) {
    case LitKind::Str:
      return lit.value();
    case LitKind::Verbatim:
      return Text(lit.source_text());
    default:
      return SyntaxError::at(span, failed_to_parse(field, "string."));
  }
}

Result<TokenStream> parse_path(const Lit& lit, Span span, TextView field) {
  if (lit.kind() != LitKind::Str) {
    return SyntaxError::at(span, failed_to_parse(field, "path."));
  }
  // Decoded once: the text may be long.
  Text text = lit.value();
  Text not_a_path = failed_to_parse(field, "path: \"");
  not_a_path += text;
  not_a_path += '"';
  if (!lit.suffix().empty()) {
    return SyntaxError::at(span, not_a_path);
  }
  // Every token of the path points at the string in the user's source.
  Result<TokenStream> path = parse_path_at(text, lit.span());
  if (!path) return SyntaxError::at(span, not_a_path);
  return quarn::move(*path);
}

Result<bool> parse_bool(const Lit& lit, Span span, TextView field) {
  if (lit.kind() != LitKind::Bool) {
    return SyntaxError::at(span, failed_to_parse(field, "bool."));
  }
  return lit.bool_value();
}

Configuration::Configuration(bool for_test, bool multi_thread_enabled)
    : multi_thread_enabled_(multi_thread_enabled),
      default_flavor_(for_test ? RuntimeFlavor::CurrentThread
                               : RuntimeFlavor::MultiThread),
      for_test_(for_test) {}

TextView Configuration::macro_name() const {
  return for_test_ ? "quarn::test" : "quarn::main";
}

Status Configuration::set_flavor(Lit lit, Span span) {
  if (flavor_) return set_multiple_times("flavor", span);
  QUARN_TRY(Text name, parse_string(lit, span, "flavor"));
  FlavorOrError parsed = RuntimeFlavor::from_str(name);
  if (!parsed.flavor) return SyntaxError::at(span, parsed.error);
  flavor_ = *parsed.flavor;
  return {};
}

Status Configuration::set_worker_threads(Lit lit, Span span) {
  if (worker_threads_) return set_multiple_times("worker_threads", span);
  QUARN_TRY(uint64_t count, parse_int(lit, span, "worker_threads"));
  if (count == 0) {
    return SyntaxError::at(span, "`worker_threads` may not be 0.");
  }
  worker_threads_ = Count{count, span};
  return {};
}

Status Configuration::set_start_paused(Lit lit, Span span) {
  if (start_paused_) return set_multiple_times("start_paused", span);
  QUARN_TRY(bool paused, parse_bool(lit, span, "start_paused"));
  start_paused_ = Flag{paused, span};
  return {};
}

Status Configuration::set_crate_name(Lit lit, Span span) {
  if (!crate_name_.empty()) return set_multiple_times("crate", span);
  QUARN_TRY(TokenStream path, parse_path(lit, span, "crate"));
  crate_name_ = quarn::move(path);
  return {};
}

Result<ResolvedConfig> Configuration::build() const {
  RuntimeFlavor flavor = flavor_.value_or(default_flavor_);
  if (flavor == RuntimeFlavor::CurrentThread && worker_threads_) {
    Text text =
        "The `worker_threads` option requires the `multi_thread` runtime "
        "flavor. Use `#[";
    text += macro_name();
    text += "(flavor = \"multi_thread\")]`";
    return SyntaxError::at(worker_threads_->span, text);
  }
  if (flavor == RuntimeFlavor::MultiThread && !multi_thread_enabled_) {
    return SyntaxError::at(
        Span::call_site(),
        flavor_ ? "The runtime flavor `multi_thread` requires the "
                  "`rt-multi-thread` feature."
                : "The default runtime flavor is `multi_thread`, but the "
                  "`rt-multi-thread` feature is disabled.");
  }
  if (flavor == RuntimeFlavor::MultiThread && start_paused_) {
    Text text =
        "The `start_paused` option requires the `current_thread` runtime "
        "flavor. Use `#[";
    text += macro_name();
    text += "(flavor = \"current_thread\")]`";
    return SyntaxError::at(start_paused_->span, text);
  }
  ResolvedConfig resolved;
  resolved.flavor = flavor;
  if (worker_threads_) resolved.worker_threads = worker_threads_->value;
  if (start_paused_) resolved.start_paused = start_paused_->value;
  resolved.crate_name = crate_name_;
  return resolved;
}

}  // namespace quarn::entry
