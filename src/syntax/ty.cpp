#include "syntax/ty.h"

#include <utility>

#include "syntax/attr.h"

namespace quarn {
namespace {

Status parse_type_impl(Cursor& cursor, bool allow_plus, Type& type);
Status parse_bounds_impl(Cursor& cursor, bool allow_plus, TypeBounds& bounds);

bool peek_bound_start(const Cursor& cursor) {
  if (cursor.peek_lifetime() || cursor.peek_punct('?') ||
      cursor.peek_punct('~') || cursor.peek_group(Delimiter::Parenthesis) ||
      cursor.peek_keyword("for") || cursor.peek_keyword("const") ||
      cursor.peek_keyword("async")) {
    return true;
  }
  if (cursor.peek_keyword("use")) {
    const TokenTree* next = cursor.peek_nth(1);
    return next != nullptr && next->is_punct('<');
  }
  return cursor.peek_op("::") ||
         (cursor.peek() != nullptr && is_path_segment_ident(*cursor.peek()));
}

// The rest of `<'a, T, ...>` after its `<`: lifetimes and names separated
// by commas, a trailing comma allowed, up to and including the `>`.
Status parse_name_list_rest(Cursor& cursor, std::string_view what) {
  while (!cursor.eat_punct('>')) {
    if (cursor.peek_lifetime()) {
      QUARN_TRY_STATUS(parse_lifetime(cursor));
    } else if (cursor.peek_ident()) {
      cursor.advance();
    } else {
      return cursor.expected(what);
    }
    if (!cursor.eat_punct(',') && !cursor.peek_punct('>')) {
      return cursor.expected("`,` or `>`");
    }
  }
  return {};
}

// `use<'a, T, Self>`: what an `impl Trait` captures.
Status parse_capture_list(Cursor& cursor) {
  cursor.advance();  // `use`
  cursor.advance();  // `<`
  return parse_name_list_rest(cursor, "lifetime or type parameter");
}

Status parse_bound(Cursor& cursor, Type& bound) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  Cursor begin = cursor;
  bound.kind = TypeKind::TraitBound;
  if (cursor.peek_lifetime()) {
    QUARN_TRY_STATUS(parse_lifetime(cursor));
    bound.kind = TypeKind::LifetimeBound;
  } else if (cursor.peek_keyword("use")) {
    QUARN_TRY_STATUS(parse_capture_list(cursor));
    bound.kind = TypeKind::UseBound;
  } else if (cursor.peek_group(Delimiter::Parenthesis)) {
    Cursor inside = cursor.enter();
    cursor.advance();
    Type inner;
    QUARN_TRY_STATUS(parse_bound(inside, inner));
    if (!inside.eof()) return inside.expected("`)`");
    bound.path = std::move(inner.path);
  } else {
    // Modifiers and binders: `?Sized`, `~const`, `const`, `async`,
    // `for<'a>`; each takes at least one token, so the loop ends.
    while (true) {
      if (cursor.eat_punct('?')) continue;
      if (cursor.peek_punct('~')) {
        cursor.advance();
        if (!cursor.eat_keyword("const")) return cursor.expected("`const`");
        continue;
      }
      if (cursor.eat_keyword("const") || cursor.eat_keyword("async")) continue;
      if (cursor.peek_keyword("for")) {
        QUARN_TRY_STATUS(parse_for_lifetimes(cursor));
        continue;
      }
      break;
    }
    if (!cursor.peek_op("::") &&
        !(cursor.peek() && is_path_segment_ident(*cursor.peek()))) {
      return cursor.expected("trait bound");
    }
    // A bare trait path keeps its tokens in `path` only.
    bool bare = cursor == begin;
    QUARN_TRY_STATUS(parse_path(cursor, PathStyle::Type, bound.path.path));
    if (bare) return {};
  }
  bound.tokens = cursor.tokens_since(begin);
  return {};
}

Status parse_bounds_impl(Cursor& cursor, bool allow_plus, TypeBounds& bounds) {
  Cursor begin = cursor;
  while (peek_bound_start(cursor)) {
    bounds.bounds.emplace_back();
    QUARN_TRY_STATUS(parse_bound(cursor, bounds.bounds.back()));
    if (!allow_plus || !cursor.eat_punct('+')) break;
  }
  bounds.tokens = cursor.tokens_since(begin);
  return {};
}

// `impl` and `dyn` need at least one bound.
Status parse_required_bounds(Cursor& cursor, bool allow_plus,
                             TypeBounds& bounds) {
  if (!peek_bound_start(cursor)) return cursor.expected("trait bound");
  return parse_bounds_impl(cursor, allow_plus, bounds);
}

// The parameters of a function pointer, inside its parentheses.
Status parse_bare_fn_params(Cursor& inside, Type& type) {
  while (!inside.eof()) {
    std::vector<Attribute> attributes;
    QUARN_TRY_STATUS(parse_outer_attributes(inside, attributes));
    const TokenTree* first = inside.peek();
    if (first != nullptr && first->is_ident()) {
      Cursor after = inside;
      after.advance();
      if (peek_single_colon(after)) {
        after.advance();
        inside = after;
      }
    }
    if (inside.eat_op("...")) {
      type.variadic = true;
      inside.eat_punct(',');
      if (!inside.eof()) return inside.expected("`)`");
      return {};
    }
    type.elems.emplace_back();
    QUARN_TRY_STATUS(parse_type(inside, type.elems.back()));
    if (!inside.eat_punct(',') && !inside.eof()) {
      return inside.expected("`,` or `)`");
    }
  }
  return {};
}

// `for<'a>`? `unsafe`? (`extern` "abi"?)? `fn` `(...)` (`-> R`)?
[[gnu::noinline]] Status parse_bare_fn(Cursor& cursor, Type& type) {
  type.kind = TypeKind::BareFn;
  if (cursor.peek_keyword("for")) {
    QUARN_TRY_STATUS(parse_for_lifetimes(cursor));
  }
  cursor.eat_keyword("unsafe");
  if (cursor.eat_keyword("extern")) {
    if (cursor.peek() != nullptr && cursor.peek()->is_literal()) {
      cursor.advance();
    }
  }
  if (!cursor.eat_keyword("fn")) return cursor.expected("`fn`");
  if (!cursor.peek_group(Delimiter::Parenthesis)) {
    return cursor.expected("`(`");
  }
  Cursor inside = cursor.enter();
  cursor.advance();
  QUARN_TRY_STATUS(parse_bare_fn_params(inside, type));
  if (cursor.eat_op("->")) {
    type.output.emplace_back();
    QUARN_TRY_STATUS(parse_type_impl(cursor, false, type.output.back()));
  }
  return {};
}

// `(...)` in type position: unit, tuple or parenthesised type.
[[gnu::noinline]] Status parse_parenthesized(Cursor& cursor, Type& type) {
  Cursor inside = cursor.enter();
  cursor.advance();
  type.kind = TypeKind::Tuple;
  if (inside.eof()) return {};
  type.elems.emplace_back();
  QUARN_TRY_STATUS(parse_type(inside, type.elems.back()));
  if (inside.eof()) {
    type.kind = TypeKind::Paren;
    return {};
  }
  while (!inside.eof()) {
    if (!inside.eat_punct(',')) return inside.expected("`,` or `)`");
    if (inside.eof()) break;
    type.elems.emplace_back();
    QUARN_TRY_STATUS(parse_type(inside, type.elems.back()));
  }
  return {};
}

// `[T]` or `[T; N]`; the length is everything after the top-level `;`.
[[gnu::noinline]] Status parse_bracketed(Cursor& cursor, Type& type) {
  Cursor inside = cursor.enter();
  cursor.advance();
  type.elems.emplace_back();
  QUARN_TRY_STATUS(parse_type(inside, type.elems.back()));
  if (inside.eof()) {
    type.kind = TypeKind::Slice;
    return {};
  }
  if (!inside.eat_punct(';')) return inside.expected("`;` or `]`");
  if (inside.eof()) return inside.expected("array length");
  type.kind = TypeKind::Array;
  type.value = inside.rest();
  return {};
}

[[gnu::noinline]] Status parse_reference(Cursor& cursor, Type& type) {
  type.kind = TypeKind::Reference;
  cursor.advance();  // `&`; a second `&` of `&&` starts the referent
  if (cursor.peek_lifetime()) {
    type.name = *cursor.peek_nth(1);
    QUARN_TRY_STATUS(parse_lifetime(cursor));
  }
  type.is_mut = cursor.eat_keyword("mut");
  type.elems.emplace_back();
  QUARN_TRY_STATUS(parse_type_impl(cursor, false, type.elems.back()));
  return {};
}

[[gnu::noinline]] Status parse_raw_pointer(Cursor& cursor, Type& type) {
  type.kind = TypeKind::RawPointer;
  cursor.advance();  // `*`
  if (cursor.eat_keyword("mut")) {
    type.is_mut = true;
  } else if (!cursor.eat_keyword("const")) {
    return cursor.expected("`const` or `mut`");
  }
  type.elems.emplace_back();
  QUARN_TRY_STATUS(parse_type_impl(cursor, false, type.elems.back()));
  return {};
}

// A path in type position, a macro invocation, or (2015) a bare trait
// object `Trait + Send`.
Status parse_path_type(Cursor& cursor, const Cursor& begin, Type& type,
                       bool allow_plus) {
  QUARN_TRY_STATUS(parse_qualified_path(cursor, PathStyle::Type, type.path));
  const QualifiedPath& path = type.path;
  if (!path.is_qualified() && cursor.peek_punct('!')) {
    const TokenTree* body = cursor.peek_nth(1);
    if (body != nullptr && body->is_group() &&
        !body->is_group(Delimiter::None)) {
      cursor.advance();
      cursor.advance();
      type.kind = TypeKind::Macro;
      return {};
    }
  }
  if (allow_plus && !path.is_qualified() && cursor.peek_punct('+')) {
    // The path is the first bound's: read again as the bounds.
    type.path = QualifiedPath();
    cursor = begin;
    type.kind = TypeKind::TraitObject;
    return parse_bounds_impl(cursor, true, type.bounds);
  }
  type.kind = TypeKind::Path;
  return {};
}

// After `for<...>`: a function pointer or a bare trait object.
bool for_starts_bare_fn(const Cursor& cursor) {
  Cursor ahead = cursor;
  if (!parse_for_lifetimes(ahead)) return false;
  return ahead.peek_keyword("fn") || ahead.peek_keyword("unsafe") ||
         ahead.peek_keyword("extern");
}

// The helpers for each form are kept out of line: inlined, all their
// locals would weigh on the frame of every nested type.
Status parse_type_impl(Cursor& cursor, bool allow_plus, Type& type) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  Cursor begin = cursor;
  // A type handed over in an invisible group (`$t:ty`) is whole, `+`s
  // included, wherever it stands.
  if (!allow_plus) {
    Cursor after = cursor;
    const TokenTree* whole = after.advance_tree();
    allow_plus = whole != nullptr && whole->is_group(Delimiter::None);
  }
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return cursor.expected("type");
  if (tree->is_group(Delimiter::Parenthesis)) {
    QUARN_TRY_STATUS(parse_parenthesized(cursor, type));
  } else if (tree->is_group(Delimiter::Bracket)) {
    QUARN_TRY_STATUS(parse_bracketed(cursor, type));
  } else if (tree->is_punct('!')) {
    cursor.advance();
    type.kind = TypeKind::Never;
  } else if (tree->is_keyword("_")) {
    cursor.advance();
    type.kind = TypeKind::Infer;
  } else if (tree->is_punct('&')) {
    QUARN_TRY_STATUS(parse_reference(cursor, type));
  } else if (tree->is_punct('*')) {
    QUARN_TRY_STATUS(parse_raw_pointer(cursor, type));
  } else if (tree->is_keyword("fn") || tree->is_keyword("unsafe") ||
             tree->is_keyword("extern") ||
             (tree->is_keyword("for") && for_starts_bare_fn(cursor))) {
    QUARN_TRY_STATUS(parse_bare_fn(cursor, type));
  } else if (tree->is_keyword("for")) {
    type.kind = TypeKind::TraitObject;
    QUARN_TRY_STATUS(parse_required_bounds(cursor, allow_plus, type.bounds));
  } else if (tree->is_keyword("impl")) {
    cursor.advance();
    type.kind = TypeKind::ImplTrait;
    QUARN_TRY_STATUS(parse_required_bounds(cursor, allow_plus, type.bounds));
  } else if (tree->is_keyword("dyn") && [&] {
               Cursor after = cursor;
               after.advance();
               return peek_bound_start(after);
             }()) {
    cursor.advance();
    type.kind = TypeKind::TraitObject;
    QUARN_TRY_STATUS(parse_required_bounds(cursor, allow_plus, type.bounds));
  } else if (peek_path_start(cursor)) {
    QUARN_TRY_STATUS(parse_path_type(cursor, begin, type, allow_plus));
  } else {
    return cursor.expected("type");
  }
  if (type.kind != TypeKind::Path) type.tokens = cursor.tokens_since(begin);
  return {};
}

}  // namespace

