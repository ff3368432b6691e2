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
  [[nodiscard]] Path trait_path() const;
  // The segments after `>::`, a Path without a leading `::`.
  [[nodiscard]] Path rest() const;
};

// `name`, `name<args>`, `name::<args>`, `name(inputs) -> output`; its
// anchor is the identifier.
class PathSegment : public NodeView {
  QUARN_NODE_VIEW(PathSegment)
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
  [[nodiscard]] PathArgumentsKind arguments() const;
  // The generic arguments, each a type node or an argument node (ty.h).
  // Precondition: angle-bracketed.
  [[nodiscard]] NodeChildren generic_arguments() const { return children(); }
  // The input types, then the output when written; inputs() stops before
  // it. Precondition: parenthesized.
  [[nodiscard]] NodeChildren inputs() const;
  [[nodiscard]] Optional<NodeId> output() const;
  // `<...>` or `(...) -> R` as read, a turbofish's `::` included; empty for
  // none.
  [[nodiscard]] TokenStream arguments_tokens() const;
};

// Shared with the other grammar areas.

// An identifier that may name a path segment (see `peek_path_start`).
bool is_path_segment_ident(const TokenTree& tree);
// A keyword that can never be an identifier unless written raw.
bool is_reserved_word(const TokenTree& tree);
// `'a`: a `'` joint with an identifier.
Status parse_lifetime(Cursor& cursor);
// `:` that is not part of `::`.
bool peek_single_colon(const Cursor& cursor);
// `=` that is not part of `==` or `=>`.
bool peek_single_eq(const Cursor& cursor);

}  // namespace quarn

#endif  // QUARN_SYNTAX_PATH_H_
