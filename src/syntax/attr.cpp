#include "syntax/attr.h"

#include <utility>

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

Status parse_attributes(Cursor& cursor, AttrStyle style,
                        std::vector<Attribute>& attributes) {
  while (at_attribute(cursor, style)) {
    Attribute attribute;
    attribute.style = style;
    attribute.pound = *cursor.advance();
    if (style == AttrStyle::Inner) attribute.bang = *cursor.advance();
    QUARN_TRY_STATUS(check_contents(cursor));
    attribute.brackets = *cursor.advance();
    attributes.push_back(std::move(attribute));
  }
  return {};
}

}  // namespace

bool Attribute::path_is(std::string_view name) const {
  const TokenStream& inside = brackets.group().stream();
  // Look through invisible groups the way the cursor does.
  TokenBuffer buffer(inside);
  Cursor cursor = buffer.begin();
  const TokenTree* first = cursor.advance();
  if (first == nullptr || !first->is_keyword(name)) return false;
  if (cursor.peek_op("::")) return false;
  return !cursor.peek_punct('<');
}

Status parse_outer_attributes(Cursor& cursor,
                              std::vector<Attribute>& attributes) {
  return parse_attributes(cursor, AttrStyle::Outer, attributes);
}

std::vector<Attribute> reread_outer_attributes(Cursor& cursor) {
  std::vector<Attribute> attributes;
  (void)parse_outer_attributes(cursor, attributes);
  return attributes;
}

Status parse_inner_attributes(Cursor& cursor,
                              std::vector<Attribute>& attributes) {
  return parse_attributes(cursor, AttrStyle::Inner, attributes);
}

void print(const Attribute& attribute, TokenStream& out) {
  out.push(attribute.pound);
  if (attribute.style == AttrStyle::Inner && attribute.bang) {
    out.push(*attribute.bang);
  }
  out.push(attribute.brackets);
}

void print_as_outer(const Attribute& attribute, TokenStream& out) {
  // The `#` of an inner attribute is joint to its `!`; with the `!` gone it
  // stands alone before the brackets, as in an attribute written outer.
  out.push(TokenTree::punct('#', Spacing::Alone, attribute.pound.span()));
  out.push(attribute.brackets);
}

}  // namespace quarn
