#ifndef QUARN_SYNTAX_CURSOR_H_
#define QUARN_SYNTAX_CURSOR_H_

#include "base/array.h"
#include "base/text.h"
#include "base/text_view.h"
#include "base/types.h"
#include "errors/syntax_error.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn {

class Cursor;
class TokenBuffer;

// A place between the trees of one level of a TokenBuffer, as a Cursor
// stands there: what syntax trees record to find their tokens again. Valid
// for as long as its buffer lives. `TokenPosition()` is the null position;
// a position declared without an initializer is left unset, so that a
// local array of them, filled as it is used, costs nothing to set up.
class TokenPosition {
 public:
  TokenPosition() = default;
  friend bool operator==(TokenPosition a, TokenPosition b) {
    return a.entry_ == b.entry_;
  }
  friend bool operator!=(TokenPosition a, TokenPosition b) {
    return a.entry_ != b.entry_;
  }

 private:
  friend class Cursor;
  friend class TokenBuffer;
  explicit TokenPosition(const void* entry) : entry_(entry) {}
  const void* entry_;
};

// Deepest nesting of syntax the parsers follow. Real code stays far below;
// past it a parse fails with a message instead of exhausting the stack of
// the compiler that loaded us.
inline constexpr int kMaxSyntaxDepth = 256;

// Flat views of the token streams one parse reads. Each level (a stream)
// is laid out once, with invisible groups spread inline between open and
// close markers so that a cursor can step through them as if they were not
// there. Levels for nested groups are built on first entry. The levels
// live in the current TokenArena, as the trees they point at do, and never
// move: cursors into a level stay valid as more levels are added. So a
// buffer is read inside the arena scope it was made in.
class TokenBuffer {
 public:
  // `end_span` is where "unexpected end of input" is reported at the top
  // level: the call site for macro input.
  explicit TokenBuffer(const TokenStream& stream,
                       Span end_span = Span::call_site());
  TokenBuffer(const TokenBuffer&) = delete;
  TokenBuffer& operator=(const TokenBuffer&) = delete;

  Cursor begin();
  // A cursor standing at `position`, which a cursor of this buffer gave.
  Cursor at(TokenPosition position);

  // Appends the trees between `begin` and `end` (later in the same level)
  // as Cursor::tokens_since gives them.
  void copy(TokenPosition begin, TokenPosition end, TokenStream& out) const;
  // The same copy, leaving out the tokens at the positions in `omitted`
  // (Cursor::token_position). A group that holds a left-out token is
  // rebuilt, with its delimiter and its own spans, from its contents copied
  // the same way: a visible one must be listed in `rebuilt` by the position
  // of its tree, an invisible one is found by the walk. Every other tree is
  // copied as it is, the host's groups by handle. Both lists are in the
  // order of the source; the walk keeps its nesting on the heap. Defined
  // in tree.cpp.
  void copy_without(TokenPosition begin, TokenPosition end,
                    const Array<TokenPosition>& omitted,
                    const Array<TokenPosition>& rebuilt, TokenStream& out);

 private:
  friend class Cursor;
  friend class DepthGuard;

  enum class EntryKind : uint8_t { Tree, InvisibleOpen, InvisibleClose, End };
  struct Entry {
    EntryKind kind;
    // InvisibleOpen: distance to the entry after the matching close.
    uint32_t jump;
    // Tree and InvisibleOpen: the tree; End: null.
    const TokenTree* tree;
    // End: where an error at the end of this level is reported.
    Span end_span;
    // Tree holding a group: the group's level once a cursor has entered
    // it here, else null. Kept in the entry, the level is found again
    // without a lookup.
    mutable const Entry* entered_level = nullptr;
  };

  const Entry* layout(const TokenStream& stream, Span end_span);
  // The level of the group at `entry`, laid out on first entry.
  const Entry* level_for(const Entry& entry);

  const Entry* top_;
  int depth_ = 0;
};

// A position inside one level of a TokenBuffer; cheap to copy, so a parser
// backtracks by keeping a copy. The accessors that look at single tokens
// (`peek`, `advance`, `peek_punct`, ...) see through invisible groups;
// `advance_tree` takes an invisible group whole.
class Cursor {
 public:
  Cursor() = default;

