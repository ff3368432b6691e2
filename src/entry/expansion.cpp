#include "entry/expansion.h"

#include "base/types.h"
#include "base/utility.h"
#include "syntax/builder.h"
#include "syntax/tree.h"

namespace quarn::entry {
namespace {

// One token of a fixed run of the expansion, as it is spelled: an
// identifier, a punctuation character standing alone, or a two-character
// operator (`::`, `>>`) whose first character is joint. Which of these it
// is, is worked out when the table is compiled.
struct FixedToken {
  enum class Kind : uint8_t { Ident, Punct, Operator };

  constexpr FixedToken(const char* spelling)  // NOLINT: tables list texts
      : text(spelling), kind(kind_of(text)) {}

  static constexpr Kind kind_of(TextView text) {
    const char first = text.front();
    if (first == '_' || (first >= 'a' && first <= 'z') ||
        (first >= 'A' && first <= 'Z')) {
      return Kind::Ident;
    }
    return text.size() == 2 ? Kind::Operator : Kind::Punct;
  }

  TextView text;
  Kind kind;
};

// Appends `run`, every token at `span`. The tokens are pushed here, in
// one loop, rather than by a TokenBuilder call each: a token then costs
// a push and a test of its kind, not a call and a push.
void push_run(TokenStream& out, const FixedToken* run, size_t count,
              Span span) {
  for (const FixedToken* token = run; token != run + count; ++token) {
    if (token->kind == FixedToken::Kind::Operator) {
      out.push(TokenTree::punct(token->text.front(), Spacing::Joint, span));
    }
    out.push(token->kind == FixedToken::Kind::Ident
                 ? TokenTree::ident_in_place(token->text, span, false)
                 : TokenTree::punct(token->text.back(), Spacing::Alone, span));
  }
}

template <size_t kCount>
[[gnu::always_inline]] inline void push_run(TokenStream& out,
                                            const FixedToken (&run)[kCount],
                                            Span span) {
  push_run(out, run, kCount, span);
}

// Appends `inner` as a group, leaving `inner` empty: one place that hands
// a stream over to its group, rather than every site moving it into a
// TokenBuilder call.
void push_group(TokenStream& out, Delimiter delimiter, TokenStream& inner,
                Span span) {
  out.push(TokenTree::group(delimiter, quarn::move(inner), span));
}

// Appends `.name()`, or `.name(argument)` when `argument` is given.
void push_method_call(TokenStream& out, TextView name,
                      const TokenTree* argument, Span span) {
  TokenStream arguments;
  if (argument != nullptr) arguments.push(*argument);
  const TokenTree call[] = {
      TokenTree::punct('.', Spacing::Alone, span),
      TokenTree::ident_in_place(name, span, false),
      TokenTree::group(Delimiter::Parenthesis, quarn::move(arguments), span)};
  for (const TokenTree& tree : call) out.push(tree);
}

// The path to the runtime library: the one `crate` set, else `quarn` at
// `span`.
void push_runtime_path(TokenStream& out, const ResolvedConfig& config,
                       Span span) {
  if (config.crate_name.empty()) {
    TokenBuilder(out).ident("quarn", span);
  } else {
    out.append(config.crate_name);
  }
}

// In the attribute `#[::core::prelude::v1::test]`.
constexpr FixedToken kTestAttributePath[] = {"::", "core", "::", "prelude",
                                             "::", "v1",   "::", "test"};

// In `#[allow(...)]` over the runtime block.
constexpr FixedToken kAllowedLints[] = {
    "clippy", "::", "expect_used", ",", "clippy", "::",
    "diverging_sub_expression"};

// After the path to the runtime library, by flavor.
constexpr FixedToken kNewCurrentThread[] = {
    "::", "runtime", "::", "Builder", "::", "new_current_thread"};
constexpr FixedToken kNewMultiThread[] = {
    "::", "runtime", "::", "Builder", "::", "new_multi_thread"};

// Around the body's own group.
constexpr FixedToken kLetBody[] = {"let", "body", "=", "async"};
// For tests, after `let body = async {...};` and the path to the runtime
// library; then `(body)`, then kTypeErasedBody, the body's output type and
// kTypeErasedBodyEnd.
constexpr FixedToken kPinMacro[] = {"::", "pin", "!"};
constexpr FixedToken kTypeErasedBody[] = {
    ";",  "let",    "body", ":",      "::",  "std",    "::", "pin",
    "::", "Pin",    "<",    "&",      "mut", "dyn",    "::", "std",
    "::", "future", "::",   "Future", "<",   "Output", "="};
constexpr FixedToken kTypeErasedBodyEnd[] = {">>", "=", "body", ";"};

// `let body = async { ... };` and, for tests, the pinning and type erasure:
// `path::pin!(body); let body: ::std::pin::Pin<&mut dyn
// ::std::future::Future<Output = T>> = body;`, the path at `path_span`,
// all else at the call site.
void push_body_setup(TokenStream& out, const ItemFn& function, bool for_test,
                     const ResolvedConfig& config, Span path_span) {
  const Span s = Span::call_site();
  TokenBuilder b(out);
  push_run(out, kLetBody, s);
  function.print_body(out);
  b.punct(';', s);
  if (!for_test) return;

  push_runtime_path(out, config, path_span);
  push_run(out, kPinMacro, s);
  TokenStream pinned;
  TokenBuilder(pinned).ident("body", s);
  push_group(out, Delimiter::Parenthesis, pinned, s);
  push_run(out, kTypeErasedBody, s);
  if (Optional<NodeId> output = function.signature().return_type()) {
    print(function.tree(), *output, out);
  } else {
    b.group(Delimiter::Parenthesis, {}, s);
  }
  push_run(out, kTypeErasedBodyEnd, s);
}

// `#[allow(...)] { return <chain>.enable_all().build().expect("...")
// .block_on(body); }`. The chain is the runtime's builder, from its path
// to `new_..()` at the first tree of the last statement, and its options'
// calls at the call site; the rest stands at the statement's last tree.
void push_runtime_block(TokenStream& out, const ResolvedConfig& config,
                        StatementBounds statement) {
  const Span start = statement.first;
  const Span end = statement.last;
  const Span call_site = Span::call_site();

  TokenStream lints;
  push_run(lints, kAllowedLints, end);
  TokenStream allow;
  TokenBuilder(allow).ident("allow", end);
  push_group(allow, Delimiter::Parenthesis, lints, end);
  TokenBuilder(out).punct('#', end);
  push_group(out, Delimiter::Bracket, allow, end);

  TokenStream block;
  TokenBuilder b(block);
  b.ident("return", end);
  push_runtime_path(block, config, start);
  push_run(block,
           config.flavor == RuntimeFlavor::MultiThread ? kNewMultiThread
                                                       : kNewCurrentThread,
           start);
  b.group(Delimiter::Parenthesis, {}, start);
  if (config.worker_threads) {
    TokenStream count;
    TokenBuilder(count).usize_lit(*config.worker_threads, call_site);
    push_method_call(block, "worker_threads", &count.front(), call_site);
  }
  if (config.start_paused) {
    const TokenTree flag = TokenTree::ident_in_place(
        *config.start_paused ? TextView("true") : TextView("false"),
        call_site, false);
    push_method_call(block, "start_paused", &flag, call_site);
  }
  push_method_call(block, "enable_all", nullptr, end);
  push_method_call(block, "build", nullptr, end);
  // The literal's source text as it stands here: nothing in it needs an
  // escape, so it is not spelled out again for every call.
  const TokenTree message = TokenTree::literal_in_place(
      "\"Failed building the Runtime\"", end, 0);
  push_method_call(block, "expect", &message, end);
  const TokenTree future = TokenTree::ident_in_place("body", call_site, false);
  push_method_call(block, "block_on", &future, end);
  b.punct(';', end);
  push_group(out, Delimiter::Brace, block, end);
}

}  // namespace

TokenStream parse_knobs(const ItemFn& function, bool for_test,
                        const ResolvedConfig& config) {
  // Generated tokens stand at the body's last statement, so that what the
  // compiler says about the runtime call (a type mismatch with the declared
  // return type, above all) points at the user's code.
  const StatementBounds statement = function.last_statement().value_or(
      StatementBounds{Span::call_site(), Span::call_site()});
  TokenStream out;
  if (for_test) {
    // `#[::core::prelude::v1::test]`
    const Span s = Span::call_site();
    TokenStream path;
    push_run(path, kTestAttributePath, s);
    TokenBuilder(out).punct('#', s);
    push_group(out, Delimiter::Bracket, path, s);
  }
  function.print_without_body(out);
  // The new body stands where the whole of the old one did.
  TokenStream body;
  push_body_setup(body, function, for_test, config, statement.first);
  push_runtime_block(body, config, statement);
  push_group(out, Delimiter::Brace, body,
             function.body().braces().group().span());
  return out;
}

}  // namespace quarn::entry
