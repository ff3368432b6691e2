#ifndef QUARN_SYNTAX_SIGNATURE_H_
#define QUARN_SYNTAX_SIGNATURE_H_

#include "base/optional.h"
#include "errors/result.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/generics.h"
#include "syntax/tree.h"
#include "syntax/ty.h"
#include "tokens/token_stream.h"

namespace quarn {

// A function's signature, from its qualifiers to its where clause; its
// anchor is the `fn`. The children are its GenericParams, its FnParams,
// the return type when written and its WhereClause; which qualifiers were
// written is in the flags.
class Signature : public NodeView {
  QUARN_NODE_VIEW(Signature)
  [[nodiscard]] bool is_async() const { return has(kNodeAsync); }
  [[nodiscard]] Span fn_span() const { return anchor().span(); }
  // The function's identifier (raw identifiers too).
  [[nodiscard]] const TokenTree& name() const;
  [[nodiscard]] NodeId generics() const { return first_child(); }
  [[nodiscard]] NodeId params() const { return next(generics()); }
  [[nodiscard]] NodeChildren parameters() const { return {*tree_, params()}; }
  // Not empty: a receiver counts.
  [[nodiscard]] bool has_parameters() const { return !parameters().empty(); }
  // The last parameter is a VariadicParam.
  [[nodiscard]] bool is_variadic() const {
    NodeChildren all = parameters();
    return !all.empty() &&
           tree_->kind(all[all.count() - 1]) == NodeKind::VariadicParam;
  }
  // None when no `-> T` is written.
  [[nodiscard]] Optional<NodeId> return_type() const {
    if (!has(kNodeHasOutput)) return kNoValue;
    return next(params());
  }
  [[nodiscard]] NodeId where_clause() const { return last_child(); }

  // The signature as read with its `async` left out: what the entry
  // attributes put around their runtime.
  void print_without_async(TokenStream& out) const;
};

// A function's body: the brace group after its signature, the node's
// anchor; the node does not look into it.
class FnBody : public NodeView {
  QUARN_NODE_VIEW(FnBody)
  [[nodiscard]] const TokenTree& braces() const { return anchor(); }
};

// `const`? `async`? `unsafe`? (`extern` "abi"?)? `fn` name generics
// `(params)` (`-> Type`)? where-clause?: a Signature node of `tree` and the
// nodes below it. A missing `fn` reads "expected `fn`" at the token found
// instead.
Result<NodeId> parse_signature(Cursor& cursor, SyntaxTree& tree);

// What the parentheses of a signature hold: ReceiverParam, TypedParam and
// VariadicParam nodes, each with its outer attributes in its tokens.
class FnParams : public NodeView {
  QUARN_NODE_VIEW(FnParams)
  [[nodiscard]] NodeChildren params() const { return children(); }
};

// `self`, `mut self`, `&'a mut self`, `self: Box<Self>`; its anchor is
// the `self`.
class ReceiverParam : public AttributedView {
  QUARN_NODE_VIEW_OF(ReceiverParam, AttributedView)
  [[nodiscard]] const TokenTree& self_token() const { return anchor(); }
  [[nodiscard]] bool by_reference() const { return has(kNodeByReference); }
  // The lifetime's identifier after `&'`; null when not written.
  [[nodiscard]] const TokenTree* lifetime() const {
    // `&` `'` name [`mut`] `self`: the name is the third token.
    if (!has(kNodeHasLifetime)) return nullptr;
    return after_attributes().peek_nth(2);
  }
  [[nodiscard]] bool is_mut() const { return has(kNodeMutable); }
  // `&'a mut self` as read, without attributes and `: Type`.
  [[nodiscard]] TokenStream receiver() const {
    Cursor after_self = at_anchor();
    after_self.advance();
    return between(after_attributes().position(), after_self.position());
  }
  // The type after `:`.
  [[nodiscard]] Optional<NodeId> type() const {
    return first_child_if(kNodeHasType);
  }
};

// `pattern: Type`, or a bare `Type` (2015 trait methods); its anchor is the
// `:` when written.
class TypedParam : public AttributedView {
  QUARN_NODE_VIEW_OF(TypedParam, AttributedView)
  // The pattern's root; none for a bare type.
  [[nodiscard]] Optional<NodeId> pattern() const {
    return first_child_if(kNodeHasPattern);
  }
  [[nodiscard]] NodeId type() const { return last_child(); }
};

// `...`, or `pattern: ...`.
class VariadicParam : public AttributedView {
  QUARN_NODE_VIEW_OF(VariadicParam, AttributedView)
  [[nodiscard]] Optional<NodeId> pattern() const {
    return first_child_if(kNodeHasPattern);
  }
};

}  // namespace quarn

#endif  // QUARN_SYNTAX_SIGNATURE_H_
