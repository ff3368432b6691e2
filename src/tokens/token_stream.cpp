#include "tokens/token_stream.h"

#include "base/types.h"
#include "base/utility.h"

namespace quarn {

// Trees are copied as bytes and never destroyed; groups and streams are
// never destroyed either, the arena's end takes them.
static_assert(quarn::is_trivially_copyable_v<TokenTree>);
static_assert(sizeof(TokenTree) <= 32);
static_assert(quarn::is_trivially_destructible_v<TokenStream>);
static_assert(quarn::is_trivially_destructible_v<Group>);

void TokenStream::grow_to(size_t needed) {
  // The size counts in 32 bits, as the records of the interface do.
  if (needed > kUint32Max / 2) throw_out_of_memory();
  size_t capacity = capacity_;
  trees_ = static_cast<TokenTree*>(current_token_arena().grow_array(
      trees_, size_, capacity, needed, sizeof(TokenTree), alignof(TokenTree)));
  capacity_ = static_cast<uint32_t>(capacity);
}

void TokenStream::append(const TokenStream& other) {
  if (other.size_ == 0) return;
  // `other` may be this stream: its size is read before growing, and
  // growth keeps the trees where it moves them.
  const size_t count = other.size_;
  if (size_ + count > capacity_) grow_to(size_ + count);
  __builtin_memcpy(trees_ + size_, other.trees_, count * sizeof(TokenTree));
  size_ += static_cast<uint32_t>(count);
}

void TokenStream::append(TokenStream&& other) {
  if (size_ == 0) {
    *this = quarn::move(other);
    return;
  }
  append(static_cast<const TokenStream&>(other));
}

namespace {

// A copy of `text` in the current arena; empty text takes no memory. Text
// that no record could carry (its length counts in 32 bits) fails as
// memory does, into an abandon.
TextView copy_token_text(TextView text) {
  if (text.size() > kUint32Max) throw_out_of_memory();
  if (text.empty()) return {};
  auto* copy =
      static_cast<char*>(current_token_arena().allocate(text.size(), 1));
  __builtin_memcpy(copy, text.data(), text.size());
  return TextView(copy, text.size());
}

}  // namespace

TokenTree TokenTree::ident(TextView text, Span span, bool raw) {
  return ident_in_place(copy_token_text(text), span, raw);
}

TokenTree TokenTree::literal(TextView source_text, Span span,
                             uint32_t host_handle) {
  return literal_in_place(copy_token_text(source_text), span, host_handle);
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span) {
  return group(
      make_group(delimiter, quarn::move(stream), span, span, span, 0, nullptr));
}

bool TokenTree::is_group(Delimiter delimiter) const {
  return kind_ == TokenKind::Group && group().delimiter() == delimiter;
}

Span TokenTree::span_open() const {
  return (flags_ & kDelimitersAtSpan) != 0 ? span_ : group().span_open();
}

Span TokenTree::span_close() const {
  return (flags_ & kDelimitersAtSpan) != 0 ? span_ : group().span_close();
}

const Group* make_group(Delimiter delimiter, TokenStream&& stream, Span span,
                        Span open, Span close, uint32_t host_handle,
                        const GroupSource* source) {
  void* memory =
      current_token_arena().allocate(sizeof(Group), alignof(Group));
  return new (InPlace{}, memory)
      Group(delimiter, quarn::move(stream), span, open, close, host_handle,
            source);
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

GroupOutline Group::outline(char mark) const {
  if (pending_ == nullptr) return outline_of(stream_, mark);
  if (shape_loaded_) return outline_of(shape_, mark);
  GroupOutline outline;
  // As for a fetch, a host that cannot answer abandons the call.
  if (!pending_->outline(handle_, mark, outline)) return GroupOutline();
  return outline;
}

TreeSketch TreeSketch::of(const TokenTree& tree) {
  TreeSketch sketch;
  sketch.kind = tree.kind();
  sketch.span = tree.span();
  if (tree.is_punct()) sketch.punct = tree.punct_char();
  if (tree.is_group()) sketch.delimiter = tree.group().delimiter();
  return sketch;
}

GroupOutline outline_of(const TokenStream& trees, char mark) {
  GroupOutline outline;
  outline.tree_count = static_cast<uint32_t>(trees.size());
  outline.after_mark_position = outline.tree_count;
  if (trees.empty()) return outline;
  while (outline.lead_count < GroupOutline::kLead &&
         outline.lead_count < trees.size()) {
    outline.lead[outline.lead_count] =
        TreeSketch::of(trees[outline.lead_count]);
    ++outline.lead_count;
  }
  outline.last = TreeSketch::of(trees.back());
  for (size_t i = trees.size() - 1; i > 0; --i) {
    if (trees[i - 1].is_punct(mark)) {
      outline.after_mark_position = static_cast<uint32_t>(i);
      outline.after_mark = TreeSketch::of(trees[i]);
      break;
    }
  }
  return outline;
}

bool GroupSource::outline(uint32_t handle, char mark,
                          GroupOutline& out) const {
  TokenStream shape;
  if (!fetch_shape(handle, shape)) return false;
  out = outline_of(shape, mark);
  return true;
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
