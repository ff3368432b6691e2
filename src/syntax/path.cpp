#include "syntax/path.h"

#include "base/text_view.h"
#include "syntax/lit.h"
#include "syntax/ty.h"

namespace quarn {
namespace {

// Strict keywords and the words reserved in every edition. `async`,
// `await`, `dyn` and `try` are left out: they are identifiers in 2015 code.
constexpr TextView kReservedWords[] = {
    "as",    "break",  "const",    "continue", "crate",   "else",
    "enum",  "extern", "false",    "fn",       "for",     "if",
    "impl",  "in",     "let",      "loop",     "match",   "mod",
    "move",  "mut",    "pub",      "ref",      "return",  "self",
    "Self",  "static", "struct",   "super",    "trait",   "true",
    "type",  "unsafe", "use",      "where",    "while",   "abstract",
    "become", "box",   "do",       "final",    "macro",   "override",
    "priv",  "typeof", "unsized",  "virtual",  "yield",
};

// After an associated item's name: `= T`, `= 3` or `: Bounds`, into the
// argument's node. Kept out of parse_generic_argument so that its locals
// do not weigh on the stack frame of every nested argument.
[[gnu::noinline]] Status finish_associated(Cursor& cursor, NodeId arg,
                                           SyntaxTree& tree) {
  if (!cursor.eat_punct('=')) {
    cursor.advance();  // the `:`
    tree.node(arg).kind = NodeKind::ConstraintArg;
    QUARN_TRY_STATUS(parse_bounds(cursor, tree));
  } else if (peek_const_argument(cursor)) {
    tree.node(arg).kind = NodeKind::AssocConstArg;
    parse_const_argument(cursor, NodeKind::ConstExpr, tree);
  } else {
    tree.node(arg).kind = NodeKind::AssocTypeArg;
    QUARN_TRY_STATUS(parse_type(cursor, tree));
  }
  return {};
}

// Where the identifier of the type at `type` stands when the type is a
// lone identifier with optional angle arguments: how an associated item's
// name reads. Null when it is not.
const TokenPosition* associated_name(const SyntaxTree& tree, NodeId type) {
  if (tree.kind(type) != NodeKind::PathType) return nullptr;
  const SyntaxNode& path = tree[NodeId{type.index + 1}];
  if (path.kind != NodeKind::Path || (path.flags & kNodeLeadingColon) != 0) {
    return nullptr;
  }
  // The first segment; it is the only one when it spans the rest of the
  // path's nodes.
  const SyntaxNode& segment = tree[NodeId{type.index + 2}];
  if (path.size != 1 + segment.size ||
      (segment.flags & kNodeParenArguments) != 0) {
    return nullptr;
  }
  return &segment.anchor;
}

// One argument, appended to `tree`: a type's node, or a node of an
// argument's kind.
Status parse_generic_argument(Cursor& cursor, SyntaxTree& tree) {
  if (cursor.peek_lifetime()) {
    NodeId node = tree.open(cursor, NodeKind::LifetimeArg);
    cursor.advance();
    tree.node(node).anchor = cursor.token_position();
    cursor.advance();
    tree.finish(node, cursor.position());
    return {};
  }
  if (peek_const_argument(cursor)) {
    parse_const_argument(cursor, NodeKind::ConstArg, tree);
    return {};
  }
  // `Item = T`, `Item: Bound`, `Assoc<'a> = T` begin like a type: read
  // one, then a following `=` or `:` makes it the associated item's name.
  Cursor begin = cursor;
  QUARN_TRY(NodeId type, parse_type(cursor, tree));
  const TokenPosition* name = associated_name(tree, type);
  if (name == nullptr ||
      !(peek_single_eq(cursor) || peek_single_colon(cursor))) {
    return {};
  }
  // What was read is the associated item's name; only its identifier
  // stays.
  TokenPosition name_position = *name;
  tree.truncate(type);
  NodeId arg = tree.open(begin, NodeKind::AssocTypeArg);
  tree.node(arg).anchor = name_position;
  QUARN_TRY_STATUS(finish_associated(cursor, arg, tree));
  tree.finish(arg, cursor.position());
  return {};
}

// `<...>` at the cursor, its arguments the children of `segment`. A
// closing `>` is any `>` token: `>>` and `>=` arrive as single `>`
// characters joint with the next.
Status parse_angle_arguments(Cursor& cursor, NodeId segment,
                             SyntaxTree& tree) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  tree.node(segment).flags |= kNodeAngleArguments;
  cursor.advance();  // `<`
  while (!cursor.eat_punct('>')) {
    QUARN_TRY_STATUS(parse_generic_argument(cursor, tree));
    if (cursor.eat_punct(',')) continue;
    if (!cursor.peek_punct('>')) return cursor.expected("`,` or `>`");
  }
  return {};
}

// `(A, B) -> C` after a segment of a type path.
[[gnu::noinline]] Status parse_parenthesized_arguments(Cursor& cursor,
                                                       NodeId segment,
                                                       SyntaxTree& tree) {
  tree.node(segment).flags |= kNodeParenArguments;
  Cursor inside = cursor.enter();
  cursor.advance();
  while (!inside.eof()) {
    QUARN_TRY_STATUS(parse_type(inside, tree));
    if (!inside.eat_punct(',') && !inside.eof()) {
      return inside.expected("`,` or `)`");
    }
  }
  if (cursor.eat_op("->")) {
    tree.node(segment).flags |= kNodeHasOutput;
    QUARN_TRY_STATUS(parse_type_no_plus(cursor, tree));
  }
  return {};
}

// `<T as Trait>::rest` at `<`.
[[gnu::noinline]] Result<NodeId> parse_qualified(Cursor& cursor,
                                                PathStyle style,
                                                SyntaxTree& tree) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  NodeId node = tree.open(cursor, NodeKind::QualifiedPath);
  tree.node(node).anchor = cursor.token_position();
  cursor.advance();  // `<`
  QUARN_TRY_STATUS(parse_type(cursor, tree));
  if (cursor.eat_keyword("as")) {
    tree.node(node).flags |= kNodeHasTrait;
    QUARN_TRY_STATUS(parse_path(cursor, PathStyle::Type, tree));
  }
  if (!cursor.eat_punct('>')) return cursor.expected("`>`");
  if (!cursor.eat_op("::")) return cursor.expected("`::`");
  QUARN_TRY_STATUS(parse_path(cursor, style, tree));
  tree.finish(node, cursor.position());
  return node;
}

}  // namespace

