#ifndef QUARN_SYNTAX_TY_H_
#define QUARN_SYNTAX_TY_H_

#include <optional>
#include <vector>

#include "errors/result.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/path.h"
#include "tokens/token_stream.h"

namespace quarn {

enum class TypeKind {
  Path,         // T, Vec<T>, <T as Trait>::Assoc
  Reference,    // &'a mut T
  RawPointer,   // *const T, *mut T
  Slice,        // [T]
  Array,        // [T; N]
  Tuple,        // (), (T,), (A, B)
  Paren,        // (T)
  Never,        // !
  Infer,        // _
  BareFn,       // for<'a> unsafe extern "C" fn(x: &'a u8, ...) -> R
  ImplTrait,    // impl Bound + 'a
  TraitObject,  // dyn Bound + Send, and the bare `Bound + Send` of 2015
  Macro,        // m!(...), m![...], m!{...}
  // A bound, in the bounds of a parameter, a predicate, an `impl` or `dyn`
  // type or an associated type's constraint. Bounds are nodes of this one
  // struct, as types are, so that their lists share the one vector
  // instance.
  TraitBound,     // Trait, ?Sized, for<'a> Fn(&'a T), (Trait), ~const Trait
  LifetimeBound,  // 'a
  UseBound,       // use<'a, T>
  // A generic argument that is not a type, in a path's `<...>`; those that
  // are types are nodes of the type's own kind.
  LifetimeArgument,  // 'a
  ConstArgument,     // 3, -1, { N + 1 }, true
  AssocType,         // Item = T, Assoc<'a> = T
  AssocConst,        // N = 3
  Constraint,        // Item: Bound
  // A where clause's predicate.
  LifetimePredicate,  // 'a: 'b + 'c
  TypePredicate,      // for<'a> T: Bound<'a>
  // A path's segment: its identifier in `name`, what follows it in
  // `arguments`, those as read in `tokens` (`<...>` with a turbofish's `::`
  // in front, or `(...)` with any `-> R`); the angle-bracketed arguments or
  // the parenthesized inputs in `elems`, a `-> R` in `output`.
  PathSegment,        // Vec::<T>, Fn(A) -> B, self
  // A function's parameter: its pattern before `:` in `value` (a
  // receiver's `&'a mut self`; empty for an unnamed parameter and a bare
  // `...`), its type in `elems` (one, for TypedParam and a receiver with
  // `: Type`).
  ReceiverParam,  // self, mut self, &self, &'a mut self, self: Box<Self>
  TypedParam,     // pattern: Type (or a bare type in 2015 trait methods)
  VariadicParam,  // ..., or pattern: ...
  // A generic parameter: its identifier in `name` (a lifetime's after its
  // `'`), its `bounds`, a const parameter's type in `elems` (one), a
  // default type or value after `=` in `value`.
  LifetimeParam,  // 'a: 'b + 'c
  TypeParam,      // T: A + B = u8
  ConstParam,     // const N: usize = 3
};

// Bounds joined by `+`; a trailing `+` is kept. May be empty (`T:`).
struct TypeBounds {
  std::vector<Type> bounds;  // each of a bound's kind
  TokenStream tokens;        // as read

  [[nodiscard]] bool empty() const { return bounds.empty(); }
};

struct Type {
  TypeKind kind = TypeKind::Infer;
  // As read; printing writes these. Empty for Path, which prints `path`:
  // nested generic arguments would otherwise copy every token once more
  // per level; empty for a TraitBound that is a bare trait path, whose
  // tokens are in `path` likewise.
  TokenStream tokens;

  // Reference, RawPointer, Slice, Array, Paren: the one element type.
  // Tuple: the elements. BareFn: the parameters' types. AssocType: the
  // type after `=`. TypePredicate: the bounded type. PathSegment: the
  // generic arguments, each a type or of a generic argument's kind, or the
  // parenthesized inputs.
  std::vector<Type> elems;
  // BareFn, PathSegment: the return type when written (one element).
  std::vector<Type> output;
  // Path: the path; Macro: the macro's path; TraitBound: the trait, a plain
  // path.
  QualifiedPath path;
  // ImplTrait, TraitObject, Constraint, LifetimePredicate, TypePredicate.
  TypeBounds bounds;
  // Array: the length expression, everything after the top-level `;`. A
  // parameter: see its kinds.
  TokenStream value;
  // Parameters: their attributes.
  std::vector<Attribute> attributes;
  // Reference: the lifetime's identifier when written. AssocType,
  // AssocConst, Constraint: the associated item's identifier. PathSegment:
  // the segment's identifier. A generic parameter: its identifier.
  std::optional<TokenTree> name;
  PathArgumentsKind arguments = PathArgumentsKind::None;  // PathSegment
  bool is_mut = false;    // `&mut`, `*mut`
  bool variadic = false;  // BareFn ending in `...`
};

// Into `type`, a new node: read in place, as the grammar's lists are
// filled, rather than moved out of a Result at every level.
Status parse_type(Cursor& cursor, Type& type);
// The same, the node returned.
Result<Type> parse_type(Cursor& cursor);
// A type that takes no `+ Bound` after it: where a `+` belongs to the
// enclosing bounds, as after the `->` of `Fn() -> T` or a function pointer.
Status parse_type_no_plus(Cursor& cursor, Type& type);
// Zero or more bounds joined by `+`, into `bounds`.
Status parse_bounds(Cursor& cursor, TypeBounds& bounds);
// A token that can begin a type.
bool peek_type_start(const Cursor& cursor);
// `for<'a, 'b>` at the cursor.
Status parse_for_lifetimes(Cursor& cursor);

void print(const Type& type, TokenStream& out);
void print(const TypeBounds& bounds, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_TY_H_
