#ifndef QUARN_SYNTAX_SIGNATURE_H_
#define QUARN_SYNTAX_SIGNATURE_H_

#include <optional>
#include <vector>

#include "errors/result.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/generics.h"
#include "syntax/tree.h"
#include "syntax/ty.h"
#include "tokens/token_stream.h"

namespace quarn {

// A function's signature: its single tokens, and the nodes of its
// generics, parameters, return type and where clause in the SyntaxTree it
// was parsed into, which (with the buffer under it) must outlive it.
struct Signature {
  // Defined with the parser: the files that only hold a signature then do
  // not each compile its moves and destructors.
  Signature();
  ~Signature();
  Signature(Signature&& other) noexcept;
  Signature& operator=(Signature&& other) noexcept;

  const SyntaxTree* tree = nullptr;
  std::optional<TokenTree> constness;
  std::optional<TokenTree> asyncness;
  std::optional<TokenTree> unsafety;
  // `extern` with its ABI string if written, as read; empty when none.
  TokenStream abi;
  TokenTree fn_token = TokenTree::ident("fn", Span::call_site());
  TokenTree ident = TokenTree::ident("f", Span::call_site());
  NodeId generics;  // GenericParams
  // The parameter list as read; `params` is what it holds.
  TokenTree paren_group =
      TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span::call_site());
  NodeId params;  // FnParams
  TokenStream arrow;              // `->` when a return type is written
  std::optional<NodeId> output;   // the return type when written
  NodeId where_clause;            // WhereClause

  [[nodiscard]] bool is_async() const { return asyncness.has_value(); }
  // Removes the `async` marker in place; printing then leaves it out.
  void remove_async() { asyncness.reset(); }
  [[nodiscard]] Span fn_span() const { return fn_token.span(); }
  // The function's identifier (raw identifiers too).
  [[nodiscard]] const TokenTree& name() const { return ident; }
  [[nodiscard]] NodeChildren parameters() const { return {*tree, params}; }
  // Not empty: a receiver counts.
  [[nodiscard]] bool has_parameters() const { return !parameters().empty(); }
  [[nodiscard]] bool is_variadic() const;
  // Null when no `-> T` is written.
  [[nodiscard]] std::optional<NodeId> return_type() const { return output; }
};

// `const`? `async`? `unsafe`? (`extern` "abi"?)? `fn` name generics
// `(params)` (`-> Type`)? where-clause?, its nodes appended to `tree`. A
// missing `fn` reads "expected `fn`" at the token found instead.
Result<Signature> parse_signature(Cursor& cursor, SyntaxTree& tree);
// As read, in its current state.
void print(const Signature& signature, TokenStream& out);

// What the parentheses of a signature hold: ReceiverParam, TypedParam and
// VariadicParam nodes.
class FnParams : public NodeView {
  QUARN_NODE_VIEW(FnParams)
  [[nodiscard]] NodeChildren params() const { return children(); }
};

// What the parameters share: their outer attributes, read again from
// their tokens.
class FnParamView : public NodeView {
 public:
  [[nodiscard]] TokenStream attributes() const;

 protected:
  using NodeView::NodeView;
};

// `self`, `mut self`, `&'a mut self`, `self: Box<Self>`; its anchor is
// the `self`.
class ReceiverParam : public FnParamView {
  QUARN_NODE_VIEW_OF(ReceiverParam, FnParamView)
  [[nodiscard]] const TokenTree& self_token() const { return anchor(); }
  [[nodiscard]] bool by_reference() const { return has(kNodeByReference); }
  // The lifetime's identifier after `&'`; null when not written.
  [[nodiscard]] const TokenTree* lifetime() const;
  [[nodiscard]] bool is_mut() const { return has(kNodeMutable); }
  // `&'a mut self` as read, without attributes and `: Type`.
  [[nodiscard]] TokenStream receiver() const;
  // The type after `:`.
  [[nodiscard]] std::optional<NodeId> type() const;
};

// `pattern: Type`, or a bare `Type` (2015 trait methods); its anchor is the
// `:` when written.
class TypedParam : public FnParamView {
  QUARN_NODE_VIEW_OF(TypedParam, FnParamView)
  // The pattern's root; none for a bare type.
  [[nodiscard]] std::optional<NodeId> pattern() const;
  [[nodiscard]] NodeId type() const { return last_child(); }
};

// `...`, or `pattern: ...`.
class VariadicParam : public FnParamView {
  QUARN_NODE_VIEW_OF(VariadicParam, FnParamView)
  [[nodiscard]] std::optional<NodeId> pattern() const;
};

}  // namespace quarn

#endif  // QUARN_SYNTAX_SIGNATURE_H_
