#ifndef QUARN_SYNTAX_SIGNATURE_H_
#define QUARN_SYNTAX_SIGNATURE_H_

#include <optional>
#include <vector>

#include "errors/result.h"
#include "syntax/cursor.h"
#include "syntax/generics.h"
#include "syntax/ty.h"
#include "tokens/token_stream.h"

namespace quarn {

struct Signature {
  // Defined with the parser: the files that only hold a signature then do
  // not each compile the moves and destructors of the whole type grammar.
  Signature();
  ~Signature();
  Signature(Signature&& other) noexcept;
  Signature& operator=(Signature&& other) noexcept;

  std::optional<TokenTree> constness;
  std::optional<TokenTree> asyncness;
  std::optional<TokenTree> unsafety;
  // `extern` with its ABI string if written, as read; empty when none.
  TokenStream abi;
  TokenTree fn_token = TokenTree::ident("fn", Span::call_site());
  TokenTree ident = TokenTree::ident("f", Span::call_site());
  Generics generics;
  // The parameter list as read; `params` is what it holds.
  TokenTree paren_group =
      TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span::call_site());
  // Nodes of the type struct: a ReceiverParam, TypedParam or
  // VariadicParam.
  std::vector<Type> params;
  TokenStream arrow;          // `->` when a return type is written
  std::vector<Type> output;  // one when a return type is written
  WhereClause where_clause;

  [[nodiscard]] bool is_async() const { return asyncness.has_value(); }
  // Removes the `async` marker in place; printing then leaves it out.
  void remove_async() { asyncness.reset(); }
  [[nodiscard]] Span fn_span() const { return fn_token.span(); }
  // The function's identifier (raw identifiers too).
  [[nodiscard]] const TokenTree& name() const { return ident; }
  // Not empty: a receiver counts.
  [[nodiscard]] bool has_parameters() const { return !params.empty(); }
  [[nodiscard]] bool is_variadic() const {
    return !params.empty() && params.back().kind == TypeKind::VariadicParam;
  }
  // Null when no `-> T` is written.
  [[nodiscard]] const Type* return_type() const {
    return output.empty() ? nullptr : &output.front();
  }
};

// `const`? `async`? `unsafe`? (`extern` "abi"?)? `fn` name generics
// `(params)` (`-> Type`)? where-clause?. A missing `fn` reads "expected
// `fn`" at the token found instead.
Result<Signature> parse_signature(Cursor& cursor);
// As read, in its current state.
void print(const Signature& signature, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_SIGNATURE_H_
