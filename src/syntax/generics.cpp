#include "syntax/generics.h"

#include <utility>

#include "syntax/path.h"

namespace quarn {
namespace {

// A const parameter's default: a literal, `-` literal, a block, a boolean
// or a path.
Status parse_const_default(Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return cursor.expected("constant");
  if (tree->is_punct('-')) {
    cursor.advance();
    tree = cursor.peek();
    if (tree == nullptr || !tree->is_literal()) {
      return cursor.expected("literal");
    }
  }
  if (tree->is_literal() || tree->is_group(Delimiter::Brace) ||
      tree->is_keyword("true") || tree->is_keyword("false")) {
    cursor.advance();
    return {};
  }
  if (!peek_path_start(cursor)) return cursor.expected("constant");
  Path path;
  return parse_path(cursor, PathStyle::Expr, path);
}

Status parse_generic_param(Cursor& cursor, Type& param) {
  Cursor begin = cursor;
  QUARN_TRY_STATUS(parse_outer_attributes(cursor, param.attributes));
  if (cursor.peek_lifetime()) {
    param.kind = TypeKind::LifetimeParam;
    param.name = *cursor.peek_nth(1);
    QUARN_TRY_STATUS(parse_lifetime(cursor));
    if (peek_single_colon(cursor)) {
      cursor.advance();
      QUARN_TRY_STATUS(parse_bounds(cursor, param.bounds));
    }
  } else if (cursor.eat_keyword("const")) {
    param.kind = TypeKind::ConstParam;
    const TokenTree* name = cursor.peek();
    if (name == nullptr || !name->is_ident() || is_reserved_word(*name)) {
      return cursor.expected("identifier");
    }
    param.name = *cursor.advance();
    if (!peek_single_colon(cursor)) return cursor.expected("`:`");
    cursor.advance();
    param.elems.emplace_back();
    QUARN_TRY_STATUS(parse_type(cursor, param.elems.back()));
    if (peek_single_eq(cursor)) {
      cursor.advance();
      Cursor value_begin = cursor;
      QUARN_TRY_STATUS(parse_const_default(cursor));
      param.value = cursor.tokens_since(value_begin);
    }
  } else {
    param.kind = TypeKind::TypeParam;
    const TokenTree* name = cursor.peek();
    if (name == nullptr || !name->is_ident() ||
        (is_reserved_word(*name) && !name->is_keyword("Self"))) {
      return cursor.expected("generic parameter");
    }
    param.name = *cursor.advance();
    if (peek_single_colon(cursor)) {
      cursor.advance();
      QUARN_TRY_STATUS(parse_bounds(cursor, param.bounds));
    }
    if (peek_single_eq(cursor)) {
      cursor.advance();
      Cursor value_begin = cursor;
      Type type;
      QUARN_TRY_STATUS(parse_type(cursor, type));
      param.value = cursor.tokens_since(value_begin);
    }
  }
  param.tokens = cursor.tokens_since(begin);
  return {};
}

Status parse_where_predicate(Cursor& cursor, Type& predicate) {
  Cursor begin = cursor;
  if (cursor.peek_lifetime()) {
    predicate.kind = TypeKind::LifetimePredicate;
    QUARN_TRY_STATUS(parse_lifetime(cursor));
  } else {
    predicate.kind = TypeKind::TypePredicate;
    // `for<'a>` binds the predicate unless it begins a function pointer.
    if (cursor.peek_keyword("for")) {
      Cursor ahead = cursor;
      QUARN_TRY_STATUS(parse_for_lifetimes(ahead));
      if (!ahead.peek_keyword("fn") && !ahead.peek_keyword("unsafe") &&
          !ahead.peek_keyword("extern")) {
        cursor = ahead;
      }
    }
    predicate.elems.emplace_back();
    QUARN_TRY_STATUS(parse_type(cursor, predicate.elems.back()));
  }
  if (!peek_single_colon(cursor)) return cursor.expected("`:`");
  cursor.advance();
  QUARN_TRY_STATUS(parse_bounds(cursor, predicate.bounds));
  predicate.tokens = cursor.tokens_since(begin);
  return {};
}

}  // namespace

Status parse_generics(Cursor& cursor, Generics& generics) {
  if (!cursor.peek_punct('<')) return {};
  Cursor begin = cursor;
  cursor.advance();
  // A closing `>` is any `>`: `>>` arrives as two joint `>` tokens.
  while (!cursor.eat_punct('>')) {
    generics.params.emplace_back();
    QUARN_TRY_STATUS(parse_generic_param(cursor, generics.params.back()));
    if (!cursor.eat_punct(',') && !cursor.peek_punct('>')) {
      return cursor.expected("`,` or `>`");
    }
  }
  generics.tokens = cursor.tokens_since(begin);
  return {};
}

Status parse_where_clause(Cursor& cursor, WhereClause& clause) {
  if (!cursor.peek_keyword("where")) return {};
  Cursor begin = cursor;
  cursor.advance();
  while (cursor.peek_lifetime() || peek_type_start(cursor)) {
    clause.predicates.emplace_back();
    QUARN_TRY_STATUS(parse_where_predicate(cursor, clause.predicates.back()));
    if (!cursor.eat_punct(',')) break;
  }
  clause.tokens = cursor.tokens_since(begin);
  return {};
}

void print(const Generics& generics, TokenStream& out) {
  out.append(generics.tokens);
}

void print(const WhereClause& clause, TokenStream& out) {
  out.append(clause.tokens);
}

}  // namespace quarn
