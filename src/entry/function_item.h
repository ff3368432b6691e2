#ifndef QUARN_ENTRY_FUNCTION_ITEM_H_
#define QUARN_ENTRY_FUNCTION_ITEM_H_

#include <memory>
#include <vector>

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

struct BodyBraces {
  Span open;
  Span close;
  Span whole;
};

// A view of a function's body: its braces and its statements, borrowed
// from the ItemFn, which must outlive it and not be consumed meanwhile.
struct Body {
  BodyBraces braces;
  const std::vector<Statement>* statements;
  // The body's group as read when it holds exactly the statements (no
  // inner attributes were lifted out of it); null otherwise.
  std::shared_ptr<const Group> group_as_read;
};

// Appends the body as one brace group holding the statements as read: the
// group as read itself when it holds nothing else, so that the host gets
// its own group back instead of every tree of the body rebuilt; otherwise
// a new group at the body's whole-group span.
void print(const Body& body, TokenStream& out);

// What the signature's nodes point into: a copy of the item's top level
// (its groups shared, by handle), the buffer laid over it and the tree
// read from it. On the heap, so that moving the ItemFn (the driver parses
// it, checks it, then hands it on to be consumed) leaves the tree's and
// the buffer's addresses, which the Signature and the buffer keep, where
// they are.
struct SignatureSyntax {
  explicit SignatureSyntax(const TokenStream& item_as_received)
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
// and signature are read as Rust syntax; the body only as token runs, each
// ended by a `;` at the top level of the body.
class ItemFn {
 public:
  // Defined with the grammar (function_item_members.cpp): the files that
  // only hold an item then do not each compile the moves and
  // destructors of its attributes and signature.
  ItemFn();
  ~ItemFn();
  ItemFn(ItemFn&& other) noexcept;
  ItemFn& operator=(ItemFn&& other) noexcept;

  // Reads the whole item; any token left after the body is an error.
  static Result<ItemFn> parse(const TokenStream& item);

  // Declared before the signature, which points into it, and so destroyed
  // after it.
  std::unique_ptr<SignatureSyntax> syntax;
  // The outer attributes are the nodes of syntax->tree before it.
  NodeId visibility;  // Visibility, in syntax->tree
  Signature signature;
  BodyBraces body_braces;
  std::shared_ptr<const Group> body_group;
  std::unique_ptr<InnerAttributeSyntax> inner;  // null when none
  // Views into body_group's trees.
  std::vector<Statement> statements;

  // Attribute nodes in source order: the outer ones in syntax->tree, the
  // body's inner ones in inner->tree.
  [[nodiscard]] NodeChildren outer_attributes() const {
    return {syntax->tree, NodeId{0}, visibility};
  }
  [[nodiscard]] NodeChildren inner_attributes() const {
    if (inner == nullptr) return {syntax->tree, visibility, visibility};
    return {inner->tree, NodeId{0}, inner->tree.next_id()};
  }
  // The tree an attribute of inner_attributes() is a node of.
  [[nodiscard]] const SyntaxTree& inner_attribute_tree() const {
    return inner == nullptr ? syntax->tree : inner->tree;
  }
  [[nodiscard]] Body body() const;

  // The function again: `prefix`, the outer attributes, the inner ones in
  // outer form, visibility, signature, and a body holding `body_setup`
  // then `runtime_block`. The statements are not printed: callers carry
  // them into `body_setup` by printing `body()`.
  [[nodiscard]] TokenStream into_tokens(TokenStream prefix,
                                        TokenStream body_setup,
                                        TokenStream runtime_block) &&;
};

// Splits the trees of a body from `first_tree` on at top-level `;`, each
// `;` closing its statement. Trees are taken whole: nothing inside a group
// (an invisible one included) is looked at. The statements are views into
// `body`, which must outlive them unchanged.
std::vector<Statement> split_statements(const TokenStream& body,
                                        size_t first_tree);

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_FUNCTION_ITEM_H_
