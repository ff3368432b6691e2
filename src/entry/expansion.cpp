#include "entry/expansion.h"

#include "base/utility.h"
#include "syntax/builder.h"
#include "syntax/tree.h"

namespace quarn::entry {
namespace {

TokenStream runtime_path(const ResolvedConfig& config, Span start) {
  if (!config.crate_name.empty()) return config.crate_name;
  TokenStream path;
  TokenBuilder(path).ident("quarn", start);
  return path;
}

TokenStream builder_chain(const ResolvedConfig& config,
                          const TokenStream& path, Span start) {
  Span call_site = Span::call_site();
  TokenStream chain = path;
  TokenBuilder b(chain);
  b.path_sep(start).ident("runtime", start).path_sep(start)
      .ident("Builder", start).path_sep(start)
      .ident(config.flavor == RuntimeFlavor::MultiThread ? "new_multi_thread"
                                                         : "new_current_thread",
             start)
      .group(Delimiter::Parenthesis, {}, start);
  if (config.worker_threads) {
    TokenStream count;
    TokenBuilder(count).usize_lit(*config.worker_threads, call_site);
    b.punct('.', call_site).ident("worker_threads", call_site)
        .group(Delimiter::Parenthesis, quarn::move(count), call_site);
  }
  if (config.start_paused) {
    TokenStream flag;
    TokenBuilder(flag).ident(*config.start_paused ? "true" : "false",
                             call_site);
    b.punct('.', call_site).ident("start_paused", call_site)
        .group(Delimiter::Parenthesis, quarn::move(flag), call_site);
  }
  return chain;
}

// `#[::core::prelude::v1::test]`
TokenStream test_attribute() {
  Span s = Span::call_site();
  TokenStream path;
  TokenBuilder(path).path_sep(s).ident("core", s).path_sep(s)
      .ident("prelude", s).path_sep(s).ident("v1", s).path_sep(s)
      .ident("test", s);
  TokenStream out;
  TokenBuilder(out).punct('#', s).group(Delimiter::Bracket, quarn::move(path),
                                        s);
  return out;
}

// `#[allow(...)] { return <chain>.enable_all().build().expect("...")
// .block_on(body); }`, all at the end of the last statement.
TokenStream runtime_block(TokenStream chain, Span end) {
  TokenStream lints;
  TokenBuilder(lints).ident("clippy", end).path_sep(end)
      .ident("expect_used", end).punct(',', end).ident("clippy", end)
      .path_sep(end).ident("diverging_sub_expression", end);
  TokenStream allow;
  TokenBuilder(allow).ident("allow", end)
      .group(Delimiter::Parenthesis, quarn::move(lints), end);

  // The literal's source text as it stands here: nothing in it needs an
  // escape, so it is not spelled out again for every call.
  TokenStream message;
  TokenBuilder(message).tree(TokenTree::literal_in_place(
      "\"Failed building the Runtime\"", end, 0));
  TokenStream future;
  TokenBuilder(future).ident("body", Span::call_site());

  TokenStream block;
  TokenBuilder(block).ident("return", end).stream(chain)
      .punct('.', end).ident("enable_all", end)
      .group(Delimiter::Parenthesis, {}, end)
      .punct('.', end).ident("build", end)
      .group(Delimiter::Parenthesis, {}, end)
      .punct('.', end).ident("expect", end)
      .group(Delimiter::Parenthesis, quarn::move(message), end)
      .punct('.', end).ident("block_on", end)
      .group(Delimiter::Parenthesis, quarn::move(future), end)
      .punct(';', end);

  TokenStream out;
  TokenBuilder(out).punct('#', end)
      .group(Delimiter::Bracket, quarn::move(allow), end)
      .group(Delimiter::Brace, quarn::move(block), end);
  return out;
}

// `let body = async { ... };` and, for tests, the pinning and type erasure:
// `path::pin!(body); let body: ::std::pin::Pin<&mut dyn
// ::std::future::Future<Output = T>> = body;`
TokenStream body_setup(const ItemFn& function, bool for_test,
                       const TokenStream& path) {
  Span s = Span::call_site();
  TokenStream out;
  TokenBuilder b(out);
  b.ident("let", s).ident("body", s).punct('=', s).ident("async", s);
  function.print_body(out);
  b.punct(';', s);
  if (!for_test) return out;

  TokenStream pinned;
  TokenBuilder(pinned).ident("body", s);
  b.stream(path).path_sep(s).ident("pin", s).punct('!', s)
      .group(Delimiter::Parenthesis, quarn::move(pinned), s).punct(';', s);

  b.ident("let", s).ident("body", s).punct(':', s)
      .path_sep(s).ident("std", s).path_sep(s).ident("pin", s).path_sep(s)
      .ident("Pin", s).punct('<', s).punct('&', s).ident("mut", s)
      .ident("dyn", s).path_sep(s).ident("std", s).path_sep(s)
      .ident("future", s).path_sep(s).ident("Future", s).punct('<', s)
      .ident("Output", s).punct('=', s);
  if (Optional<NodeId> output = function.signature().return_type()) {
    print(function.tree(), *output, out);
  } else {
    b.group(Delimiter::Parenthesis, {}, s);
  }
  b.punct2('>', '>', s).punct('=', s).ident("body", s).punct(';', s);
  return out;
}

}  // namespace

TokenStream parse_knobs(ItemFn function, bool for_test,
                        ResolvedConfig config) {
  // Generated tokens stand at the body's last statement, so that what the
  // compiler says about the runtime call (a type mismatch with the declared
  // return type, above all) points at the user's code.
  const StatementBounds spans = function.last_statement().value_or(
      StatementBounds{Span::call_site(), Span::call_site()});
  TokenStream path = runtime_path(config, spans.first);
  TokenStream chain = builder_chain(config, path, spans.first);
  TokenStream prefix = for_test ? test_attribute() : TokenStream();
  TokenStream setup = body_setup(function, for_test, path);
  TokenStream block = runtime_block(quarn::move(chain), spans.last);
  return quarn::move(function).into_tokens(
      quarn::move(prefix), quarn::move(setup), quarn::move(block));
}

}  // namespace quarn::entry
