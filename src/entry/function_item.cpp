#include "entry/function_item.h"

#include "base/utility.h"
#include "syntax/cursor.h"

namespace quarn::entry {
namespace {

// Statements end at top-level `;`.
constexpr char kStatementEnd = ';';

// The trees of `trees` from `begin` up to `end`.
TokenStream trees_between(const TokenStream& trees, size_t begin, size_t end) {
  TokenStream out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) out.push(trees[i]);
  return out;
}

}  // namespace

ItemFn::ItemFn() = default;

ItemFn::~ItemFn() {
  delete syntax_;
  delete inner_;
}

ItemFn::ItemFn(ItemFn&& other) noexcept
    : syntax_(quarn::exchange(other.syntax_, nullptr)),
      inner_(quarn::exchange(other.inner_, nullptr)),
      visibility_(other.visibility_),
      signature_(other.signature_),
      body_(other.body_),
      last_statement_(other.last_statement_) {}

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
  // Of the body, only its outline is looked at, unless it begins with
  // inner attributes: then its top level is read (as its shape: no
  // identifier or literal spelled out) for the attributes to be parsed and
  // lifted out, and its other trees go back in a new group, whose outline
  // is then the one that counts.
  GroupOutline outline = braces.outline(kStatementEnd);
  // `#` `!` `[...]` first: an inner attribute, which can stand only there.
  if (outline.lead_count == GroupOutline::kLead &&
      outline.lead[0].is_punct('#') && outline.lead[1].is_punct('!') &&
      outline.lead[2].is_group(Delimiter::Bracket)) {
    const TokenStream& contents = braces.stream_shape();
    // The leading trees that are `#` `!` `[...]`, found on the raw trees,
    // so that no group of the body is opened.
    size_t attribute_trees = 0;
    while (attribute_trees + 2 < contents.size() &&
           contents[attribute_trees].is_punct('#') &&
           contents[attribute_trees + 1].is_punct('!') &&
           contents[attribute_trees + 2].is_group(Delimiter::Bracket)) {
      attribute_trees += 3;
    }
    function.inner_ = new InnerAttributeSyntax(
        trees_between(contents, 0, attribute_trees), braces.span_close());
    Cursor attributes = function.inner_->buffer.begin();
    QUARN_TRY_STATUS(parse_inner_attributes(attributes, function.inner_->tree));
    if (!attributes.eof()) return attributes.error("expected `#`");
    function.inner_->rest =
        trees_between(contents, attribute_trees, contents.size());
    outline = outline_of(function.inner_->rest, kStatementEnd);
  }
  // The last statement begins at the last tree right after a `;`, or at
  // the first tree when no tree follows one, and ends at the last tree.
  // Trees are taken whole: nothing inside a group (an invisible one
  // included) counts.
  if (outline.tree_count != 0) {
    const TreeSketch& first =
        outline.has_after_mark() ? outline.after_mark : outline.lead[0];
    function.last_statement_ = StatementBounds{first.span, outline.last.span};
  }
  return function;
}

void ItemFn::print_body(TokenStream& out) const {
  const TokenTree& braces = body().braces();
  const Span whole = braces.group().span();
  TokenTree group =
      inner_ == nullptr
          ? TokenTree::group(&braces.group())
          : TokenTree::group(Delimiter::Brace, inner_->rest, whole);
  // The host's own group, its braces moved to the whole group's span.
  if (inner_ == nullptr) group.set_span(whole);
  out.push(group);
}

void ItemFn::print_without_body(TokenStream& out) const {
  for (NodeId attribute : outer_attributes()) {
    print(syntax_->tree, attribute, out);
  }
  for (NodeId attribute : inner_attributes()) {
    print_as_outer(as<Attribute>(inner_->tree, attribute), out);
  }
  print(syntax_->tree, visibility_, out);
  signature().print_without_async(out);
}

}  // namespace quarn::entry
