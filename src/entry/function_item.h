#ifndef QUARN_ENTRY_FUNCTION_ITEM_H_
#define QUARN_ENTRY_FUNCTION_ITEM_H_

#include "base/optional.h"
#include "base/utility.h"
#include "errors/result.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/signature.h"
#include "syntax/tree.h"
#include "syntax/visibility.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn::entry {

// Where a body's last statement stands: the spans of its first and last
// top-level tree. Statements are runs of the body's top-level trees, each
// ended by a top-level `;`; trees after the last `;` make the last one.
struct StatementBounds {
  Span first;
  Span last;
};

// What the item's nodes point into: a copy of the item's top level (its
// groups shared, by handle), the buffer laid over it and the tree read
// from it. On the heap, so that moving the ItemFn (the parse hands it back
// in a Result) leaves the tree's and the buffer's addresses, which the
// views and the buffer keep, where they are.
struct ItemSyntax {
  explicit ItemSyntax(const TokenStream& item_as_received)
      : item(item_as_received), buffer(item) {}
  TokenStream item;
  TokenBuffer buffer;
  SyntaxTree tree;
};

// The body's leading inner attributes, copied out of its group, with the
// buffer and the Attribute nodes read from them, and the body's other
// top-level trees, which go back in a new group. On the heap for the
// reason above, and only when the body has any.
struct InnerAttributeSyntax {
  InnerAttributeSyntax(TokenStream leading_trees, Span end)
      : trees(quarn::move(leading_trees)), buffer(trees, end) {}
  TokenStream trees;
  TokenBuffer buffer;
  SyntaxTree tree;
  TokenStream rest;
};

// The function an entry attribute is attached to. Attributes, visibility
// and signature are read as Rust syntax, nodes of one tree in source
// order (Attribute..., Visibility, Signature, FnBody); of the body, only
// whether it begins with inner attributes and where its last statement
// stands, from its outline: the body's trees are not laid out unless
// inner attributes are lifted out of it.
class ItemFn {
 public:
  // Defined with the grammar (function_item_members.cpp): the files that
  // only hold an item then do not each compile its move and destructor.
  // An item is moved only out of its parse, never assigned.
  ItemFn();
  ~ItemFn();
  ItemFn(ItemFn&& other) noexcept;
  ItemFn& operator=(ItemFn&& other) = delete;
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
  // None for a body without statements.
  [[nodiscard]] Optional<StatementBounds> last_statement() const {
    return last_statement_;
  }

  // Appends the body as one brace group holding the statements as read:
  // the body's own group when it holds nothing else, so that the host gets
  // its own group back instead of every tree of the body rebuilt; otherwise
  // (inner attributes were lifted out of it) a new group at the body's
  // whole-group span.
  void print_body(TokenStream& out) const;

  // Appends the function up to its body, for a new body to follow: the
  // outer attributes, the inner ones in outer form, visibility, and the
  // signature without `async`.
  void print_without_body(TokenStream& out) const;

 private:
  // Owned, each in a block of its own, so that its buffer's references
  // into its trees stay put when the item moves.
  ItemSyntax* syntax_ = nullptr;
  InnerAttributeSyntax* inner_ = nullptr;  // null when none
  // The outer attributes are the nodes of the tree before it.
  NodeId visibility_;
  NodeId signature_;
  NodeId body_;
  Optional<StatementBounds> last_statement_;
};

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_FUNCTION_ITEM_H_
