#include "syntax/attr.h"

namespace quarn {
namespace {

bool at_attribute(const Cursor& cursor, AttrStyle style) {
  if (!cursor.peek_punct('#')) return false;
  if (style == AttrStyle::Outer) {
    const TokenTree* next = cursor.peek_nth(1);
    return next != nullptr && next->is_group(Delimiter::Bracket);
  }
  const TokenTree* bang = cursor.peek_nth(1);
  const TokenTree* next = cursor.peek_nth(2);
  return bang != nullptr && bang->is_punct('!') && next != nullptr &&
         next->is_group(Delimiter::Bracket);
}

// The contents of an attribute start with a path: an identifier, a
// `::`-led path, or `unsafe(...)` around one.
Status check_contents(const Cursor& brackets) {
  Cursor inside = brackets.enter();
  if (inside.peek_keyword("unsafe")) {
    const TokenTree* next = inside.peek_nth(1);
    if (next != nullptr && next->is_group(Delimiter::Parenthesis)) {
      inside.advance();
      inside = inside.enter();
    }
  }
  if (inside.peek_ident() || inside.peek_op("::")) return {};
  return inside.expected("attribute path");
}

// Steps over one attribute at `cursor` (at_attribute said there is one);
// `brackets` is where its group stood.
Status step_over(Cursor& cursor, AttrStyle style, TokenPosition& brackets) {
  cursor.advance();
  if (style == AttrStyle::Inner) cursor.advance();
  QUARN_TRY_STATUS(check_contents(cursor));
  brackets = cursor.token_position();
  cursor.advance();
  return {};
}

Status parse_attributes(Cursor& cursor, AttrStyle style, SyntaxTree& tree) {
  while (at_attribute(cursor, style)) {
    NodeId attribute = tree.open(cursor, NodeKind::Attribute);
    TokenPosition brackets;
    QUARN_TRY_STATUS(step_over(cursor, style, brackets));
    SyntaxNode& node = tree.node(attribute);
    node.anchor = brackets;
    if (style == AttrStyle::Inner) node.flags = kNodeInner;
    tree.finish(attribute, cursor.position());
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
  return parse_attributes(cursor, AttrStyle::Outer, tree);
}

Status parse_inner_attributes(Cursor& cursor, SyntaxTree& tree) {
  return parse_attributes(cursor, AttrStyle::Inner, tree);
}

Status skip_outer_attributes(Cursor& cursor) {
  while (at_attribute(cursor, AttrStyle::Outer)) {
    TokenPosition brackets;
    QUARN_TRY_STATUS(step_over(cursor, AttrStyle::Outer, brackets));
  }
  return {};
}

void print_as_outer(Attribute attribute, TokenStream& out) {
  // The `#` of an inner attribute is joint to its `!`; with the `!` gone it
  // stands alone before the brackets, as in an attribute written outer.
  out.push(TokenTree::punct('#', Spacing::Alone, attribute.pound().span()));
  out.push(attribute.brackets());
}

}  // namespace quarn
