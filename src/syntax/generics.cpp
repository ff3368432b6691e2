#include "syntax/generics.h"

#include "syntax/attr.h"
#include "syntax/path.h"

namespace quarn {
namespace {

// A const parameter's default: a literal, `-` literal, a block, a boolean
// or a path; a ConstExpr node.
Status parse_const_default(Cursor& cursor, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::ConstExpr);
  const TokenTree* next = cursor.peek();
  if (next == nullptr) return cursor.expected("constant");
  if (next->is_punct('-')) {
    cursor.advance();
    next = cursor.peek();
    if (next == nullptr || !next->is_literal()) {
      return cursor.expected("literal");
    }
  }
  if (next->is_literal() || next->is_group(Delimiter::Brace) ||
      next->is_keyword("true") || next->is_keyword("false")) {
    cursor.advance();
  } else {
    if (!peek_path_start(cursor)) return cursor.expected("constant");
    // The path is only checked: the value is kept as read.
    NodeId path = tree.next_id();
    QUARN_TRY_STATUS(parse_path(cursor, PathStyle::Expr, tree));
    tree.truncate(path);
  }
  tree.finish(node, cursor.position());
  return {};
}

Status parse_generic_param(Cursor& cursor, SyntaxTree& tree) {
  NodeId param = tree.open(cursor, NodeKind::TypeParam);
  QUARN_TRY_STATUS(skip_outer_attributes(cursor));
  uint8_t flags = 0;
  if (cursor.peek_lifetime()) {
    tree.node(param).kind = NodeKind::LifetimeParam;
    cursor.advance();
    tree.node(param).anchor = cursor.token_position();
    cursor.advance();
    if (peek_single_colon(cursor)) {
      cursor.advance();
      flags |= kNodeHasBounds;
      QUARN_TRY_STATUS(parse_bounds(cursor, tree));
    }
  } else if (cursor.eat_keyword("const")) {
    tree.node(param).kind = NodeKind::ConstParam;
    const TokenTree* name = cursor.peek();
    if (name == nullptr || !name->is_ident() || is_reserved_word(*name)) {
      return cursor.expected("identifier");
    }
    tree.node(param).anchor = cursor.token_position();
    cursor.advance();
    if (!peek_single_colon(cursor)) return cursor.expected("`:`");
    cursor.advance();
    QUARN_TRY_STATUS(parse_type(cursor, tree));
    if (peek_single_eq(cursor)) {
      cursor.advance();
      flags |= kNodeHasDefault;
      QUARN_TRY_STATUS(parse_const_default(cursor, tree));
    }
  } else {
    const TokenTree* name = cursor.peek();
    if (name == nullptr || !name->is_ident() ||
        (is_reserved_word(*name) && !name->is_keyword("Self"))) {
      return cursor.expected("generic parameter");
    }
    tree.node(param).anchor = cursor.token_position();
    cursor.advance();
    if (peek_single_colon(cursor)) {
      cursor.advance();
      flags |= kNodeHasBounds;
      QUARN_TRY_STATUS(parse_bounds(cursor, tree));
    }
    if (peek_single_eq(cursor)) {
      cursor.advance();
      flags |= kNodeHasDefault;
      QUARN_TRY_STATUS(parse_type(cursor, tree));
    }
  }
  tree.node(param).flags = flags;
  tree.finish(param, cursor.position());
  return {};
}

Status parse_where_predicate(Cursor& cursor, SyntaxTree& tree) {
  NodeId predicate = tree.open(cursor, NodeKind::TypePredicate);
  if (cursor.peek_lifetime()) {
    tree.node(predicate).kind = NodeKind::LifetimePredicate;
    cursor.advance();
    tree.node(predicate).anchor = cursor.token_position();
    cursor.advance();
  } else {
    // `for<'a>` binds the predicate unless it begins a function pointer.
    if (cursor.peek_keyword("for")) {
      Cursor ahead = cursor;
      QUARN_TRY_STATUS(parse_for_lifetimes(ahead));
      if (!ahead.peek_keyword("fn") && !ahead.peek_keyword("unsafe") &&
          !ahead.peek_keyword("extern")) {
        cursor = ahead;
      }
    }
    QUARN_TRY_STATUS(parse_type(cursor, tree));
  }
  if (!peek_single_colon(cursor)) return cursor.expected("`:`");
  cursor.advance();
  QUARN_TRY_STATUS(parse_bounds(cursor, tree));
  tree.finish(predicate, cursor.position());
  return {};
}

}  // namespace

Result<NodeId> parse_generics(Cursor& cursor, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::GenericParams);
  if (cursor.peek_punct('<')) {
    cursor.advance();
    // A closing `>` is any `>`: `>>` arrives as two joint `>` tokens.
    while (!cursor.eat_punct('>')) {
      QUARN_TRY_STATUS(parse_generic_param(cursor, tree));
      if (!cursor.eat_punct(',') && !cursor.peek_punct('>')) {
        return cursor.expected("`,` or `>`");
      }
    }
  }
  tree.finish(node, cursor.position());
  return node;
}

Result<NodeId> parse_where_clause(Cursor& cursor, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::WhereClause);
  if (cursor.peek_keyword("where")) {
    cursor.advance();
    while (cursor.peek_lifetime() || peek_type_start(cursor)) {
      QUARN_TRY_STATUS(parse_where_predicate(cursor, tree));
      if (!cursor.eat_punct(',')) break;
    }
  }
  tree.finish(node, cursor.position());
  return node;
}

TokenStream GenericParamView::attributes() const {
  Cursor cursor = tree_->at(node().begin);
  (void)skip_outer_attributes(cursor);
  return between(node().begin, cursor.position());
}

Optional<NodeId> LifetimeParam::bounds() const {
  return first_child_if(kNodeHasBounds);
}

Optional<NodeId> TypeParam::bounds() const {
  return first_child_if(kNodeHasBounds);
}

Optional<NodeId> TypeParam::default_type() const {
  return last_child_if(kNodeHasDefault);
}

Optional<NodeId> ConstParam::default_value() const {
  return last_child_if(kNodeHasDefault);
}

}  // namespace quarn
