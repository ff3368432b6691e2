#ifndef QUARN_SYNTAX_PATH_H_
#define QUARN_SYNTAX_PATH_H_

#include <vector>

#include "errors/result.h"
#include "syntax/cursor.h"
#include "tokens/token_stream.h"

namespace quarn {

// Where a path stands decides how generic arguments are written:
//   Type: `Vec<T>`, `Vec::<T>`, `Fn(A) -> B`
//   Expr: only after `::<` (turbofish): `Vec::<T>::new`
//   Mod:  none (`use`, `pub(in ...)`)
enum class PathStyle { Type, Expr, Mod };

struct Type;

// Path nodes hold types, defined further on, in vectors (of at most one
// element where one is written): that vector instance is shared with the
// lists of types, where a pointer or an optional would be one more template
// instance to compile. A path's segments and generic arguments are nodes
// of the type struct too (see TypeKind::PathSegment).

// What follows a path segment's identifier.
enum class PathArgumentsKind { None, AngleBracketed, Parenthesized };

struct Path {
  bool leading_colon = false;
  std::vector<Type> segments;  // PathSegment nodes
  TokenStream tokens;  // as read

  // One segment without arguments and no leading `::`.
  [[nodiscard]] bool is_ident() const;
};

// `<T as Trait>::rest`, `<T>::rest`, or a plain path.
struct QualifiedPath {
  std::vector<Type> qself;         // one; none for a plain path
  Path trait_path;  // the `as Trait` part; no segments when not written
  // The plain path, or the segments after `>::` (no leading colon then).
  Path path;
  // As read, when qualified; a plain path's tokens are those of `path`.
  TokenStream tokens;

  [[nodiscard]] bool is_qualified() const { return !qself.empty(); }
};

// Into `path` or `qualified`, default-constructed: read in place rather
// than returned, which would take one more Result instance each.
Status parse_path(Cursor& cursor, PathStyle style, Path& path);
Status parse_qualified_path(Cursor& cursor, PathStyle style,
                            QualifiedPath& qualified);
// `::`, `<`, or an identifier that can start a path: not a keyword, except
// `self`, `super`, `crate`, `Self`; raw identifiers and `$crate` count.
bool peek_path_start(const Cursor& cursor);

void print(const Path& path, TokenStream& out);
void print(const QualifiedPath& path, TokenStream& out);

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

// Paths hold types and types hold paths: the definition of Type completes
// what a path holds, wherever this header is included first.
#include "syntax/ty.h"

#endif  // QUARN_SYNTAX_PATH_H_
