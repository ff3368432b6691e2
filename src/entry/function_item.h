#ifndef QUARN_ENTRY_FUNCTION_ITEM_H_
#define QUARN_ENTRY_FUNCTION_ITEM_H_

#include "base/array.h"
#include "errors/result.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/signature.h"
#include "syntax/tree.h"
#include "syntax/visibility.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn::entry {

// One statement of a body: a run of top-level trees of the body's group,
// viewed in place. The ItemFn keeps the group, which never changes once
// read, so the view stays valid as long as the ItemFn (or a copy) lives.
class Statement {
 public:
  Statement(const TokenTree* first, const TokenTree* end)
      : first_(first), end_(end) {}

  [[nodiscard]] const TokenTree* begin() const { return first_; }
  [[nodiscard]] const TokenTree* end() const { return end_; }
  [[nodiscard]] size_t size() const { return static_cast<size_t>(end_ - first_); }
  // A statement is never empty.
  [[nodiscard]] const TokenTree& front() const { return *first_; }
  [[nodiscard]] const TokenTree& back() const { return *(end_ - 1); }

 private:
  const TokenTree* first_;
  const TokenTree* end_;
};

// What the item's nodes point into: a copy of the item's top level (its
// groups shared, by handle), the buffer laid over it and the tree read
// from it. On the heap, so that moving the ItemFn (the driver parses it,
// checks it, then hands it on to be consumed) leaves the tree's and the
// buffer's addresses, which the views and the buffer keep, where they are.
struct ItemSyntax {
  explicit ItemSyntax(const TokenStream& item_as_received)
      : item(item_as_received), buffer(item) {}
  TokenStream item;
  TokenBuffer buffer;
  SyntaxTree tree;
};

// The body's leading inner attributes, copied out of its group so that the
// rest of the body is never laid out, with the buffer and the Attribute
// nodes read from them. On the heap for the reason above, and only when
// the body has any.
struct InnerAttributeSyntax {
  InnerAttributeSyntax(TokenStream leading_trees, Span end)
      : trees(std::move(leading_trees)), buffer(trees, end) {}
  TokenStream trees;
  TokenBuffer buffer;
  SyntaxTree tree;
};

// The function an entry attribute is attached to. Attributes, visibility
// and signature are read as Rust syntax, nodes of one tree in source
// order (Attribute..., Visibility, Signature, FnBody); the body only as
// token runs, each ended by a `;` at the top level of the body.
class ItemFn {
 public:
  // Defined with the grammar (function_item_members.cpp): the files that
  // only hold an item then do not each compile its moves and destructors.
  ItemFn();
  ~ItemFn();
  ItemFn(ItemFn&& other) noexcept;
  ItemFn& operator=(ItemFn&& other) noexcept;
  ItemFn(const ItemFn&) = delete;
  ItemFn& operator=(const ItemFn&) = delete;

  // Reads the whole item; any token left after the body is an error.
  static Result<ItemFn> parse(const TokenStream& item);

  [[nodiscard]] const SyntaxTree& tree() const { return syntax_->tree; }
  // Attribute nodes in source order: the outer ones in tree(), the body's
  // inner ones in inner_attribute_tree().
  [[nodiscard]] NodeChildren outer_attributes() const {
    return {syntax_->tree, NodeId{0}, visibility_};
  }
  [[nodiscard]] NodeChildren inner_attributes() const {
    if (inner_ == nullptr) return {syntax_->tree, visibility_, visibility_};
    return {inner_->tree, NodeId{0}, inner_->tree.next_id()};
  }
  [[nodiscard]] const SyntaxTree& inner_attribute_tree() const {
    return inner_ == nullptr ? syntax_->tree : inner_->tree;
  }
  [[nodiscard]] Visibility visibility() const {
    return as<Visibility>(syntax_->tree, visibility_);
  }
  [[nodiscard]] Signature signature() const {
    return as<Signature>(syntax_->tree, signature_);
  }
  [[nodiscard]] FnBody body() const {
    return as<FnBody>(syntax_->tree, body_);
  }
  // Views into the body group's trees.
  [[nodiscard]] const Array<Statement>& statements() const {
    return statements_;
  }

  // Appends the body as one brace group holding the statements as read:
  // the body's own group when it holds nothing else, so that the host gets
  // its own group back instead of every tree of the body rebuilt; otherwise
  // (inner attributes were lifted out of it) a new group at the body's
  // whole-group span.
  void print_body(TokenStream& out) const;

  // The function again: `prefix`, the outer attributes, the inner ones in
  // outer form, visibility, signature without `async`, and a body holding
  // `body_setup` then `runtime_block`. The statements are not printed:
  // callers carry them into `body_setup` by print_body().
  [[nodiscard]] TokenStream into_tokens(TokenStream prefix,
                                        TokenStream body_setup,
                                        TokenStream runtime_block) &&;

 private:
  // Owned, each in a block of its own, so that its buffer's references
  // into its trees stay put when the item moves.
  ItemSyntax* syntax_ = nullptr;
  InnerAttributeSyntax* inner_ = nullptr;  // null when none
  // The outer attributes are the nodes of the tree before it.
  NodeId visibility_;
  NodeId signature_;
  NodeId body_;
  Array<Statement> statements_;
};

// Splits the trees of a body from `first_tree` on at top-level `;`, each
// `;` closing its statement. Trees are taken whole: nothing inside a group
// (an invisible one included) is looked at. The statements are views into
// `body`, which must outlive them unchanged.
Array<Statement> split_statements(const TokenStream& body, size_t first_tree);

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_FUNCTION_ITEM_H_