Status parse_type(Cursor& cursor, Type& type) {
  return parse_type_impl(cursor, true, type);
}

Result<Type> parse_type(Cursor& cursor) {
  Type type;
  QUARN_TRY_STATUS(parse_type_impl(cursor, true, type));
  return type;
}

Status parse_type_no_plus(Cursor& cursor, Type& type) {
  return parse_type_impl(cursor, false, type);
}

Status parse_bounds(Cursor& cursor, TypeBounds& bounds) {
  return parse_bounds_impl(cursor, true, bounds);
}

bool peek_type_start(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return false;
  if (tree->is_group(Delimiter::Parenthesis) ||
      tree->is_group(Delimiter::Bracket)) {
    return true;
  }
  if (tree->is_punct('!') || tree->is_punct('&') || tree->is_punct('*')) {
    return true;
  }
  static constexpr const char* kStarters[] = {"_",   "fn",  "unsafe", "extern",
                                              "for", "impl", "dyn"};
  for (const char* word : kStarters) {
    if (tree->is_keyword(word)) return true;
  }
  return peek_path_start(cursor);
}

Status parse_for_lifetimes(Cursor& cursor) {
  if (!cursor.eat_keyword("for")) return cursor.expected("`for`");
  if (!cursor.eat_punct('<')) return cursor.expected("`<`");
  return parse_name_list_rest(cursor, "lifetime");
}

void print(const Type& type, TokenStream& out) {
  // A path type and a bare trait bound hold their tokens in the path only.
  if (type.kind == TypeKind::Path ||
      (type.kind == TypeKind::TraitBound && type.tokens.empty())) {
    print(type.path, out);
    return;
  }
  if (type.kind == TypeKind::PathSegment && type.name) out.push(*type.name);
  out.append(type.tokens);
}

void print(const TypeBounds& bounds, TokenStream& out) {
  out.append(bounds.tokens);
}

}  // namespace quarn
