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

Array<Statement> split_statements(const TokenStream& body, size_t first_tree) {
  Array<Statement> statements;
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
      statements.push_back(Statement(trees + start, trees + i + 1));
      start = i + 1;
    }
  }
  if (start < body.size()) {
    statements.push_back(Statement(trees + start, trees + body.size()));
  }
  return statements;
}

Result<ItemFn> ItemFn::parse(const TokenStream& item) {
  ItemFn function;
  function.syntax_ = new ItemSyntax(item);
  SyntaxTree& tree = function.syntax_->tree;
  Cursor cursor = function.syntax_->buffer.begin();
  QUARN_TRY_STATUS(parse_outer_attributes(cursor, tree));
  function.visibility_ = parse_visibility(cursor, tree);
  QUARN_TRY(function.signature_, parse_signature(cursor, tree));

  const TokenTree* body = cursor.peek();
  if (body == nullptr) return cursor.expected("curly braces");
  if (!body->is_group(Delimiter::Brace)) {
    return cursor.error("expected curly braces");
  }
  function.body_ = tree.open(cursor, NodeKind::FnBody);
  tree.node(function.body_).anchor = cursor.token_position();
  cursor.advance();
  tree.finish(function.body_, cursor.position());
  if (!cursor.eof()) return cursor.error("unexpected token");

  const Group& braces = body->group();
  // Only the shape of the body's top level is looked at: where inner
  // attributes stand and where the top-level `;` are.
  const TokenStream& contents = braces.stream_shape();
  size_t attribute_trees = inner_attribute_trees(contents);
  if (attribute_trees > 0) {
    TokenStream leading;
    for (size_t i = 0; i < attribute_trees; ++i) leading.push(contents[i]);
    function.inner_ =
        new InnerAttributeSyntax(std::move(leading), braces.span_close());
    Cursor attributes = function.inner_->buffer.begin();
    QUARN_TRY_STATUS(parse_inner_attributes(attributes, function.inner_->tree));
    if (!attributes.eof()) return attributes.error("expected `#`");
  }
  function.statements_ = split_statements(contents, attribute_trees);
  return function;
}

void ItemFn::print_body(TokenStream& out) const {
  const TokenTree& braces = body().braces();
  Span whole = braces.group().span();
  if (inner_ == nullptr) {
    // The host's own group, its braces moved to the whole group's span.
    TokenTree group = TokenTree::group(&braces.group());
    group.set_span(whole);
    out.push(std::move(group));
    return;
  }
  size_t trees = 0;
  for (const Statement& statement : statements_) trees += statement.size();
  TokenStream inner;
  inner.reserve(trees);
  for (const Statement& statement : statements_) {
    for (const TokenTree& tree : statement) inner.push(tree);
  }
  out.push(TokenTree::group(Delimiter::Brace, std::move(inner), whole));
}

TokenStream ItemFn::into_tokens(TokenStream prefix, TokenStream body_setup,
                                TokenStream runtime_block) && {
  TokenStream out = std::move(prefix);
  for (NodeId attribute : outer_attributes()) {
    print(syntax_->tree, attribute, out);
  }
  for (NodeId attribute : inner_attributes()) {
    print_as_outer(as<Attribute>(inner_->tree, attribute), out);
  }
  print(syntax_->tree, visibility_, out);
  signature().print_without_async(out);
  body_setup.append(std::move(runtime_block));
  out.push(TokenTree::group(Delimiter::Brace, std::move(body_setup),
                            body().braces().group().span()));
  return out;
}

}  // namespace quarn::entry
