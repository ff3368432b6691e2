#include "entry/function_item.h"

#include <utility>

#include "syntax/cursor.h"

namespace quarn::entry {
namespace {

// The number of leading trees of `body` that are `#` `!` `[...]`: the
// only place inner attributes can stand. Found on the raw trees, so that
// no group of the body is opened.
size_t inner_attribute_trees(const TokenStream& body) {
  size_t count = 0;
  while (count + 2 < body.size() && body[count].is_punct('#') &&
         body[count + 1].is_punct('!') &&
         body[count + 2].is_group(Delimiter::Bracket)) {
    count += 3;
  }
  return count;
}

}  // namespace

std::vector<Statement> split_statements(const TokenStream& body,
                                        size_t first_tree) {
  std::vector<Statement> statements;
  if (first_tree >= body.size()) return statements;
  const TokenTree* trees = &body[0];
  size_t count = 0;
  for (size_t i = first_tree; i < body.size(); ++i) {
    if (trees[i].is_punct(';')) ++count;
  }
  statements.reserve(count + 1);
  size_t start = first_tree;
  for (size_t i = first_tree; i < body.size(); ++i) {
    if (trees[i].is_punct(';')) {
      statements.emplace_back(trees + start, trees + i + 1);
      start = i + 1;
    }
  }
  if (start < body.size()) {
    statements.emplace_back(trees + start, trees + body.size());
  }
  return statements;
}

Result<ItemFn> ItemFn::parse(const TokenStream& item) {
  ItemFn function;
  function.syntax = std::make_unique<SignatureSyntax>(item);
  Cursor cursor = function.syntax->buffer.begin();
  QUARN_TRY_STATUS(parse_outer_attributes(cursor, function.syntax->tree));
  function.visibility = parse_visibility(cursor, function.syntax->tree);
  QUARN_TRY(function.signature,
            parse_signature(cursor, function.syntax->tree));

  const TokenTree* body = cursor.peek();
  if (body == nullptr) return cursor.expected("curly braces");
  if (!body->is_group(Delimiter::Brace)) {
    return cursor.error("expected curly braces");
  }
  cursor.advance();
  if (!cursor.eof()) return cursor.error("unexpected token");

  const Group& braces = body->group();
  function.body_braces = {braces.span_open(), braces.span_close(),
                          braces.span()};
  function.body_group = body->group_ptr();
  // Only the shape of the body's top level is looked at: where inner
  // attributes stand and where the top-level `;` are.
  const TokenStream& contents = braces.stream_shape();
  size_t attribute_trees = inner_attribute_trees(contents);
  if (attribute_trees > 0) {
    TokenStream leading;
    for (size_t i = 0; i < attribute_trees; ++i) leading.push(contents[i]);
    function.inner = std::make_unique<InnerAttributeSyntax>(
        std::move(leading), braces.span_close());
    Cursor attributes = function.inner->buffer.begin();
    QUARN_TRY_STATUS(parse_inner_attributes(attributes, function.inner->tree));
    if (!attributes.eof()) return attributes.error("expected `#`");
  }
  function.statements = split_statements(contents, attribute_trees);
  return function;
}

Body ItemFn::body() const {
  return Body{body_braces, &statements,
              inner == nullptr ? body_group : nullptr};
}

void print(const Body& body, TokenStream& out) {
  if (body.group_as_read != nullptr) {
    // The host's own group, its braces moved to the whole group's span.
    TokenTree group = TokenTree::group(body.group_as_read);
    group.set_span(body.braces.whole);
    out.push(std::move(group));
    return;
  }
  size_t trees = 0;
  for (const Statement& statement : *body.statements) trees += statement.size();
  TokenStream inner;
  inner.reserve(trees);
  for (const Statement& statement : *body.statements) {
    for (const TokenTree& tree : statement) inner.push(tree);
  }
  out.push(TokenTree::group(Delimiter::Brace, std::move(inner),
                            body.braces.whole));
}

TokenStream ItemFn::into_tokens(TokenStream prefix, TokenStream body_setup,
                                TokenStream runtime_block) && {
  TokenStream out = std::move(prefix);
  for (NodeId attribute : outer_attributes()) {
    print(syntax->tree, attribute, out);
  }
  for (NodeId attribute : inner_attributes()) {
    print_as_outer(as<Attribute>(inner->tree, attribute), out);
  }
  print(syntax->tree, visibility, out);
  print(signature, out);
  body_setup.append(std::move(runtime_block));
  out.push(TokenTree::group(Delimiter::Brace, std::move(body_setup),
                            body_braces.whole));
  return out;
}

}  // namespace quarn::entry
