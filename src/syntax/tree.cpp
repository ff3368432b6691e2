#include "syntax/tree.h"

#include "base/utility.h"

namespace quarn {

static_assert(quarn::is_trivially_copyable_v<Result<NodeId>>);
static_assert(sizeof(Result<NodeId>) <= 2 * sizeof(void*));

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
  nodes_.insert(first.index,
                SyntaxNode{kind, 0, 1, begin, begin, TokenPosition()});
  return first;
}

void SyntaxTree::truncate(NodeId id) { nodes_.truncate(id.index); }

TokenStream NodeView::tokens() const {
  return between(node().begin, node().end);
}

Optional<TokenTree> NodeView::single_token() const {
  TokenStream trees = tokens();
  if (trees.size() != 1) return kNoValue;
  const TokenTree* tree = &trees[0];
  while (tree->is_group(Delimiter::None) &&
         tree->group().stream().size() == 1) {
    tree = &tree->group().stream()[0];
  }
  return *tree;
}

TokenStream NodeView::between(TokenPosition begin, TokenPosition end) const {
  TokenStream out;
  tree_->buffer().copy(begin, end, out);
  return out;
}

const TokenTree& NodeView::anchor() const { return *at_anchor().peek(); }

NodeId NodeView::last_child() const {
  NodeId last = first_child();
  for (NodeId child : children()) last = child;
  return last;
}

void print(const SyntaxTree& tree, NodeId id, TokenStream& out) {
  tree.buffer().copy(tree[id].begin, tree[id].end, out);
}

// A member of the buffer, defined here with the trees whose edits use it:
// it belongs with the grammar's code, not with the per-token code of the
// cursor, and is compiled with it.
void TokenBuffer::copy_without(TokenPosition begin, TokenPosition end,
                               const Array<TokenPosition>& omitted,
                               const Array<TokenPosition>& rebuilt,
                               TokenStream& out) {
  // One frame per group being copied: its entries still to walk, the
  // group's tree (null for the range itself), where its copied contents
  // start in `copied`, and whether a token was left out of them. The
  // contents of all open frames lie one after another in `copied`,
  // outermost first, so the frames are plain records.
  struct Frame {
    const Entry* next;
    const Entry* stop;
    const TokenTree* group;
    size_t contents_begin;
    bool changed;
  };
  size_t next_omitted = 0;
  size_t next_rebuilt = 0;
  TokenStream copied;
  ArenaArray<Frame> frames;
  frames.push_back({static_cast<const Entry*>(begin.entry_),
                    static_cast<const Entry*>(end.entry_), nullptr, 0, false});
  while (true) {
    Frame& frame = frames.back();
    const Entry* entry = frame.next;
    if (entry >= frame.stop || entry->kind == EntryKind::End) {
      if (frames.size() == 1) break;
      TokenTree group = *frame.group;
      if (frame.changed) {
        TokenStream contents;
        contents.reserve(copied.size() - frame.contents_begin);
        for (size_t i = frame.contents_begin; i < copied.size(); ++i) {
          contents.push(copied[i]);
        }
        const Group& original = frame.group->group();
        group = TokenTree::group(make_group(
            original.delimiter(), quarn::move(contents), original.span(),
            original.span_open(), original.span_close(), 0, nullptr));
      }
      copied.truncate(frame.contents_begin);
      copied.push(group);
      const bool changed = frame.changed;
      frames.pop_back();
      if (changed) frames.back().changed = true;
      continue;
    }
    frame.next = entry + 1;
    // The entries of a group this entry opens, if it does.
    const Entry* inner_begin;
    const Entry* inner_stop;
    if (entry->kind == EntryKind::Tree) {
      if (next_omitted < omitted.size() &&
          omitted[next_omitted].entry_ == entry) {
        ++next_omitted;
        frame.changed = true;
        continue;
      }
      if (!entry->tree->is_group() || next_rebuilt == rebuilt.size() ||
          rebuilt[next_rebuilt].entry_ != entry) {
        copied.push(*entry->tree);
        continue;
      }
      ++next_rebuilt;
      inner_begin = level_for(*entry);
      inner_stop = inner_begin;
      while (inner_stop->kind != EntryKind::End) ++inner_stop;
    } else if (entry->kind == EntryKind::InvisibleOpen &&
               entry + entry->jump <= frame.stop) {
      // Walked inline: its close is the entry before the jump's end.
      frame.next = entry + entry->jump;
      inner_begin = entry + 1;
      inner_stop = frame.next - 1;
    } else {
      // A close, or the open of a group the range ends inside: the walk
      // goes on in place.
      continue;
    }
    frames.push_back(
        {inner_begin, inner_stop, entry->tree, copied.size(), false});
  }
  out.append(quarn::move(copied));
}

}  // namespace quarn
