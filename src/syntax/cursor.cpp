/*
 * Turns token streams into flat arrays of entries and lets cursors walk them by pointer. layout
 * writes one array per level and ends it with an End entry, on which the scans here rely to stop.
 * A Cursor is only a pointer into such an array plus its buffer: the peek methods leave it where
 * it is, while advance, advance_tree and the eat methods move it and then drop past close markers.
 * enter asks the buffer for the level of a nested group, which is laid out once and remembered in
 * the entry.
 */
#include "syntax/cursor.h"

#include "base/types.h"

namespace quarn {

TokenBuffer::TokenBuffer(const TokenStream& stream, Span end_span)
    : top_(layout(stream, end_span)) {}

Cursor TokenBuffer::begin() { return Cursor(top_, this); }

Cursor TokenBuffer::at(TokenPosition position) {
  return Cursor(static_cast<const Entry*>(position.entry_), this);
}

// Works on entry addresses, so both positions must come from the same level; an `end` at or before
// `begin` copies nothing. Since a cursor skips close markers as it moves, one that has taken a
// group's last token already stands behind the group, which then counts as closed inside the
// range.
void TokenBuffer::copy(TokenPosition begin, TokenPosition end,
                       TokenStream& out) const {
  const Entry* stop = static_cast<const Entry*>(end.entry_);
  for (const Entry* entry = static_cast<const Entry*>(begin.entry_);
       entry < stop;) {
    switch (entry->kind) {
      case EntryKind::Tree:
        break;
      case EntryKind::InvisibleOpen:
        // An invisible group that closes inside the range comes out whole;
        // of one that does not, only the trees inside.
        if (entry + entry->jump > stop) {
          // Steps past the open marker only. With the marker at 0, a jump of 4 and the stop at 3,
          // the trees at 1 and 2 are copied singly.
          ++entry;
          continue;
        }
        break;
      case EntryKind::InvisibleClose:
        ++entry;
        continue;
      case EntryKind::End:
        return;
    }
    out.push(*entry->tree);
    entry += entry->kind == EntryKind::InvisibleOpen ? entry->jump : 1;
  }
}

const TokenBuffer::Entry* TokenBuffer::layout(const TokenStream& stream,
                                              Span end_span) {
  // Invisible groups may nest as deep as the host likes: walk them with an
  // explicit stack.
  // A level's mark is the entry of its InvisibleOpen marker; kNoOpen at the
  // top.
  constexpr size_t kNoOpen = static_cast<size_t>(-1);
  ArenaArray<Entry> entries;
  entries.reserve(stream.size() + 1);
  ArenaArray<StreamWalkLevel> stack;
  StreamWalkLevel level = StreamWalkLevel::of(stream, kNoOpen);
  for (;;) {
    if (level.next == level.end) {
      // The level that ran out belongs to an invisible group. For a group of one tree with its
      // marker at 0, the close lands at 2, the size is then 3 and the jump 3 - 0 = 3, the entry
      // after the close.
      if (level.mark != kNoOpen) {
        entries.push_back({EntryKind::InvisibleClose, 0,
                           entries[level.mark].tree, Span()});
        entries[level.mark].jump =
            static_cast<uint32_t>(entries.size() - level.mark);
      }
      if (stack.empty()) break;
      level = stack.back();
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = *level.next++;
    if (tree.is_group(Delimiter::None)) {
      size_t open = entries.size();
      entries.push_back({EntryKind::InvisibleOpen, 0, &tree, Span()});
      // `next` was already moved past the group, so the saved level resumes behind it.
      stack.push_back(level);
      level = StreamWalkLevel::of(tree.group().stream(), open);
    } else {
      entries.push_back({EntryKind::Tree, 0, &tree, Span()});
    }
  }
  entries.push_back({EntryKind::End, 0, nullptr, end_span});
  return entries.data();
}

// Precondition: `entry` holds a group. The result is kept in a mutable field, so a second entry
// costs no layout and gives the same addresses, which keeps positions comparable.
const TokenBuffer::Entry* TokenBuffer::level_for(const Entry& entry) {
  if (entry.entered_level != nullptr) return entry.entered_level;
  const Group& group = entry.tree->group();
  entry.entered_level = layout(group.stream(), group.span_close());
  return entry.entered_level;
}

Cursor::Cursor(const Entry* pos, TokenBuffer* buffer)
    : pos_(pos), buffer_(buffer) {
  skip_closes();
}

// Gives each place between trees one address, so that cursors which arrive there by different ways
// compare equal.
void Cursor::skip_closes() {
  while (pos_->kind == EntryKind::InvisibleClose) ++pos_;
}

const Cursor::Entry* Cursor::look_through() const {
  const Entry* entry = pos_;
  while (entry->kind == EntryKind::InvisibleOpen ||
         entry->kind == EntryKind::InvisibleClose) {
    ++entry;
  }
  return entry;
}

bool Cursor::eof() const { return look_through()->kind == EntryKind::End; }

const TokenTree* Cursor::peek() const {
  const Entry* entry = look_through();
  return entry->kind == EntryKind::End ? nullptr : entry->tree;
}

// Moves a copy one token at a time, so the cost grows with `n` and invisible groups are not
// counted.
const TokenTree* Cursor::peek_nth(size_t n) const {
  Cursor ahead = *this;
  for (size_t i = 0; i < n; ++i) {
    if (ahead.advance() == nullptr) return nullptr;
  }
  return ahead.peek();
}

bool Cursor::peek_punct(char ch) const {
  const TokenTree* tree = peek();
  return tree != nullptr && tree->is_punct(ch);
}

bool Cursor::peek_keyword(const char* word) const {
  const TokenTree* tree = peek();
  return tree != nullptr && tree->is_keyword(word);
}

bool Cursor::peek_keyword_in(const char* word_list) const {
  const TokenTree* tree = peek();
  if (tree == nullptr) return false;
  const TextView words = word_list;
  // Cuts out one word per turn: for "if while" the first is at 0 to 2, and the next starts at 3,
  // after the space.
  for (size_t at = 0; at < words.size();) {
    size_t end = words.find(' ', at);
    if (end == TextView::npos) end = words.size();
    if (tree->is_keyword(words.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

bool Cursor::peek_op(const char* op) const {
  Cursor ahead = *this;
  for (; *op != '\0'; ++op) {
    const TokenTree* tree = ahead.advance();
    if (tree == nullptr || !tree->is_punct(*op)) return false;
    // The last character's spacing is not looked at, so "=" also matches the start of `==`;
    // callers that care must test the longer operator first.
    if (op[1] != '\0' && !tree->is_joint()) return false;
  }
  return true;
}

bool Cursor::peek_ident() const {
  const TokenTree* tree = peek();
  return tree != nullptr && tree->is_ident();
}

bool Cursor::peek_lifetime() const {
  const TokenTree* quote = peek();
  if (quote == nullptr || !quote->is_punct('\'') || !quote->is_joint()) {
    return false;
  }
  const TokenTree* name = peek_nth(1);
  return name != nullptr && name->is_ident();
}

bool Cursor::peek_group(Delimiter delimiter) const {
  const TokenTree* tree = peek();
  return tree != nullptr && tree->is_group(delimiter);
}

// At the end pos_ is left alone, so repeated calls keep returning null and never run past the End
// entry.
const TokenTree* Cursor::advance() {
  const Entry* entry = look_through();
  if (entry->kind == EntryKind::End) return nullptr;
  pos_ = entry + 1;
  skip_closes();
  return entry->tree;
}

const TokenTree* Cursor::advance_tree() {
  if (pos_->kind != EntryKind::InvisibleOpen) return advance();
  const TokenTree* tree = pos_->tree;
  // The jump lands behind the matching close, but an enclosing group may close right there too,
  // hence the skip that follows.
  pos_ += pos_->jump;
  skip_closes();
  return tree;
}

bool Cursor::eat_punct(char ch) {
  if (!peek_punct(ch)) return false;
  advance();
  return true;
}

bool Cursor::eat_keyword(const char* word) {
  if (!peek_keyword(word)) return false;
  advance();
  return true;
}

bool Cursor::eat_op(const char* op) {
  if (!peek_op(op)) return false;
  // Each character of the operator is a token of its own, so "..=" takes three steps.
  for (; *op != '\0'; ++op) advance();
  return true;
}

Cursor Cursor::enter() const {
  return Cursor(buffer_->level_for(*look_through()), buffer_);
}

Span Cursor::span() const {
  const Entry* entry = look_through();
  return entry->kind == EntryKind::End ? entry->end_span : entry->tree->span();
}

namespace {

// Where an error about the cursor's token points: at a group, its opening
// delimiter rather than the whole group.
Span error_span(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return cursor.span();
  return tree->is_group() ? tree->group().span_open() : tree->span();
}

}  // namespace

SyntaxError Cursor::expected(const char* what) const {
  const Entry* entry = look_through();
  if (entry->kind == EntryKind::End) {
    return SyntaxError::at(entry->end_span,
                           "unexpected end of input, expected ", what);
  }
  return SyntaxError::at(error_span(*this), "expected ", what);
}

SyntaxError Cursor::error(const char* text) const {
  return SyntaxError::at(error_span(*this), text);
}

SyntaxError nesting_too_deep(const Cursor& at) {
  return at.error("nesting too deep for this macro");
}

}  // namespace quarn
