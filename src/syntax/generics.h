#ifndef QUARN_SYNTAX_GENERICS_H_
#define QUARN_SYNTAX_GENERICS_H_

#include "base/optional.h"
#include "errors/result.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/tree.h"
#include "syntax/ty.h"
#include "tokens/token_stream.h"

namespace quarn {

// Generic parameters and where clauses are nodes of a SyntaxTree (see
// tree.h), printed by copying their tokens.

// `<...>` when the cursor is at `<`: a GenericParams node, one with no
// tokens when none is written.
Result<NodeId> parse_generics(Cursor& cursor, SyntaxTree& tree);
// `where ...` when the cursor is at `where`: a WhereClause node, one with
// no tokens when none is written. The clause ends at the first token that
// cannot begin a predicate (the body's `{`, a `;`).
Result<NodeId> parse_where_clause(Cursor& cursor, SyntaxTree& tree);

// `<'a, T, const N: usize>`: its parameters are LifetimeParam, TypeParam
// and ConstParam nodes.
class GenericParams : public NodeView {
  QUARN_NODE_VIEW(GenericParams)
  [[nodiscard]] bool written() const { return node().begin != node().end; }
  [[nodiscard]] NodeChildren params() const { return children(); }
};

// What the generic parameters share: their outer attributes and a name.
class GenericParamView : public AttributedView {
 public:
  // The parameter's identifier (a lifetime's after its `'`).
  [[nodiscard]] const TokenTree& name() const { return anchor(); }

 protected:
  using AttributedView::AttributedView;
};

// `#[a] 'a: 'b + 'c`; its anchor is the identifier after the `'`.
class LifetimeParam : public GenericParamView {
  QUARN_NODE_VIEW_OF(LifetimeParam, GenericParamView)
  // The Bounds after `:`; none when no `:` is written.
  [[nodiscard]] Optional<NodeId> bounds() const {
    return first_child_if(kNodeHasBounds);
  }
};

// `T: A + B = u8`; its anchor is the name.
class TypeParam : public GenericParamView {
  QUARN_NODE_VIEW_OF(TypeParam, GenericParamView)
  [[nodiscard]] Optional<NodeId> bounds() const {
    return first_child_if(kNodeHasBounds);
  }
  // The type after `=`.
  [[nodiscard]] Optional<NodeId> default_type() const {
    return last_child_if(kNodeHasDefault);
  }
};

// `const N: usize = 3`; its anchor is the name.
class ConstParam : public GenericParamView {
  QUARN_NODE_VIEW_OF(ConstParam, GenericParamView)
  [[nodiscard]] NodeId type() const { return first_child(); }
  // The ConstExpr after `=`.
  [[nodiscard]] Optional<NodeId> default_value() const {
    return last_child_if(kNodeHasDefault);
  }
};

// `where A: B, 'a: 'b`: its predicates are LifetimePredicate and
// TypePredicate nodes.
class WhereClause : public NodeView {
  QUARN_NODE_VIEW(WhereClause)
  [[nodiscard]] bool written() const { return node().begin != node().end; }
  [[nodiscard]] NodeChildren predicates() const { return children(); }
};

// `'a: 'b + 'c`; its anchor is the identifier after the `'`.
class LifetimePredicate : public NodeView {
  QUARN_NODE_VIEW(LifetimePredicate)
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
  [[nodiscard]] NodeId bounds() const { return first_child(); }
};

// `for<'a> T: Bound<'a>`, the `for<...>` in its tokens.
class TypePredicate : public NodeView {
  QUARN_NODE_VIEW(TypePredicate)
  [[nodiscard]] NodeId bounded_type() const { return first_child(); }
  [[nodiscard]] NodeId bounds() const { return next(first_child()); }
};

}  // namespace quarn

#endif  // QUARN_SYNTAX_GENERICS_H_
