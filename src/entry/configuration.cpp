/*
 * Checks the runtime options first one by one, then together. Configuration::set parses a literal
 * as its option demands, stores the value and records the span it came from. Configuration::build
 * reads those spans to tell given options from defaults and refuses combinations the flavor does
 * not support, so every set call belongs before it. Longer messages are assembled by joined in the
 * current token arena.
 */
#include "entry/configuration.h"

#include "base/text.h"
#include "base/types.h"
#include "base/utility.h"
#include "tokens/token_arena.h"

namespace quarn::entry {
namespace {

// Flavor names a user may write: the two there are, and older or guessed
// names, refused with what to write instead.
struct FlavorName {
  TextView name;
  RuntimeFlavor::Kind flavor;  // counts only when nothing is refused
  TextView refusal;            // empty for the flavors there are
};

// Names are matched exactly, case included. An entry with a refusal is recognised only to give
// better advice than the general message; an empty refusal is what makes a name accepted.
constexpr FlavorName kFlavorNames[] = {
    {"current_thread", RuntimeFlavor::CurrentThread, {}},
    {"multi_thread", RuntimeFlavor::MultiThread, {}},
    {"single_thread", RuntimeFlavor::CurrentThread,
     "The single threaded runtime flavor is called `current_thread`."},
    {"basic_scheduler", RuntimeFlavor::CurrentThread,
     "The `basic_scheduler` runtime flavor has been renamed to "
     "`current_thread`."},
    {"threaded_scheduler", RuntimeFlavor::MultiThread,
     "The `threaded_scheduler` runtime flavor has been renamed to "
     "`multi_thread`."},
};

// "Failed to parse value of `option` as <what><detail><close>", at `span`.
SyntaxError value_error(Span span, TextView option, TextView what,
                        TextView detail = {}, TextView close = {}) {
  return SyntaxError::at(span, joined("Failed to parse value of `", option,
                                      "` as ", what, detail, close));
}

// The flavor a string literal names exactly, its escapes resolved; a
// literal of no form the grammar reads is taken as written.
Result<RuntimeFlavor::Kind> parse_flavor(const Lit& lit, Span span) {
  Text text;
  if (lit.kind() == LitKind::Str) {
    text = lit.value();
  } else if (lit.kind() == LitKind::Verbatim) {
    text = lit.source_text();
  } else {
    return value_error(span, "flavor", "string.");
  }
  for (const FlavorName& known : kFlavorNames) {
    if (known.name != text) continue;
    if (!known.refusal.empty()) return SyntaxError::at(span, known.refusal);
    return known.flavor;
  }
  return SyntaxError::at(
      span, joined("No such runtime flavor `", text,
                   "`. The runtime flavors are `current_thread` and "
                   "`multi_thread`."));
}

Result<uint64_t> parse_worker_count(const Lit& lit, Span span) {
  if (lit.kind() != LitKind::Int) {
    return value_error(span, "worker_threads", "integer.");
  }
  uint64_t value = 0;
  // An empty text means success; otherwise it is the reason, which ends the message.
  Text failure = parse_u64(lit.value(), lit.radix(), value);
  if (!failure.empty()) {
    return value_error(span, "worker_threads", "integer: ", failure);
  }
  if (value == 0) {
    return SyntaxError::at(span, "`worker_threads` may not be 0.");
  }
  return value;
}

Result<TokenStream> parse_crate_path(const Lit& lit, Span span) {
  if (lit.kind() != LitKind::Str) return value_error(span, "crate", "path.");
  // Decoded once: the text may be long.
  Text text = lit.value();
  if (lit.suffix().empty()) {
    // Every token of the path points at the string in the user's source.
    Result<TokenStream> path = parse_path_at(text, lit.span());
    // The parser's own error is dropped: a string that is no path and a string with a suffix both
    // get the message below, which quotes the decoded text.
    if (path) return path;
  }
  return value_error(span, "crate", "path: \"", text, "\"");
}

}  // namespace

// Measures all the parts first, then fills a single allocation. The result is not zero-terminated
// and points into the arena, so it must not be kept beyond it.
TextView joined(TextView a, TextView b, TextView c, TextView d, TextView e,
                TextView f) {
  const TextView parts[] = {a, b, c, d, e, f};
  size_t size = 0;
  for (TextView part : parts) size += part.size();
  auto* text = static_cast<char*>(current_token_arena().allocate(size, 1));
  char* next = text;
  for (TextView part : parts) {
    // Parts left out may be views with a null pointer, which memcpy must not be given even for
    // zero bytes.
    if (part.empty()) continue;
    __builtin_memcpy(next, part.data(), part.size());
    next += part.size();
  }
  return TextView(text, size);
}

Configuration::Configuration(bool for_test, bool multi_thread_enabled)
    : multi_thread_enabled_(multi_thread_enabled), for_test_(for_test) {}

TextView Configuration::macro_name() const {
  return for_test_ ? "quarn::test" : "quarn::main";
}

Status Configuration::set(Option option, Lit lit, Span span) {
  // A reference into the array, so that the store at the end marks this option's own slot.
  Optional<Span>& recorded = set_at_[static_cast<size_t>(option)];
  if (recorded) {
    return SyntaxError::at(
        span, joined("`", option_name(option), "` set multiple times."));
  }
  switch (option) {
    case Option::Flavor: {
      QUARN_TRY(flavor_, parse_flavor(lit, span));
      break;
    }
    case Option::WorkerThreads: {
      QUARN_TRY(worker_threads_, parse_worker_count(lit, span));
      break;
    }
    case Option::StartPaused:
      if (lit.kind() != LitKind::Bool) {
        return value_error(span, "start_paused", "bool.");
      }
      start_paused_ = lit.bool_value();
      break;
    case Option::Crate: {
      QUARN_TRY(crate_name_, parse_crate_path(lit, span));
      break;
    }
  }
  // Recorded only once the value has been accepted, so a filled slot means that the stored value
  // is valid.
  recorded = span;
  return {};
}

Result<ResolvedConfig> Configuration::build() const {
  const Optional<Span>& flavor_set = set_at(Option::Flavor);
  // flavor_ counts only if the user set it; otherwise tests run on current_thread and main on
  // multi_thread.
  const RuntimeFlavor flavor =
      flavor_set ? flavor_
                 : RuntimeFlavor(for_test_ ? RuntimeFlavor::CurrentThread
                                           : RuntimeFlavor::MultiThread);
  const bool multi_thread = flavor == RuntimeFlavor::MultiThread;
  if (multi_thread && !multi_thread_enabled_) {
    return SyntaxError::at(
        Span::call_site(),
        flavor_set ? "The runtime flavor `multi_thread` requires the "
                     "`rt-multi-thread` feature."
                   : "The default runtime flavor is `multi_thread`, but the "
                     "`rt-multi-thread` feature is disabled.");
  }
  // Each flavor refuses the option that only the other one has.
  const Option misfit =
      multi_thread ? Option::StartPaused : Option::WorkerThreads;
  // With the feature enabled, `start_paused` alone is refused for quarn::main, whose default is
  // multi_thread, but accepted for quarn::test. `worker_threads` alone is the reverse.
  if (const Optional<Span>& misfit_at = set_at(misfit)) {
    const TextView needed = multi_thread ? "current_thread" : "multi_thread";
    // joined takes at most six parts, so the message is built in two steps.
    const TextView advice =
        joined("The `", option_name(misfit), "` option requires the `",
               needed, "` runtime flavor. Use `#[", macro_name());
    return SyntaxError::at(*misfit_at,
                           joined(advice, "(flavor = \"", needed, "\")]`"));
  }
  ResolvedConfig resolved;
  resolved.flavor = flavor;
  // Options the user did not give leave the defaults of ResolvedConfig in place.
  if (set_at(Option::WorkerThreads)) {
    resolved.worker_threads = worker_threads_;
  }
  if (set_at(Option::StartPaused)) {
    resolved.start_paused = start_paused_;
  }
  // Copied whether or not it was set; if not, it still has its initial value.
  resolved.crate_name = crate_name_;
  return resolved;
}

}  // namespace quarn::entry
