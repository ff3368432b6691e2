#ifndef QUARN_SYNTAX_TY_H_
#define QUARN_SYNTAX_TY_H_

#include "base/optional.h"
#include "errors/result.h"
#include "syntax/cursor.h"
#include "syntax/path.h"
#include "syntax/tree.h"
#include "tokens/token_stream.h"

namespace quarn {

// Types, bounds and generic arguments are read into a SyntaxTree (see
// tree.h), one node per construct, each covering its tokens, so that
// printing one is a copy of them: print(tree, id, out).

// A type, appended to `tree`; returns its root. After a failure the tree
// holds what was read up to it.
Result<NodeId> parse_type(Cursor& cursor, SyntaxTree& tree);
// A type that takes no `+ Bound` after it: where a `+` belongs to the
// enclosing bounds, as after the `->` of `Fn() -> T` or a function pointer.
Result<NodeId> parse_type_no_plus(Cursor& cursor, SyntaxTree& tree);
// Zero or more bounds joined by `+`: a Bounds node.
Result<NodeId> parse_bounds(Cursor& cursor, SyntaxTree& tree);
// A token that can begin a type.
bool peek_type_start(const Cursor& cursor);
// `for<'a, 'b>` at the cursor.
Status parse_for_lifetimes(Cursor& cursor);

// A type node of any kind (NodeKind::PathType to MacroType).
inline bool is_type(NodeKind kind) {
  return kind >= NodeKind::PathType && kind <= NodeKind::MacroType;
}

// `Vec<T>`, `<T as Tr>::A`: its path is a Path or a QualifiedPath node.
class PathType : public NodeView {
  QUARN_NODE_VIEW(PathType)
  [[nodiscard]] NodeId path() const { return first_child(); }
};

// `&'a mut T`, one `&` each (`&&T` is two references); its anchor is the
// `&`.
class ReferenceType : public NodeView {
  QUARN_NODE_VIEW(ReferenceType)
  [[nodiscard]] const TokenTree& ampersand() const { return anchor(); }
  // The lifetime's identifier, after its `'`; null when not written.
  [[nodiscard]] const TokenTree* lifetime() const {
    return has(kNodeHasLifetime) ? at_anchor().peek_nth(2) : nullptr;
  }
  [[nodiscard]] bool is_mut() const { return has(kNodeMutable); }
  [[nodiscard]] NodeId referent() const { return first_child(); }
};

// `*const T`, `*mut T`; its anchor is the `*`.
class RawPointerType : public NodeView {
  QUARN_NODE_VIEW(RawPointerType)
  [[nodiscard]] bool is_mut() const { return has(kNodeMutable); }
  [[nodiscard]] NodeId pointee() const { return first_child(); }
};

// `[T]`; its anchor is the group.
class SliceType : public NodeView {
  QUARN_NODE_VIEW(SliceType)
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeId element() const { return first_child(); }
};

// `[T; N]`: the length is a ConstExpr, everything after the top-level
// `;`. Its anchor is the group.
class ArrayType : public NodeView {
  QUARN_NODE_VIEW(ArrayType)
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeId element() const { return first_child(); }
  [[nodiscard]] NodeId length() const { return next(first_child()); }
};

// `()`, `(T,)`, `(A, B)`; its anchor is the group.
class TupleType : public NodeView {
  QUARN_NODE_VIEW(TupleType)
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeChildren elements() const { return children(); }
};

// `(T)`, which means `T`; its anchor is the group.
class ParenType : public NodeView {
  QUARN_NODE_VIEW(ParenType)
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeId inner() const { return first_child(); }
};

// `for<'a> unsafe extern "C" fn(x: u8, ...) -> R`: the parameters' types,
// then the return type when written. Its anchor is the parentheses.
class BareFnType : public NodeView {
  QUARN_NODE_VIEW(BareFnType)
  [[nodiscard]] const TokenTree& parameters_group() const { return anchor(); }
  [[nodiscard]] NodeChildren parameter_types() const {
    NodeId end{id_.index + node().size};
    if (has(kNodeHasOutput)) end = last_child();
    return NodeChildren(*tree_, first_child(), end);
  }
  [[nodiscard]] bool is_variadic() const { return has(kNodeVariadic); }
  [[nodiscard]] Optional<NodeId> output() const {
    return last_child_if(kNodeHasOutput);
  }
};

// `impl A + 'a`: its bounds are a Bounds node.
class ImplTraitType : public NodeView {
  QUARN_NODE_VIEW(ImplTraitType)
  [[nodiscard]] NodeId bounds() const { return first_child(); }
};

// `dyn A + Send`, `for<'a> Tr<'a>`, or the bare `A + Send` of 2015.
class TraitObjectType : public NodeView {
  QUARN_NODE_VIEW(TraitObjectType)
  [[nodiscard]] bool has_dyn() const { return has(kNodeDyn); }
  [[nodiscard]] NodeId bounds() const { return first_child(); }
};

// `m!(...)`: the macro's Path, then the group; its anchor is the `!`.
class MacroType : public NodeView {
  QUARN_NODE_VIEW(MacroType)
  [[nodiscard]] NodeId path() const { return first_child(); }
  [[nodiscard]] const TokenTree& bang() const { return anchor(); }
  // The delimited tokens, not looked into.
  [[nodiscard]] const TokenTree& group() const {
    return *at_anchor().peek_nth(1);
  }
};

// The leaves: read whole, their parts are their tokens.
class NeverType : public NodeView {
  QUARN_NODE_VIEW(NeverType)
};
class InferType : public NodeView {
  QUARN_NODE_VIEW(InferType)
};
class ConstExpr : public NodeView {
  QUARN_NODE_VIEW(ConstExpr)
};

// Generic arguments that are not types.

// `'a`; its anchor is the identifier after the `'`.
class LifetimeArg : public NodeView {
  QUARN_NODE_VIEW(LifetimeArg)
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
};

// `3`, `-1`, `{ N + 1 }`, `true`, kept as read.
class ConstArg : public NodeView {
  QUARN_NODE_VIEW(ConstArg)
};

// `Item = T` (also `Assoc<'a> = T`, whose arguments are not kept apart);
// its anchor is the name.
class AssocTypeArg : public NodeView {
  QUARN_NODE_VIEW(AssocTypeArg)
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
  [[nodiscard]] NodeId type() const { return first_child(); }
};

// `N = 3`: the value is a ConstExpr; its anchor is the name.
class AssocConstArg : public NodeView {
  QUARN_NODE_VIEW(AssocConstArg)
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
  [[nodiscard]] NodeId value() const { return first_child(); }
};

// `Item: Bound`; its anchor is the name.
class ConstraintArg : public NodeView {
  QUARN_NODE_VIEW(ConstraintArg)
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
  [[nodiscard]] NodeId bounds() const { return first_child(); }
};

// Bounds.

// `A + 'a`, a trailing `+` kept; may be empty (`T:`).
class Bounds : public NodeView {
  QUARN_NODE_VIEW(Bounds)
  [[nodiscard]] NodeChildren bounds() const { return children(); }
  [[nodiscard]] bool empty() const { return children().empty(); }
};

// `Tr`, `?Sized`, `~const Tr`, `for<'a> Fn(&'a T)`, `(Tr)`: the trait's
// Path; modifiers and binders are in its tokens.
class TraitBound : public NodeView {
  QUARN_NODE_VIEW(TraitBound)
  [[nodiscard]] bool parenthesized() const { return has(kNodeParenthesized); }
  // None only for a parenthesized lifetime or `use` bound, `('a)`, which
  // the grammar takes as a trait bound.
  [[nodiscard]] Optional<NodeId> path() const {
    if (node().size == 1) return kNoValue;
    return first_child();
  }
};

// `'a`; its anchor is the identifier after the `'`.
class LifetimeBound : public NodeView {
  QUARN_NODE_VIEW(LifetimeBound)
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
};

// `use<'a, T>`, kept as read.
class UseBound : public NodeView {
  QUARN_NODE_VIEW(UseBound)
};

}  // namespace quarn

#endif  // QUARN_SYNTAX_TY_H_
