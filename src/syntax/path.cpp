#include "syntax/path.h"

#include "base/text_view.h"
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

bool peek_segment(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  return tree != nullptr && is_path_segment_ident(*tree);
}

// A constant written directly as a generic argument: a literal, a negated
// literal, a block or a boolean.
bool peek_const_argument(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return false;
  if (tree->is_literal() || tree->is_group(Delimiter::Brace)) return true;
  if (tree->is_keyword("true") || tree->is_keyword("false")) return true;
  if (tree->is_punct('-')) {
    const TokenTree* next = cursor.peek_nth(1);
    return next != nullptr && next->is_literal();
  }
  return false;
}

Status parse_const_argument(Cursor& cursor) {
  if (!peek_const_argument(cursor)) return cursor.expected("constant");
  if (cursor.peek_punct('-')) cursor.advance();
  cursor.advance();
  return {};
}

// A ConstExpr node over what parse_const_argument reads.
Status parse_const_expr(Cursor& cursor, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::ConstExpr);
  QUARN_TRY_STATUS(parse_const_argument(cursor));
  tree.finish(node, cursor.position());
  return {};
}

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
    QUARN_TRY_STATUS(parse_const_expr(cursor, tree));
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
  NodeId path_id{type.index + 1};
  Path path = as<Path>(tree, path_id);
  if (!path || path.leading_colon() || path.segments().count() != 1) {
    return nullptr;
  }
  const SyntaxNode& segment = tree[NodeId{path_id.index + 1}];
  if ((segment.flags & kNodeParenArguments) != 0) return nullptr;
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
    NodeId node = tree.open(cursor, NodeKind::ConstArg);
    QUARN_TRY_STATUS(parse_const_argument(cursor));
    tree.finish(node, cursor.position());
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

Status parse_path_arguments(Cursor& cursor, PathStyle style, NodeId segment,
                            SyntaxTree& tree) {
  bool turbofish = false;
  if (style != PathStyle::Mod && cursor.peek_op("::")) {
    const TokenTree* after = cursor.peek_nth(2);
    turbofish = after != nullptr && after->is_punct('<');
  }
  if (turbofish) {
    cursor.eat_op("::");
    return parse_angle_arguments(cursor, segment, tree);
  }
  if (style == PathStyle::Type && cursor.peek_punct('<')) {
    return parse_angle_arguments(cursor, segment, tree);
  }
  if (style == PathStyle::Type && cursor.peek_group(Delimiter::Parenthesis)) {
    return parse_parenthesized_arguments(cursor, segment, tree);
  }
  return {};
}

// Segments joined by `::`, appended to `tree` as children of a path.
Status parse_segments(Cursor& cursor, PathStyle style, SyntaxTree& tree) {
  while (true) {
    if (!peek_segment(cursor)) return cursor.expected("identifier");
    NodeId segment = tree.open(cursor, NodeKind::PathSegment);
    tree.node(segment).anchor = cursor.token_position();
    cursor.advance();
    QUARN_TRY_STATUS(parse_path_arguments(cursor, style, segment, tree));
    tree.finish(segment, cursor.position());
    if (!cursor.peek_op("::")) return {};
    const TokenTree* next = cursor.peek_nth(2);
    if (next == nullptr || !is_path_segment_ident(*next)) return {};
    cursor.eat_op("::");
  }
}

Status parse_path_impl(Cursor& cursor, PathStyle style, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::Path);
  if (cursor.eat_op("::")) tree.node(node).flags |= kNodeLeadingColon;
  tree.node(node).anchor =
      cursor.eof() ? cursor.position() : cursor.token_position();
  QUARN_TRY_STATUS(parse_segments(cursor, style, tree));
  tree.finish(node, cursor.position());
  return {};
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
  return tree.is_keyword("self") || tree.is_keyword("super") ||
         tree.is_keyword("crate") || tree.is_keyword("Self");
}

bool peek_path_start(const Cursor& cursor) {
  return cursor.peek_op("::") || cursor.peek_punct('<') ||
         peek_segment(cursor);
}

Status parse_lifetime(Cursor& cursor) {
  if (!cursor.peek_lifetime()) return cursor.expected("lifetime");
  cursor.advance();
  cursor.advance();
  return {};
}

bool peek_single_colon(const Cursor& cursor) {
  if (!cursor.peek_punct(':')) return false;
  return !cursor.peek_op("::");
}

bool peek_single_eq(const Cursor& cursor) {
  if (!cursor.peek_punct('=')) return false;
  return !cursor.peek_op("==") && !cursor.peek_op("=>");
}

bool Path::is_ident() const {
  if (leading_colon()) return false;
  NodeChildren all = segments();
  if (all.count() != 1) return false;
  return as<PathSegment>(*tree_, all[0]).arguments() ==
         PathArgumentsKind::None;
}

Result<NodeId> parse_path(Cursor& cursor, PathStyle style, SyntaxTree& tree) {
  NodeId root = tree.next_id();
  QUARN_TRY_STATUS(parse_path_impl(cursor, style, tree));
  return root;
}

namespace {

// `<T as Trait>::rest` at `<`.
[[gnu::noinline]] Status parse_qualified(Cursor& cursor, PathStyle style,
                                        SyntaxTree& tree) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  NodeId node = tree.open(cursor, NodeKind::QualifiedPath);
  tree.node(node).anchor = cursor.token_position();
  cursor.advance();  // `<`
  QUARN_TRY_STATUS(parse_type(cursor, tree));
  if (cursor.eat_keyword("as")) {
    tree.node(node).flags |= kNodeHasTrait;
    QUARN_TRY_STATUS(parse_path_impl(cursor, PathStyle::Type, tree));
  }
  if (!cursor.eat_punct('>')) return cursor.expected("`>`");
  if (!cursor.eat_op("::")) return cursor.expected("`::`");
  QUARN_TRY_STATUS(parse_path_impl(cursor, style, tree));
  tree.finish(node, cursor.position());
  return {};
}

}  // namespace

Result<NodeId> parse_qualified_path(Cursor& cursor, PathStyle style,
                                    SyntaxTree& tree) {
  NodeId root = tree.next_id();
  if (cursor.peek_punct('<')) {
    QUARN_TRY_STATUS(parse_qualified(cursor, style, tree));
  } else {
    QUARN_TRY_STATUS(parse_path_impl(cursor, style, tree));
  }
  return root;
}

Path QualifiedPath::trait_path() const {
  if (!has(kNodeHasTrait)) return Path();
  return as<Path>(*tree_, next(self_type()));
}

Path QualifiedPath::rest() const { return as<Path>(*tree_, last_child()); }

PathArgumentsKind PathSegment::arguments() const {
  if (has(kNodeAngleArguments)) return PathArgumentsKind::AngleBracketed;
  if (has(kNodeParenArguments)) return PathArgumentsKind::Parenthesized;
  return PathArgumentsKind::None;
}

NodeChildren PathSegment::inputs() const {
  NodeId end{id_.index + node().size};
  if (has(kNodeHasOutput)) end = last_child();
  return NodeChildren(*tree_, first_child(), end);
}

Optional<NodeId> PathSegment::output() const {
  return last_child_if(kNodeHasOutput);
}

TokenStream PathSegment::arguments_tokens() const {
  Cursor after_name = at_anchor();
  after_name.advance();
  return between(after_name.position(), node().end);
}

}  // namespace quarn