  [[nodiscard]] bool eof() const;
  // The current token tree, looking into invisible groups; null at the end.
  [[nodiscard]] const TokenTree* peek() const;
  // The tree `n` steps ahead (0 is `peek()`), or null.
  [[nodiscard]] const TokenTree* peek_nth(size_t n) const;
  // The keywords, operators and messages the grammar names are string
  // literals, taken as they are: the grammar compiles unoptimized, where a
  // TextView made of each at its call would be one more call there.
  [[nodiscard]] bool peek_punct(char ch) const;
  [[nodiscard]] bool peek_keyword(const char* word) const;
  // One of `words`, written with a space between them ("if while for").
  [[nodiscard]] bool peek_keyword_in(const char* words) const;
  // A multi-character operator such as "::", "->", "..=": every character
  // but the last must be joint to the next.
  [[nodiscard]] bool peek_op(const char* op) const;
  [[nodiscard]] bool peek_ident() const;  // any identifier, keywords included
  [[nodiscard]] bool peek_lifetime() const;  // `'` joint with an identifier
  [[nodiscard]] bool peek_group(Delimiter delimiter) const;

  // Takes the current token (looking into invisible groups); null at end.
  const TokenTree* advance();
  // Takes the current tree whole: an invisible group is one tree.
  const TokenTree* advance_tree();
  bool eat_punct(char ch);
  bool eat_keyword(const char* word);
  bool eat_op(const char* op);

  // A cursor into the group at `peek()`; its end reports the closing
  // delimiter's span. Precondition: peek() is a group.
  [[nodiscard]] Cursor enter() const;

  // The span of the current token, or this level's end span at the end.
  [[nodiscard]] Span span() const;
  // "expected {what}" at the current token, or "unexpected end of input,
  // expected {what}" at this level's end span.
  [[nodiscard]] SyntaxError expected(const char* what) const;
  [[nodiscard]] SyntaxError error(const char* text) const;

  // The trees from `begin` up to this cursor, which must be later in the
  // same level. Invisible groups that lie wholly inside come out whole.
  // This and rest() serve the tests and tools: inline, the macros' build
  // emits neither.
  [[nodiscard]] TokenStream tokens_since(const Cursor& begin) const {
    TokenStream out;
    buffer_->copy(begin.position(), position(), out);
    return out;
  }
  // Everything that is left in this level.
  [[nodiscard]] TokenStream rest() const {
    Cursor end = *this;
    while (end.pos_->kind != EntryKind::End) end.advance_tree();
    return end.tokens_since(*this);
  }

  // Where the cursor stands: before the next tree, invisible groups about
  // to open included.
  [[nodiscard]] TokenPosition position() const { return TokenPosition(pos_); }
  // Where the token `peek()` returns stands, inside the invisible groups
  // the cursor looks through. Precondition: !eof().
  [[nodiscard]] TokenPosition token_position() const {
    return TokenPosition(look_through());
  }

  [[nodiscard]] TokenBuffer& buffer() const { return *buffer_; }
  friend bool operator==(const Cursor& a, const Cursor& b) {
    return a.pos_ == b.pos_;
  }
  friend bool operator!=(const Cursor& a, const Cursor& b) {
    return a.pos_ != b.pos_;
  }

 private:
  friend class TokenBuffer;
  using Entry = TokenBuffer::Entry;
  using EntryKind = TokenBuffer::EntryKind;

  Cursor(const Entry* pos, TokenBuffer* buffer);
  // Steps over the close markers of invisible groups the cursor has left.
  void skip_closes();
  // Steps into invisible groups at the current position.
  [[nodiscard]] const Entry* look_through() const;

  const Entry* pos_ = nullptr;
  TokenBuffer* buffer_ = nullptr;
};

// Counts one level of syntactic nesting for as long as it lives.
class DepthGuard {
 public:
  explicit DepthGuard(TokenBuffer& buffer) : buffer_(buffer) {
    ++buffer_.depth_;
  }
  ~DepthGuard() { --buffer_.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  [[nodiscard]] bool exceeded() const {
    return buffer_.depth_ > kMaxSyntaxDepth;
  }

 private:
  TokenBuffer& buffer_;
};

// The error a parser returns when a DepthGuard is exceeded.
SyntaxError nesting_too_deep(const Cursor& at);

}  // namespace quarn

#endif  // QUARN_SYNTAX_CURSOR_H_
