#include "tokens/token_stream.h"

#include <utility>

namespace quarn {

void TokenStream::push(TokenTree tree) {
  // Streams are built a tree at a time, and most hold a handful of trees:
  // starting at eight skips the growth through one, two and four, each a
  // move of every tree so far.
  if (trees_.capacity() == 0) trees_.reserve(8);
  trees_.push_back(std::move(tree));
}

// Appending goes tree by tree through the push_back of a moved tree, which
// every stream compiles anyway, rather than through instances of the
// vector's range insert. The vector grows at most once, and geometrically,
// as the insert would.
void TokenStream::reserve_for(size_t more) {
  const size_t needed = trees_.size() + more;
  if (needed > trees_.capacity()) {
    const size_t doubled = 2 * trees_.capacity();
    trees_.reserve(needed > doubled ? needed : doubled);
  }
}

void TokenStream::append(const TokenStream& other) {
  reserve_for(other.trees_.size());
  for (const TokenTree& tree : other.trees_) trees_.push_back(TokenTree(tree));
}

void TokenStream::append(TokenStream&& other) {
  if (trees_.empty()) {
    trees_ = std::move(other.trees_);
    return;
  }
  reserve_for(other.trees_.size());
  for (TokenTree& tree : other.trees_) trees_.push_back(std::move(tree));
}

TokenTree TokenTree::ident(std::string_view text, Span span, bool raw) {
  TokenTree tree;
  tree.kind_ = TokenKind::Ident;
  tree.text_ = text;
  tree.span_ = span;
  tree.raw_ = raw;
  return tree;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree tree;
  tree.kind_ = TokenKind::Punct;
  tree.punct_ = ch;
  tree.spacing_ = spacing;
  tree.span_ = span;
  return tree;
}

TokenTree TokenTree::literal(std::string_view source_text, Span span,
                             uint32_t host_handle) {
  TokenTree tree;
  tree.kind_ = TokenKind::Literal;
  tree.text_ = source_text;
  tree.span_ = span;
  tree.handle_ = host_handle;
  return tree;
}

TokenTree TokenTree::opaque(TokenKind kind, Span span, uint32_t host_handle) {
  TokenTree tree;
  tree.kind_ = kind;
  tree.span_ = span;
  tree.handle_ = host_handle;
  tree.opaque_ = true;
  return tree;
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span) {
  return group(
      make_group(delimiter, std::move(stream), span, span, span, 0, nullptr));
}

TokenTree TokenTree::group(std::shared_ptr<const Group> group) {
  TokenTree tree;
  tree.kind_ = TokenKind::Group;
  tree.span_ = group->span();
  tree.group_ = std::move(group);
  return tree;
}

bool TokenTree::is_keyword(std::string_view text) const {
  return kind_ == TokenKind::Ident && !raw_ && text_ == text;
}

bool TokenTree::is_group(Delimiter delimiter) const {
  return kind_ == TokenKind::Group && group_->delimiter() == delimiter;
}

Span TokenTree::span() const { return span_; }

void TokenTree::set_span(Span span) {
  span_ = span;
  delimiters_at_span_ = kind_ == TokenKind::Group;
}

Span TokenTree::span_open() const {
  return delimiters_at_span_ ? span_ : group_->span_open();
}

Span TokenTree::span_close() const {
  return delimiters_at_span_ ? span_ : group_->span_close();
}

Group::~Group() {
  // The groups still to take apart form a list through `next_doomed_`
  // rather than a vector, which could fail to grow.
  std::shared_ptr<const Group> doomed;
  auto take_nested = [&doomed](TokenStream& stream) {
    for (TokenTree& tree : stream.trees_) {
      if (tree.group_ == nullptr) continue;
      std::shared_ptr<const Group> group = std::move(tree.group_);
      // Only the last owner empties a group before it goes; a shared one
      // merely loses a reference here.
      if (group.use_count() == 1) {
        group->next_doomed_ = std::move(doomed);
        doomed = std::move(group);
      }
    }
  };
  take_nested(stream_);
  take_nested(shape_);
  while (doomed != nullptr) {
    std::shared_ptr<const Group> group = std::move(doomed);
    doomed = std::move(group->next_doomed_);
    take_nested(const_cast<Group&>(*group).stream_);
    take_nested(const_cast<Group&>(*group).shape_);
  }
}

const TokenStream& Group::stream() const {
  if (pending_ != nullptr) {
    const GroupSource* source = pending_;
    pending_ = nullptr;
    // A host that cannot deliver leaves the group empty; the bridge notices
    // its own failure and abandons the whole call.
    if (!source->fetch(handle_, stream_)) stream_.clear();
  }
  return stream_;
}

const TokenStream& Group::stream_shape() const {
  if (pending_ == nullptr) return stream_;
  if (!shape_loaded_) {
    shape_loaded_ = true;
    if (!pending_->fetch_shape(handle_, shape_)) shape_.clear();
  }
  return shape_;
}

}  // namespace quarn
