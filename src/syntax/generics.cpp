#include "syntax/generics.h"

#include "syntax/attr.h"
#include "syntax/path.h"

namespace quarn {
namespace {

// A const parameter's default: what a generic argument may write, or a
// path; a ConstExpr node.
Status parse_const_default(Cursor& cursor, SyntaxTree& tree) {
  if (peek_const_argument(cursor)) {
    parse_const_argument(cursor, NodeKind::ConstExpr, tree);
    return {};
  }
  NodeId node = tree.open(cursor, NodeKind::ConstExpr);
  // A `-` before anything but a literal (those were read above).
  if (cursor.eat_punct('-')) return cursor.expected("literal");
  if (!peek_path_start(cursor)) return cursor.expected("constant");
  // The path is only checked: the value is kept as read.
  NodeId path = tree.next_id();
  QUARN_TRY_STATUS(parse_path(cursor, PathStyle::Expr, tree));
  tree.truncate(path);
  tree.finish(node, cursor.position());
  return {};
}

// `'a: 'b`, `T: A = u8`, `const N: usize = 3`: the three differ in what
// they name and which of bounds, type and default they may write.
Status parse_generic_param(Cursor& cursor, SyntaxTree& tree) {
  NodeId param = tree.open(cursor, NodeKind::TypeParam);
  QUARN_TRY_STATUS(skip_outer_attributes(cursor));
  NodeKind kind = NodeKind::TypeParam;
  if (cursor.peek_lifetime()) {
    kind = NodeKind::LifetimeParam;
    cursor.advance();  // the `'`
  } else {
    if (cursor.eat_keyword("const")) kind = NodeKind::ConstParam;
    // A type parameter may be named `Self`; a const parameter may not.
    const TokenTree* name = cursor.peek();
    if (name == nullptr || !name->is_ident() ||
        (is_reserved_word(*name) &&
         (kind == NodeKind::ConstParam || !name->is_keyword("Self")))) {
      return cursor.expected(kind == NodeKind::ConstParam
                                 ? "identifier"
                                 : "generic parameter");
    }
  }
  tree.node(param).kind = kind;
  tree.node(param).anchor = cursor.token_position();
  cursor.advance();
  uint8_t flags = 0;
  if (kind == NodeKind::ConstParam) {
    if (!peek_single_colon(cursor)) return cursor.expected("`:`");
    cursor.advance();
    QUARN_TRY_STATUS(parse_type(cursor, tree));
  } else if (peek_single_colon(cursor)) {
    cursor.advance();
    flags |= kNodeHasBounds;
    QUARN_TRY_STATUS(parse_bounds(cursor, tree));
  }
  if (kind != NodeKind::LifetimeParam && peek_single_eq(cursor)) {
    cursor.advance();
    flags |= kNodeHasDefault;
    if (kind == NodeKind::ConstParam) {
      QUARN_TRY_STATUS(parse_const_default(cursor, tree));
    } else {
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
      if (!ahead.peek_keyword_in("fn unsafe extern")) {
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

}  // namespace quarn
