#include "syntax/signature.h"

#include <utility>

#include "syntax/pat.h"
#include "syntax/path.h"

namespace quarn {

Signature::Signature() = default;
Signature::~Signature() = default;
Signature::Signature(Signature&& other) noexcept = default;
Signature& Signature::operator=(Signature&& other) noexcept = default;

namespace {

// `self` as a receiver, not the start of a path `self::x`.
bool peek_self(const Cursor& cursor) {
  if (!cursor.peek_keyword("self")) return false;
  Cursor after = cursor;
  after.advance();
  return !after.peek_op("::");
}

// `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`;
// the cursor moves past it only when it is one.
bool eat_receiver(Cursor& cursor) {
  Cursor ahead = cursor;
  if (ahead.eat_punct('&')) {
    if (ahead.peek_lifetime() && !parse_lifetime(ahead)) return false;
    ahead.eat_keyword("mut");
  } else {
    ahead.eat_keyword("mut");
  }
  if (!peek_self(ahead)) return false;
  ahead.advance();
  cursor = ahead;
  return true;
}

Status parse_fn_param(Cursor& cursor, Type& param) {
  Cursor begin = cursor;
  QUARN_TRY_STATUS(parse_outer_attributes(cursor, param.attributes));
  Cursor pattern_begin = cursor;
  if (cursor.eat_op("...")) {
    param.kind = TypeKind::VariadicParam;
  } else if (eat_receiver(cursor)) {
    param.kind = TypeKind::ReceiverParam;
    param.value = cursor.tokens_since(pattern_begin);
    if (peek_single_colon(cursor)) {
      cursor.advance();
      param.elems.emplace_back();
      QUARN_TRY_STATUS(parse_type(cursor, param.elems.back()));
    }
  } else {
    // A single pattern (no top-level `|`) and `:`; without the `:` it is a
    // bare type, as 2015 trait methods may write.
    param.kind = TypeKind::TypedParam;
    // The pattern is read only to find where it ends.
    SyntaxTree pattern_nodes;
    auto pattern = parse_pattern_no_alternatives(cursor, pattern_nodes);
    if (pattern && peek_single_colon(cursor)) {
      param.value = cursor.tokens_since(pattern_begin);
      cursor.advance();  // the `:`
      if (cursor.eat_op("...")) {
        param.kind = TypeKind::VariadicParam;
      } else {
        param.elems.emplace_back();
        QUARN_TRY_STATUS(parse_type(cursor, param.elems.back()));
      }
    } else {
      cursor = pattern_begin;
      param.elems.emplace_back();
      Status type = parse_type(cursor, param.elems.back());
      if (!type) {
        if (!pattern) return std::move(pattern).error();
        return std::move(type).error();
      }
    }
  }
  param.tokens = cursor.tokens_since(begin);
  return {};
}

Status parse_fn_params(Cursor& inside, std::vector<Type>& params) {
  while (!inside.eof()) {
    params.emplace_back();
    QUARN_TRY_STATUS(parse_fn_param(inside, params.back()));
    bool variadic = params.back().kind == TypeKind::VariadicParam;
    if (!inside.eat_punct(',') && !inside.eof()) {
      return inside.expected("`,` or `)`");
    }
    if (variadic && !inside.eof()) return inside.expected("`)`");
  }
  return {};
}

}  // namespace

Result<Signature> parse_signature(Cursor& cursor) {
  Signature signature;
  if (cursor.peek_keyword("const")) signature.constness = *cursor.advance();
  if (cursor.peek_keyword("async")) signature.asyncness = *cursor.advance();
  if (cursor.peek_keyword("unsafe")) signature.unsafety = *cursor.advance();
  if (cursor.peek_keyword("extern")) {
    Cursor begin = cursor;
    cursor.advance();
    if (cursor.peek() != nullptr && cursor.peek()->is_literal()) {
      cursor.advance();
    }
    signature.abi = cursor.tokens_since(begin);
  }
  if (!cursor.peek_keyword("fn")) return cursor.expected("`fn`");
  signature.fn_token = *cursor.advance();
  const TokenTree* name = cursor.peek();
  if (name == nullptr || !name->is_ident() || is_reserved_word(*name) ||
      name->is_keyword("_")) {
    return cursor.expected("identifier");
  }
  signature.ident = *cursor.advance();
  QUARN_TRY_STATUS(parse_generics(cursor, signature.generics));
  if (!cursor.peek_group(Delimiter::Parenthesis)) {
    return cursor.expected("`(`");
  }
  Cursor inside = cursor.enter();
  signature.paren_group = *cursor.advance();
  QUARN_TRY_STATUS(parse_fn_params(inside, signature.params));
  if (cursor.peek_op("->")) {
    Cursor begin = cursor;
    cursor.eat_op("->");
    signature.arrow = cursor.tokens_since(begin);
    signature.output.emplace_back();
    QUARN_TRY_STATUS(parse_type(cursor, signature.output.back()));
  }
  QUARN_TRY_STATUS(parse_where_clause(cursor, signature.where_clause));
  return signature;
}

void print(const Signature& signature, TokenStream& out) {
  if (signature.constness) out.push(*signature.constness);
  if (signature.asyncness) out.push(*signature.asyncness);
  if (signature.unsafety) out.push(*signature.unsafety);
  out.append(signature.abi);
  out.push(signature.fn_token);
  out.push(signature.ident);
  print(signature.generics, out);
  out.push(signature.paren_group);
  if (const Type* output = signature.return_type()) {
    out.append(signature.arrow);
    print(*output, out);
  }
  print(signature.where_clause, out);
}

}  // namespace quarn
