#ifndef QUARN_SYNTAX_TREE_H_
#define QUARN_SYNTAX_TREE_H_

#include <cstdint>
#include <vector>

#include "syntax/cursor.h"
#include "tokens/token_stream.h"

namespace quarn {

// What a node of a syntax tree is. Patterns for now; types, paths and
// attribute contents can join the same enum.
enum class NodeKind : uint8_t {
  IdentPat,        // `ref mut name @ sub`
  ReferencePat,    // `&mut inner`
  OrPat,           // `a | b`
  SlicePat,        // `[a, b]`
  StructPat,       // `Path { field: p, .. }`
  FieldPat,        // one field of a struct pattern: `#[a] member: p`, `ref x`
  TuplePat,        // `()`, `(p,)`, `(..)`, `(a, b)`
  TupleStructPat,  // `Path(a, b)`
  TypePat,         // `p: Type`, in parameters only
  ParenPat,        // `(p)`
  ConstBlockPat,   // `const { ... }`
  LitPat,          // `42`, `-1.5`, `"s"`, `true`
  MacroPat,        // `m!(...)`, tokens not looked into
  PathPat,         // `None::<T>`, `<T as Tr>::C`, `a::B`
  RangePat,        // `a..=b`, `a..b`, `a..`, `..=b`, `..b`, `a...b`
  RestPat,         // `..`
  VerbatimPat,     // `box p`: kept as read
  WildPat,         // `_`
};

// A node's index in its tree, passed by value.
struct NodeId {
  uint32_t index = 0;
  friend bool operator==(NodeId a, NodeId b) { return a.index == b.index; }
  friend bool operator!=(NodeId a, NodeId b) { return a.index != b.index; }
};

// Per-kind facts a view needs that the tokens alone would make it parse
// again: which optional parts were written.
enum NodeFlag : uint8_t {
  kNodeByRef = 1,           // IdentPat: `ref`
  kNodeMutable = 2,         // IdentPat, ReferencePat: `mut`
  kNodeHasSubpattern = 4,   // IdentPat: `@ sub`
  kNodeLeadingVert = 8,     // OrPat: a `|` before the first case
  kNodeHasRest = 16,        // StructPat: `..`
  kNodeHasMember = 32,      // FieldPat: `member:` (not shorthand)
};

// One node. It covers the trees between two positions of one level of the
// buffer it was parsed from, so printing it is a copy of that range.
struct SyntaxNode {
  NodeKind kind;
  uint8_t flags;
  // This node and all below it: the next sibling is `size` nodes on.
  uint32_t size;
  TokenPosition begin;
  TokenPosition end;
  // The token a view starts from (the kind's documentation in pat.h says
  // which): the position of that token itself, inside invisible groups.
  TokenPosition anchor;
};

// Nodes in pre-order: a parent before its children, children in source
// order, each subtree contiguous. The parser writes a parent when it
// starts and fills in its size when done, so a tree is one vector
// appended to, and a walk in index order meets tokens in source order,
// which is what a range copy with tokens left out needs.
//
// A tree points into the TokenBuffer it was parsed from (and that buffer
// into the streams it lays out): both must outlive the tree.
class SyntaxTree {
 public:
  [[nodiscard]] const SyntaxNode& operator[](NodeId id) const {
    return nodes_[id.index];
  }
  [[nodiscard]] NodeKind kind(NodeId id) const { return nodes_[id.index].kind; }
  [[nodiscard]] size_t size() const { return nodes_.size(); }
  [[nodiscard]] TokenBuffer& buffer() const { return *buffer_; }
  // A cursor of the tree's buffer at `position`.
  [[nodiscard]] Cursor at(TokenPosition position) const {
    return buffer_->at(position);
  }

  // For parsers. A node of `kind` starting at `begin`; its size and end
  // are set by finish().
  NodeId open(TokenBuffer& buffer, NodeKind kind, TokenPosition begin);
  void finish(NodeId id, TokenPosition end);
  // Puts a new node of `kind` in front of the finished subtree `first`
  // and the nodes after it, making them its children (`a | b` is known to
  // be alternatives only after `a`).
  NodeId wrap(NodeId first, NodeKind kind);
  // Drops `id` and everything after it (a pattern read only to check it).
  void truncate(NodeId id);
  SyntaxNode& node(NodeId id) { return nodes_[id.index]; }
  [[nodiscard]] NodeId next_id() const {
    return NodeId{static_cast<uint32_t>(nodes_.size())};
  }

 private:
  std::vector<SyntaxNode> nodes_;
  TokenBuffer* buffer_ = nullptr;
};

// The children of a node, in source order.
class NodeChildren {
 public:
  class iterator {
   public:
    iterator(const SyntaxTree* tree, uint32_t index)
        : tree_(tree), index_(index) {}
    NodeId operator*() const { return NodeId{index_}; }
    iterator& operator++() {
      index_ += (*tree_)[NodeId{index_}].size;
      return *this;
    }
    friend bool operator!=(iterator a, iterator b) {
      return a.index_ != b.index_;
    }

   private:
    const SyntaxTree* tree_;
    uint32_t index_;
  };

  NodeChildren(const SyntaxTree& tree, NodeId parent)
      : tree_(&tree),
        first_(parent.index + 1),
        end_(parent.index + tree[parent].size) {}
  [[nodiscard]] iterator begin() const { return {tree_, first_}; }
  [[nodiscard]] iterator end() const { return {tree_, end_}; }
  [[nodiscard]] bool empty() const { return first_ == end_; }
  [[nodiscard]] size_t count() const;
  // The child `n` (0 is the first). Precondition: n < count().
  [[nodiscard]] NodeId operator[](size_t n) const;

 private:
  const SyntaxTree* tree_;
  uint32_t first_;
  uint32_t end_;
};

// Appends the node's tokens exactly as read: every tree of its range,
// groups by the tree that came in (the host's own, by handle).
void print(const SyntaxTree& tree, NodeId id, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_TREE_H_
