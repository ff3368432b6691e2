#ifndef QUARN_SYNTAX_PATH_H_
#define QUARN_SYNTAX_PATH_H_

#include "base/optional.h"
#include "errors/result.h"
#include "syntax/cursor.h"
#include "syntax/tree.h"
#include "tokens/token_stream.h"

namespace quarn {

// Where a path stands decides how generic arguments are written:
//   Type: `Vec<T>`, `Vec::<T>`, `Fn(A) -> B`
//   Expr: only after `::<` (turbofish): `Vec::<T>::new`
//   Mod:  none (`use`, `pub(in ...)`)
enum class PathStyle { Type, Expr, Mod };

// What follows a path segment's identifier.
enum class PathArgumentsKind { None, AngleBracketed, Parenthesized };

// A path's nodes (see tree.h): a Path holds its PathSegment nodes; a
// QualifiedPath holds the `<T` type, the `as Trait` Path when written and
// the Path of the segments after `>::`; a segment holds its generic
// arguments (type nodes, or the argument kinds of ty.h) or its
// parenthesized inputs and `-> R`.

// Into `tree`, returning the root: a Path; for parse_qualified_path a
// QualifiedPath when the cursor is at `<`, else a Path. After a failure
// the tree holds what was read up to it.
Result<NodeId> parse_path(Cursor& cursor, PathStyle style, SyntaxTree& tree);
Result<NodeId> parse_qualified_path(Cursor& cursor, PathStyle style,
                                    SyntaxTree& tree);
// `::`, `<`, or an identifier that can start a path: not a keyword, except
// `self`, `super`, `crate`, `Self`; raw identifiers and `$crate` count.
bool peek_path_start(const Cursor& cursor);

// `::a::b<T>`; its anchor is the first segment's identifier.
class Path : public NodeView {
  QUARN_NODE_VIEW(Path)
  [[nodiscard]] bool leading_colon() const { return has(kNodeLeadingColon); }
  [[nodiscard]] NodeChildren segments() const { return children(); }
  // One segment without arguments and no leading `::`.
  [[nodiscard]] bool is_ident() const;
};

// `<T as Trait>::rest`, `<T>::rest`; its anchor is the `<`.
class QualifiedPath : public NodeView {
  QUARN_NODE_VIEW(QualifiedPath)
  [[nodiscard]] NodeId self_type() const { return first_child(); }
  // The `as Trait` path; empty when not written.
  [[nodiscard]] Path trait_path() const {
    if (!has(kNodeHasTrait)) return Path();
    return as<Path>(*tree_, next(self_type()));
  }
  // The segments after `>::`, a Path without a leading `::`.
  [[nodiscard]] Path rest() const { return as<Path>(*tree_, last_child()); }
};

// `name`, `name<args>`, `name::<args>`, `name(inputs) -> output`; its
// anchor is the identifier.
class PathSegment : public NodeView {
  QUARN_NODE_VIEW(PathSegment)
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
  [[nodiscard]] PathArgumentsKind arguments() const {
    if (has(kNodeAngleArguments)) return PathArgumentsKind::AngleBracketed;
    if (has(kNodeParenArguments)) return PathArgumentsKind::Parenthesized;
    return PathArgumentsKind::None;
  }
  // The generic arguments, each a type node or an argument node (ty.h).
  // Precondition: angle-bracketed.
  [[nodiscard]] NodeChildren generic_arguments() const { return children(); }
  // The input types, then the output when written; inputs() stops before
  // it. Precondition: parenthesized.
  [[nodiscard]] NodeChildren inputs() const {
    NodeId end = has(kNodeHasOutput) ? last_child() : next(id_);
    return NodeChildren(*tree_, first_child(), end);
  }
  [[nodiscard]] Optional<NodeId> output() const {
    return last_child_if(kNodeHasOutput);
  }
  // `<...>` or `(...) -> R` as read, a turbofish's `::` included; empty for
  // none.
  [[nodiscard]] TokenStream arguments_tokens() const {
    Cursor after_name = at_anchor();
    after_name.advance();
    return between(after_name.position(), node().end);
  }
};

inline bool Path::is_ident() const {
  NodeChildren all = segments();
  return !leading_colon() && all.count() == 1 &&
         as<PathSegment>(*tree_, all[0]).arguments() ==
             PathArgumentsKind::None;
}

// Shared with the other grammar areas.

// An identifier that may name a path segment (see `peek_path_start`).
bool is_path_segment_ident(const TokenTree& tree);
// A keyword that can never be an identifier unless written raw.
bool is_reserved_word(const TokenTree& tree);
// `'a`: a `'` joint with an identifier.
Status parse_lifetime(Cursor& cursor);
// A constant written directly as a generic argument or a default: a
// literal, a negated literal, a block or a boolean.
bool peek_const_argument(const Cursor& cursor);
// Reads what peek_const_argument found (a precondition) into a node of
// `kind`.
NodeId parse_const_argument(Cursor& cursor, NodeKind kind, SyntaxTree& tree);
// `:` that is not part of `::`.
bool peek_single_colon(const Cursor& cursor);
// `=` that is not part of `==` or `=>`.
bool peek_single_eq(const Cursor& cursor);

}  // namespace quarn

#endif  // QUARN_SYNTAX_PATH_H_
