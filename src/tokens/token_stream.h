#ifndef QUARN_TOKENS_TOKEN_STREAM_H_
#define QUARN_TOKENS_TOKEN_STREAM_H_

#include "base/array.h"
#include "base/text_view.h"
#include "base/types.h"
#include "base/utility.h"
#include "tokens/span.h"
#include "tokens/token_arena.h"

namespace quarn {

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };
enum class TokenKind : uint8_t { Group, Ident, Punct, Literal };

class Group;
class GroupSource;
class TokenStream;
class TokenTree;

// One token tree: a group, an identifier, a punctuation character or a
// literal kept as its source text. A small record, copied as bytes: its
// text and group live in the current TokenArena (or, for what the host
// sent, in the host's buffers, which outlive the call), never owned here.
class TokenTree {
 public:
  // Identifiers made by the core are plain; `raw` is for the lexer and the
  // bridge, which hand over `r#name` as the text `name` with the raw flag.
  // The text is copied into the current arena.
  static TokenTree ident(TextView text, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  // `source_text` is the literal as written (`"a\n"`, `4usize`, `b'x'`),
  // copied into the current arena. `host_handle` names the host's original
  // literal, 0 for literals the core makes; the bridge hands back the
  // original when the handle survives.
  static TokenTree literal(TextView source_text, Span span,
                           uint32_t host_handle = 0);
  // As ident() and literal(), keeping `text` where it is: for text that
  // outlives everything made in the current arena, as the records of the
  // C interface do until the call returns. The text's length fits in 32
  // bits, as a record's does.
  static TokenTree ident_in_place(TextView text, Span span, bool raw);
  static TokenTree literal_in_place(TextView source_text, Span span,
                                    uint32_t host_handle);
  // A group made by the core: both delimiters take the group's span.
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span);
  static TokenTree group(const Group* group);
  // An identifier or literal (`kind`) whose text the host kept (see
  // Group::stream_shape): its kind and span can be looked at, and it can be
  // passed back by `host_handle`, but its text reads empty.
  static TokenTree opaque(TokenKind kind, Span span, uint32_t host_handle);

  [[nodiscard]] TokenKind kind() const { return kind_; }
  [[nodiscard]] bool is_group() const { return kind_ == TokenKind::Group; }
  [[nodiscard]] bool is_ident() const { return kind_ == TokenKind::Ident; }
  [[nodiscard]] bool is_punct() const { return kind_ == TokenKind::Punct; }
  [[nodiscard]] bool is_literal() const { return kind_ == TokenKind::Literal; }
  // A plain (not raw) identifier with this text: how keywords are matched.
  [[nodiscard]] bool is_keyword(TextView text) const {
    return kind_ == TokenKind::Ident && (flags_ & kRaw) == 0 &&
           this->text() == text;
  }
  [[nodiscard]] bool is_punct(char ch) const {
    return kind_ == TokenKind::Punct && punct_ == ch;
  }
  [[nodiscard]] bool is_group(Delimiter delimiter) const;

  [[nodiscard]] Span span() const { return span_; }
  // Sets the span of this tree; on a group, of the group and both
  // delimiters. The group itself is left as it is, the host's own included:
  // only this tree's spans change, and its contents are not copied.
  void set_span(Span span) {
    span_ = span;
    if (kind_ == TokenKind::Group) flags_ |= kDelimitersAtSpan;
  }
  // The spans of a group's delimiters as this tree gives them: the group's
  // own, or this tree's span once set_span was called. Precondition:
  // is_group().
  [[nodiscard]] Span span_open() const;
  [[nodiscard]] Span span_close() const;

  // Identifier text without any `r#`, or a literal's source text; empty
  // for an opaque tree and a group.
  [[nodiscard]] TextView text() const {
    return kind_ == TokenKind::Group
               ? TextView()
               : TextView(static_cast<const char*>(payload_), text_length_);
  }
  [[nodiscard]] bool is_raw() const { return (flags_ & kRaw) != 0; }
  [[nodiscard]] char punct_char() const { return punct_; }
  [[nodiscard]] Spacing spacing() const { return spacing_; }
  [[nodiscard]] bool is_joint() const { return spacing_ == Spacing::Joint; }
  [[nodiscard]] uint32_t host_handle() const { return handle_; }
  [[nodiscard]] bool is_opaque() const { return (flags_ & kOpaque) != 0; }

  // Precondition: is_group().
  [[nodiscard]] const Group& group() const {
    return *static_cast<const Group*>(payload_);
  }

 private:
  TokenTree() = default;
  static TokenTree text_tree(TokenKind kind, TextView text, Span span);

  enum : uint8_t {
    kRaw = 1,
    kOpaque = 2,
    // A group's delimiters are at span_ rather than at the group's own
    // spans.
    kDelimitersAtSpan = 4,
  };

  TokenKind kind_ = TokenKind::Ident;
  Spacing spacing_ = Spacing::Alone;
  uint8_t flags_ = 0;
  char punct_ = 0;
  Span span_;
  uint32_t handle_ = 0;
  uint32_t text_length_ = 0;
  // A group: its Group; an identifier or literal: its text.
  const void* payload_ = nullptr;
};

