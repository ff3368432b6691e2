#include "syntax/tree.h"

namespace quarn {

NodeId SyntaxTree::open(TokenBuffer& buffer, NodeKind kind,
                        TokenPosition begin) {
  buffer_ = &buffer;
  NodeId id = next_id();
  nodes_.push_back({kind, 0, 1, begin, begin, TokenPosition()});
  return id;
}

void SyntaxTree::finish(NodeId id, TokenPosition end) {
  SyntaxNode& node = nodes_[id.index];
  node.size = static_cast<uint32_t>(nodes_.size() - id.index);
  node.end = end;
}

NodeId SyntaxTree::wrap(NodeId first, NodeKind kind) {
  TokenPosition begin = nodes_[first.index].begin;
  nodes_.insert(nodes_.begin() + first.index,
                SyntaxNode{kind, 0, 1, begin, begin, TokenPosition()});
  return first;
}

void SyntaxTree::truncate(NodeId id) { nodes_.resize(id.index); }

size_t NodeChildren::count() const {
  size_t n = 0;
  for (iterator it = begin(); it != end(); ++it) ++n;
  return n;
}

NodeId NodeChildren::operator[](size_t n) const {
  iterator it = begin();
  for (size_t i = 0; i < n; ++i) ++it;
  return *it;
}

void print(const SyntaxTree& tree, NodeId id, TokenStream& out) {
  tree.buffer().copy(tree[id].begin, tree[id].end, out);
}

}  // namespace quarn