bool is_reserved_word(const TokenTree& tree) {
  if (!tree.is_ident() || tree.is_raw()) return false;
  TextView text = tree.text();
  // Every reserved word is 2 to 8 lowercase letters, `Self` aside.
  if (text.size() < 2 || text.size() > 8) return false;
  if ((text[0] < 'a' || text[0] > 'z') && text != "Self") return false;
  for (TextView word : kReservedWords) {
    if (text == word) return true;
  }
  return false;
}

bool is_path_segment_ident(const TokenTree& tree) {
  if (!tree.is_ident()) return false;
  if (!is_reserved_word(tree)) return tree.is_raw() || tree.text() != "_";
  // The reserved words that name a module or type in a path.
  static constexpr TextView kPathKeywords[] = {"self", "super", "crate",
                                               "Self"};
  for (TextView word : kPathKeywords) {
    if (tree.text() == word) return true;
  }
  return false;
}

bool peek_path_start(const Cursor& cursor) {
  if (cursor.peek_op("::") || cursor.peek_punct('<')) return true;
  const TokenTree* first = cursor.peek();
  return first != nullptr && is_path_segment_ident(*first);
}

Status parse_lifetime(Cursor& cursor) {
  if (!cursor.peek_lifetime()) return cursor.expected("lifetime");
  cursor.advance();
  cursor.advance();
  return {};
}

bool peek_const_argument(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return false;
  if (is_lit_token(*tree) || tree->is_group(Delimiter::Brace)) return true;
  if (tree->is_punct('-')) {
    const TokenTree* next = cursor.peek_nth(1);
    return next != nullptr && next->is_literal();
  }
  return false;
}

NodeId parse_const_argument(Cursor& cursor, NodeKind kind, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, kind);
  cursor.eat_punct('-');
  cursor.advance();
  tree.finish(node, cursor.position());
  return node;
}

bool peek_single_colon(const Cursor& cursor) {
  if (!cursor.peek_punct(':')) return false;
  return !cursor.peek_op("::");
}

bool peek_single_eq(const Cursor& cursor) {
  if (!cursor.peek_punct('=')) return false;
  return !cursor.peek_op("==") && !cursor.peek_op("=>");
}

// The segments joined by `::` are the path's children; each segment's
// arguments are its own.
Result<NodeId> parse_path(Cursor& cursor, PathStyle style, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::Path);
  if (cursor.eat_op("::")) tree.node(node).flags |= kNodeLeadingColon;
  tree.node(node).anchor =
      cursor.eof() ? cursor.position() : cursor.token_position();
  while (true) {
    const TokenTree* name = cursor.peek();
    if (name == nullptr || !is_path_segment_ident(*name)) {
      return cursor.expected("identifier");
    }
    NodeId segment = tree.open(cursor, NodeKind::PathSegment);
    tree.node(segment).anchor = cursor.token_position();
    cursor.advance();
    if (style != PathStyle::Mod && cursor.peek_op("::")) {
      const TokenTree* after = cursor.peek_nth(2);
      if (after != nullptr && after->is_punct('<')) {  // turbofish
        cursor.eat_op("::");
        QUARN_TRY_STATUS(parse_angle_arguments(cursor, segment, tree));
      }
    } else if (style == PathStyle::Type && cursor.peek_punct('<')) {
      QUARN_TRY_STATUS(parse_angle_arguments(cursor, segment, tree));
    } else if (style == PathStyle::Type &&
               cursor.peek_group(Delimiter::Parenthesis)) {
      QUARN_TRY_STATUS(parse_parenthesized_arguments(cursor, segment, tree));
    }
    tree.finish(segment, cursor.position());
    if (!cursor.peek_op("::")) break;
    const TokenTree* next = cursor.peek_nth(2);
    if (next == nullptr || !is_path_segment_ident(*next)) break;
    cursor.eat_op("::");
  }
  tree.finish(node, cursor.position());
  return node;
}

Result<NodeId> parse_qualified_path(Cursor& cursor, PathStyle style,
                                    SyntaxTree& tree) {
  if (cursor.peek_punct('<')) return parse_qualified(cursor, style, tree);
  return parse_path(cursor, style, tree);
}

}  // namespace quarn