// An ordered sequence of token trees, its trees in the current arena.
// Copying a stream copies the top-level trees; the contents of groups are
// shared, never duplicated. Nothing to destroy: the arena takes it all.
class TokenStream {
 public:
  using const_iterator = const TokenTree*;

  TokenStream() = default;
  TokenStream(const TokenStream& other) { append(other); }
  TokenStream(TokenStream&& other) noexcept
      : trees_(other.trees_), size_(other.size_), capacity_(other.capacity_) {
    other.trees_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  TokenStream& operator=(const TokenStream& other) {
    if (this != &other) {
      size_ = 0;
      append(other);
    }
    return *this;
  }
  TokenStream& operator=(TokenStream&& other) noexcept {
    if (this != &other) {
      trees_ = other.trees_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.trees_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }

  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  const TokenTree& operator[](size_t index) const { return trees_[index]; }
  const TokenTree& front() const { return trees_[0]; }
  const TokenTree& back() const { return trees_[size_ - 1]; }
  const_iterator begin() const { return trees_; }
  const_iterator end() const { return trees_ + size_; }

  [[gnu::always_inline]] void push(const TokenTree& tree) {
    if (size_ == capacity_) grow_to(size_ + 1);
    trees_[size_++] = tree;
  }
  void append(const TokenStream& other);
  void append(TokenStream&& other);
  void reserve(size_t count) {
    if (count > capacity_) grow_to(count);
  }
  void clear() { size_ = 0; }
  // Keeps the first `count` trees (at most size()).
  void truncate(size_t count) { size_ = static_cast<uint32_t>(count); }

 private:
  // Room for at least `needed` trees, grown geometrically; in place when
  // the trees are the arena's last allocation.
  void grow_to(size_t needed);

  TokenTree* trees_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// A stream owns nothing but arena memory, so it moves by its bytes.
template <>
inline constexpr bool kMovesByBytes<TokenStream> = true;

// One top-level tree of a group as an outline shows it: its kind, where it
// stands, and for punctuation its character, for a group its delimiter.
// It names no token, so it can only be looked at, never passed on.
struct TreeSketch {
  TokenKind kind = TokenKind::Punct;
  char punct = 0;
  Delimiter delimiter = Delimiter::None;
  Span span;

  static TreeSketch of(const TokenTree& tree);
  [[nodiscard]] bool is_punct(char ch) const {
    return kind == TokenKind::Punct && punct == ch;
  }
  [[nodiscard]] bool is_group(Delimiter expected) const {
    return kind == TokenKind::Group && delimiter == expected;
  }
  friend bool operator==(const TreeSketch& a, const TreeSketch& b) {
    return a.kind == b.kind && a.punct == b.punct &&
           a.delimiter == b.delimiter && a.span == b.span;
  }
};

// A few of a group's top-level trees, for a caller that needs to know only
// how the level begins and where its last run of trees after a `mark`
// punctuation stands: a function body's statements are such runs. A host
// answers it from one pass over the level, without laying the level out.
struct GroupOutline {
  static constexpr size_t kLead = 3;

  uint32_t tree_count = 0;
  uint32_t lead_count = 0;  // the trees in `lead`: min(tree_count, kLead)
  TreeSketch lead[kLead];   // the first trees
  TreeSketch last;          // the last tree, if tree_count > 0
  // The last tree that directly follows a top-level `mark`, at its
  // position among the trees; tree_count when no tree follows one.
  uint32_t after_mark_position = 0;
  TreeSketch after_mark;

  [[nodiscard]] bool has_after_mark() const {
    return after_mark_position < tree_count;
  }
  // Only the tests compare outlines: inline, the core's build emits none
  // of it.
  friend bool operator==(const GroupOutline& a, const GroupOutline& b) {
    if (a.tree_count != b.tree_count || a.lead_count != b.lead_count ||
        a.after_mark_position != b.after_mark_position) {
      return false;
    }
    for (size_t i = 0; i < a.lead_count; ++i) {
      if (!(a.lead[i] == b.lead[i])) return false;
    }
    return (a.tree_count == 0 || a.last == b.last) &&
           (!a.has_after_mark() || a.after_mark == b.after_mark);
  }
};

// The outline of `trees` with `mark`, computed from the trees themselves.
GroupOutline outline_of(const TokenStream& trees, char mark);

// Supplies the contents of groups that crossed from the host as handles only.
class GroupSource {
 public:
  virtual ~GroupSource() = default;
  // Fills `out` with the group's contents; false when the host cannot.
  virtual bool fetch(uint32_t handle, TokenStream& out) const = 0;
  // Fills `out` with the group's top-level trees, whose identifiers and
  // literals may be opaque. A source that cannot do less delivers all.
  virtual bool fetch_shape(uint32_t handle, TokenStream& out) const {
    return fetch(handle, out);
  }
  // Fills `out` with the outline of the group's top level for `mark`. A
  // source that cannot answer it directly computes it from the shape.
  virtual bool outline(uint32_t handle, char mark, GroupOutline& out) const;
};

// A delimited group, in the current arena (see make_group). Immutable once
// built, so it is shared between copies of a stream; a group whose contents
// the core changes is a new group.
class Group {
 public:
  // Everything at once: `source` non-null makes a group whose contents
  // (`stream` empty) are fetched on first use.
  Group(Delimiter delimiter, TokenStream stream, Span span, Span open,
        Span close, uint32_t host_handle, const GroupSource* source)
      : delimiter_(delimiter),
        span_(span),
        open_(open),
        close_(close),
        handle_(host_handle),
        stream_(quarn::move(stream)),
        pending_(source) {}
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  [[nodiscard]] Delimiter delimiter() const { return delimiter_; }
  [[nodiscard]] Span span() const { return span_; }
  [[nodiscard]] Span span_open() const { return open_; }
  [[nodiscard]] Span span_close() const { return close_; }
  // The host's handle of the original group, 0 for groups the core built.
  [[nodiscard]] uint32_t host_handle() const { return handle_; }
  [[nodiscard]] bool is_loaded() const { return pending_ == nullptr; }
  [[nodiscard]] const TokenStream& stream() const;
  // The top-level trees, for a caller that looks only at their kinds,
  // punctuation, delimiters and spans, and passes them on unchanged: for a
  // group still with the host, its identifiers and literals may come as
  // opaque trees, which the host need not spell out. Nested groups are as
  // in stream(). Never changes once answered.
  [[nodiscard]] const TokenStream& stream_shape() const;
  // The outline of the top level for `mark` (see GroupOutline): for a
  // group still with the host, asked of the host, which then spells out
  // and lays out none of the trees; otherwise computed from the trees.
  // Fetches nothing, and an outline the host cannot give is empty.
  [[nodiscard]] GroupOutline outline(char mark) const;

 private:
  Delimiter delimiter_;
  // stream_shape() of a group still pending, once asked for.
  mutable bool shape_loaded_ = false;
  Span span_, open_, close_;
  uint32_t handle_;
  mutable TokenStream stream_;
  // Each call owns its groups and runs on one thread, so loading on demand
  // needs no synchronisation.
  mutable const GroupSource* pending_ = nullptr;
  mutable TokenStream shape_;
};

// The factories that make a tree from what it holds, without copying:
// always inlined, as reading records makes one per record.
[[gnu::always_inline]] inline TokenTree TokenTree::text_tree(TokenKind kind,
                                                            TextView text,
                                                            Span span) {
  TokenTree tree;
  tree.kind_ = kind;
  tree.payload_ = text.data();
  tree.text_length_ = static_cast<uint32_t>(text.size());
  tree.span_ = span;
  return tree;
}

[[gnu::always_inline]] inline TokenTree TokenTree::ident_in_place(TextView text,
                                                                 Span span,
                                                                 bool raw) {
  TokenTree tree = text_tree(TokenKind::Ident, text, span);
  if (raw) tree.flags_ |= kRaw;
  return tree;
}

[[gnu::always_inline]] inline TokenTree TokenTree::literal_in_place(
    TextView source_text, Span span, uint32_t host_handle) {
  TokenTree tree = text_tree(TokenKind::Literal, source_text, span);
  tree.handle_ = host_handle;
  return tree;
}

inline TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree tree;
  tree.kind_ = TokenKind::Punct;
  tree.punct_ = ch;
  tree.spacing_ = spacing;
  tree.span_ = span;
  return tree;
}

inline TokenTree TokenTree::opaque(TokenKind kind, Span span,
                                   uint32_t host_handle) {
  TokenTree tree;
  tree.kind_ = kind;
  tree.span_ = span;
  tree.handle_ = host_handle;
  tree.flags_ = kOpaque;
  return tree;
}

inline TokenTree TokenTree::group(const Group* group) {
  TokenTree tree;
  tree.kind_ = TokenKind::Group;
  tree.span_ = group->span();
  tree.payload_ = group;
  return tree;
}

// A group in the current arena from all that a group holds; `source`
// non-null makes a group whose contents are fetched on first use.
const Group* make_group(Delimiter delimiter, TokenStream&& stream, Span span,
                        Span open, Span close, uint32_t host_handle,
                        const GroupSource* source);

// One level of a walk over nested streams, the levels it left kept on an
// explicit stack, so that nesting costs heap, not stack: the next tree of
// the level, its end, and a position the walker keeps for the level (where
// its group stands in the walker's output). Every such walk shares this
// one type.
struct StreamWalkLevel {
  const TokenTree* next;
  const TokenTree* end;
  size_t mark;

  static StreamWalkLevel of(const TokenStream& stream, size_t mark) {
    return StreamWalkLevel{stream.begin(), stream.end(), mark};
  }
};

}  // namespace quarn

#endif  // QUARN_TOKENS_TOKEN_STREAM_H_
