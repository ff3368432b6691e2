#include "entry/expansion.h"

#include <cstddef>

#include "base/utility.h"
#include "syntax/builder.h"
#include "syntax/tree.h"

namespace quarn::entry {
namespace {

// One token of a fixed sequence, written as its text; what kind of token
// it is follows from the text and is worked out when the table is
// compiled. `(`, `[`, `{` open a group that the matching close ends; `$`
// stands for a stream given when the sequence is spelled; a two-character
// entry (`::`, `>>`) is one operator, its first character joint.
class Piece {
 public:
  enum Kind : uint8_t { Ident, Punct, Operator, StringLit, Open, Close, Hole };

  constexpr Piece(const char* text)  // NOLINT: tables list plain texts
      : text_(text), kind_(kind_of(text_)) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] TextView text() const { return text_; }
  [[nodiscard]] Delimiter delimiter() const {
    return text_[0] == '(' ? Delimiter::Parenthesis
           : text_[0] == '[' ? Delimiter::Bracket
                             : Delimiter::Brace;
  }

 private:
  static constexpr Kind kind_of(TextView text) {
    const char first = text[0];
    if (first == '(' || first == '[' || first == '{') return Open;
    if (first == ')' || first == ']' || first == '}') return Close;
    if (first == '$') return Hole;
    if (first == '"') return StringLit;
    if (first == '_' || (first >= 'a' && first <= 'z') ||
        (first >= 'A' && first <= 'Z')) {
      return Ident;
    }
    return text.size() == 2 ? Operator : Punct;
  }

  TextView text_;
  Kind kind_;
};

// Appends the pieces from `piece` up to the close of the current group (or
// `end`) to `out`, each at `span`, and returns the piece after that close.
// Each hole takes the next of `holes`.
const Piece* spell_level(const Piece* piece, const Piece* end, Span span,
                         const TokenStream* const*& holes, TokenStream& out) {
  TokenBuilder b(out);
  while (piece != end) {
    const Piece& next = *piece++;
    const TextView text = next.text();
    switch (next.kind()) {
      case Piece::Ident:
        b.ident(text, span);
        break;
      case Piece::Punct:
        b.punct(text[0], span);
        break;
      case Piece::Operator:
        b.punct2(text[0], text[1], span);
        break;
      case Piece::StringLit:
        // The table's text is the literal's source, quotes included.
        b.tree(TokenTree::literal_in_place(text, span, 0));
        break;
      case Piece::Hole:
        b.stream(**holes++);
        break;
      case Piece::Open: {
        TokenStream inner;
        piece = spell_level(piece, end, span, holes, inner);
        b.group(next.delimiter(), quarn::move(inner), span);
        break;
      }
      case Piece::Close:
        return piece;
    }
  }
  return piece;
}

// Appends the tokens `pieces` spell to `out`, every one at `span`.
template <size_t kCount>
void spell(TokenStream& out, Span span, const Piece (&pieces)[kCount],
           const TokenStream* const* holes = nullptr) {
  spell_level(pieces, pieces + kCount, span, holes, out);
}

// `#[::core::prelude::v1::test]`
constexpr Piece kTestAttribute[] = {"#",  "[",       "::", "core", "::",
                                    "prelude", "::", "v1", "::",  "test",
                                    "]"};

// After the path to the runtime library.
constexpr Piece kNewMultiThread[] = {"::", "runtime", "::", "Builder", "::",
                                     "new_multi_thread", "(", ")"};
constexpr Piece kNewCurrentThread[] = {"::", "runtime", "::", "Builder", "::",
                                       "new_current_thread", "(", ")"};
constexpr Piece kWorkerThreads[] = {".", "worker_threads", "(", "$", ")"};
constexpr Piece kStartPaused[] = {".", "start_paused", "(", "true", ")"};
constexpr Piece kStartUnpaused[] = {".", "start_paused", "(", "false", ")"};

// Holes: the builder chain, then the future.
constexpr Piece kRuntimeBlock[] = {
    "#", "[", "allow", "(", "clippy", "::", "expect_used", ",", "clippy", "::",
    "diverging_sub_expression", ")", "]",
    "{", "return", "$", ".", "enable_all", "(", ")", ".", "build", "(", ")",
    ".", "expect", "(", "\"Failed building the Runtime\"", ")", ".",
    "block_on", "(", "$", ")", ";", "}"};

// Around the body's own group.
constexpr Piece kLetBody[] = {"let", "body", "=", "async"};
// For tests, after `let body = async {...};`, the path to the runtime
// library in the hole, and then the body's output type.
constexpr Piece kPinBody[] = {
    "$",   "::",  "pin", "!",  "(",   "body",   ")",  ";",     "let",
    "body", ":",  "::",  "std", "::", "pin",    "::", "Pin",   "<",
    "&",   "mut", "dyn", "::",  "std", "::",    "future", "::", "Future",
    "<",   "Output", "="};
constexpr Piece kUnitType[] = {"(", ")"};
constexpr Piece kPinnedBodyEnd[] = {">>", "=", "body", ";"};

TokenStream runtime_path(const ResolvedConfig& config, Span start) {
  if (!config.crate_name.empty()) return config.crate_name;
  TokenStream path;
  TokenBuilder(path).ident("quarn", start);
  return path;
}

// `path::runtime::Builder::new_multi_thread()` or `new_current_thread()`,
// then the options' calls.
TokenStream builder_chain(const ResolvedConfig& config,
                          const TokenStream& path, Span start) {
  Span call_site = Span::call_site();
  TokenStream chain = path;
  if (config.flavor == RuntimeFlavor::MultiThread) {
    spell(chain, start, kNewMultiThread);
  } else {
    spell(chain, start, kNewCurrentThread);
  }
  if (config.worker_threads) {
    TokenStream count;
    TokenBuilder(count).usize_lit(*config.worker_threads, call_site);
    const TokenStream* holes[] = {&count};
    spell(chain, call_site, kWorkerThreads, holes);
  }
  if (config.start_paused) {
    spell(chain, call_site, *config.start_paused ? kStartPaused
                                                 : kStartUnpaused);
  }
  return chain;
}

// `let body = async { ... };` and, for tests, the pinning and type erasure:
// `path::pin!(body); let body: ::std::pin::Pin<&mut dyn
// ::std::future::Future<Output = T>> = body;`
TokenStream body_setup(const ItemFn& function, bool for_test,
                       const TokenStream& path) {
  Span s = Span::call_site();
  TokenStream out;
  spell(out, s, kLetBody);
  function.print_body(out);
  TokenBuilder(out).punct(';', s);
  if (!for_test) return out;

  const TokenStream* holes[] = {&path};
  spell(out, s, kPinBody, holes);
  if (Optional<NodeId> output = function.signature().return_type()) {
    print(function.tree(), *output, out);
  } else {
    spell(out, s, kUnitType);
  }
  spell(out, s, kPinnedBodyEnd);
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
  TokenStream prefix;
  if (for_test) spell(prefix, Span::call_site(), kTestAttribute);
  TokenStream setup = body_setup(function, for_test, path);
  // `#[allow(...)] { return <chain>.enable_all().build().expect("...")
  // .block_on(body); }`, all at the end of the last statement but `body`.
  TokenStream future;
  TokenBuilder(future).ident("body", Span::call_site());
  const TokenStream* holes[] = {&chain, &future};
  TokenStream block;
  spell(block, spans.last, kRuntimeBlock, holes);
  return quarn::move(function).into_tokens(
      quarn::move(prefix), quarn::move(setup), quarn::move(block));
}

}  // namespace quarn::entry
