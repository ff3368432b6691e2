#include "syntax/attr.h"

namespace quarn {
namespace {

// Each attribute becomes a node of `tree`; with no tree they are only
// checked and stepped over.
Status parse_attributes(Cursor& cursor, AttrStyle style, SyntaxTree* tree) {
  // `#[` or, for an inner attribute, `#![`.
  while (cursor.peek_punct('#')) {
    Cursor at_brackets = cursor;
    at_brackets.advance();
    if (style == AttrStyle::Inner && !at_brackets.eat_punct('!')) break;
    if (!at_brackets.peek_group(Delimiter::Bracket)) break;
    TokenPosition begin = cursor.position();
    cursor = at_brackets;
    // The contents start with a path: an identifier, a `::`-led path, or
    // `unsafe(...)` around one.
    Cursor inside = cursor.enter();
    if (inside.peek_keyword("unsafe")) {
      const TokenTree* next = inside.peek_nth(1);
      if (next != nullptr && next->is_group(Delimiter::Parenthesis)) {
        inside.advance();
        inside = inside.enter();
      }
    }
    if (!inside.peek_ident() && !inside.peek_op("::")) {
      return inside.expected("attribute path");
    }
    TokenPosition brackets = cursor.token_position();
    cursor.advance();
    if (tree != nullptr) {
      NodeId attribute =
          tree->open(cursor.buffer(), NodeKind::Attribute, begin);
      SyntaxNode& node = tree->node(attribute);
      node.anchor = brackets;
      if (style == AttrStyle::Inner) node.flags = kNodeInner;
      tree->finish(attribute, cursor.position());
    }
  }
  return {};
}

}  // namespace

const TokenTree& Attribute::pound() const {
  return *tree_->at(node().begin).peek();
}

bool Attribute::path_is(TextView name) const {
  const TokenStream& inside = brackets().group().stream();
  // Look through invisible groups the way the cursor does.
  TokenBuffer buffer(inside);
  Cursor cursor = buffer.begin();
  const TokenTree* first = cursor.advance();
  if (first == nullptr || !first->is_keyword(name)) return false;
  if (cursor.peek_op("::")) return false;
  return !cursor.peek_punct('<');
}

Status parse_outer_attributes(Cursor& cursor, SyntaxTree& tree) {
  return parse_attributes(cursor, AttrStyle::Outer, &tree);
}

Status parse_inner_attributes(Cursor& cursor, SyntaxTree& tree) {
  return parse_attributes(cursor, AttrStyle::Inner, &tree);
}

Status skip_outer_attributes(Cursor& cursor) {
  return parse_attributes(cursor, AttrStyle::Outer, nullptr);
}

void print_as_outer(Attribute attribute, TokenStream& out) {
  // The `#` of an inner attribute is joint to its `!`; with the `!` gone it
  // stands alone before the brackets, as in an attribute written outer.
  out.push(TokenTree::punct('#', Spacing::Alone, attribute.pound().span()));
  out.push(attribute.brackets());
}

}  // namespace quarn
