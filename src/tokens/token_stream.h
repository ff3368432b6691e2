#ifndef QUARN_TOKENS_TOKEN_STREAM_H_
#define QUARN_TOKENS_TOKEN_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/span.h"

namespace quarn {

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };
enum class TokenKind : uint8_t { Group, Ident, Punct, Literal };

class Group;
class GroupSource;
class TokenStream;
class TokenTree;

// One token tree: a group, an identifier, a punctuation character or a
// literal kept as its source text.
class TokenTree {
 public:
  // Identifiers made by the core are plain; `raw` is for the lexer and the
  // bridge, which hand over `r#name` as the text `name` with the raw flag.
  static TokenTree ident(std::string_view text, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  // `source_text` is the literal as written (`"a\n"`, `4usize`, `b'x'`).
  // `host_handle` names the host's original literal, 0 for literals the core
  // makes; the bridge hands back the original when the handle survives.
  static TokenTree literal(std::string_view source_text, Span span,
                           uint32_t host_handle = 0);
  // A group made by the core: both delimiters take the group's span.
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span);
  static TokenTree group(std::shared_ptr<const Group> group);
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
  [[nodiscard]] bool is_keyword(std::string_view text) const;
  [[nodiscard]] bool is_punct(char ch) const {
    return kind_ == TokenKind::Punct && punct_ == ch;
  }
  [[nodiscard]] bool is_group(Delimiter delimiter) const;

  [[nodiscard]] Span span() const;
  // Sets the span of this tree; on a group, of the group and both
  // delimiters. The group itself is left as it is, the host's own included:
  // only this tree's spans change, and its contents are not copied.
  void set_span(Span span);
  // The spans of a group's delimiters as this tree gives them: the group's
  // own, or this tree's span once set_span was called. Precondition:
  // is_group().
  [[nodiscard]] Span span_open() const;
  [[nodiscard]] Span span_close() const;

  // Identifier text without any `r#`, or a literal's source text; empty
  // for an opaque tree.
  [[nodiscard]] std::string_view text() const { return text_; }
  [[nodiscard]] bool is_raw() const { return raw_; }
  [[nodiscard]] char punct_char() const { return punct_; }
  [[nodiscard]] Spacing spacing() const { return spacing_; }
  [[nodiscard]] bool is_joint() const { return spacing_ == Spacing::Joint; }
  [[nodiscard]] uint32_t host_handle() const { return handle_; }
  [[nodiscard]] bool is_opaque() const { return opaque_; }

  // Precondition: is_group().
  [[nodiscard]] const Group& group() const { return *group_; }
  [[nodiscard]] const std::shared_ptr<const Group>& group_ptr() const {
    return group_;
  }

 private:
  friend class Group;
  TokenTree() = default;

  TokenKind kind_ = TokenKind::Ident;
  Spacing spacing_ = Spacing::Alone;
  bool raw_ = false;
  char punct_ = 0;
  Span span_;
  uint32_t handle_ = 0;
  bool opaque_ = false;
  // A group's delimiters are at span_ rather than at the group's own spans.
  bool delimiters_at_span_ = false;
  std::string text_;
  std::shared_ptr<const Group> group_;
};

// An ordered sequence of token trees. Copying a stream copies the top-level
// trees; the contents of groups are shared, never duplicated.
class TokenStream {
 public:
  using const_iterator = std::vector<TokenTree>::const_iterator;

  TokenStream() = default;

  [[nodiscard]] size_t size() const { return trees_.size(); }
  [[nodiscard]] bool empty() const { return trees_.empty(); }
  const TokenTree& operator[](size_t index) const { return trees_[index]; }
  const TokenTree& front() const { return trees_.front(); }
  const TokenTree& back() const { return trees_.back(); }
  const_iterator begin() const { return trees_.begin(); }
  const_iterator end() const { return trees_.end(); }

  void push(TokenTree tree);
  void append(const TokenStream& other);
  void append(TokenStream&& other);
  void reserve(size_t count) { trees_.reserve(count); }
  void clear() { trees_.clear(); }

 private:
  friend class Group;
  // Room for `more` trees after the last, grown geometrically.
  void reserve_for(size_t more);
  std::vector<TokenTree> trees_;
};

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
};

// A delimited group. Immutable once built, so it is shared between copies of
// a stream; a group whose contents the core changes is a new group.
class Group {
 public:
  Group(Delimiter delimiter, TokenStream stream, Span span)
      : Group(delimiter, std::move(stream), span, span, span, 0) {}
  Group(Delimiter delimiter, TokenStream stream, Span span, Span open,
        Span close, uint32_t host_handle)
      : Group(delimiter, std::move(stream), span, open, close, host_handle,
              nullptr) {}
  // A group from the host whose contents are fetched on first use.
  Group(Delimiter delimiter, Span span, Span open, Span close,
        uint32_t host_handle, const GroupSource* source)
      : Group(delimiter, TokenStream(), span, open, close, host_handle,
              source) {}
  // Everything at once: `source` non-null makes a group whose contents
  // (`stream` empty) are fetched on first use. The core's per-token
  // sources make every group through this one (by make_group), so the
  // shared pointer's machinery is compiled for it alone there.
  Group(Delimiter delimiter, TokenStream stream, Span span, Span open,
        Span close, uint32_t host_handle, const GroupSource* source)
      : delimiter_(delimiter),
        span_(span),
        open_(open),
        close_(close),
        handle_(host_handle),
        stream_(std::move(stream)),
        pending_(source) {}
  // Takes nested groups apart iteratively: a recursive destruction of a
  // deeply nested stream would overflow the stack. Allocates nothing, so it
  // also runs safely while an out-of-memory failure unwinds.
  ~Group();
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

 private:
  Delimiter delimiter_;
  Span span_, open_, close_;
  uint32_t handle_;
  mutable TokenStream stream_;
  // Each call owns its groups and runs on one thread, so loading on demand
  // needs no synchronisation.
  mutable const GroupSource* pending_ = nullptr;
  // stream_shape() of a group still pending, once asked for.
  mutable TokenStream shape_;
  mutable bool shape_loaded_ = false;
  // Links the groups that one destructor still has to take apart.
  mutable std::shared_ptr<const Group> next_doomed_;
};

// A shared group from all that a group holds. Inline, so that the
// shared pointer is made in place at each call.
inline std::shared_ptr<const Group> make_group(Delimiter delimiter,
                                               TokenStream&& stream, Span span,
                                               Span open, Span close,
                                               uint32_t host_handle,
                                               const GroupSource* source) {
  return std::make_shared<const Group>(delimiter, std::move(stream), span,
                                       open, close, host_handle, source);
}

// One level of a walk over nested streams kept on an explicit stack, so
// that nesting costs heap, not stack: the stream, the index of its next
// tree, and a position the walker keeps for the level (where its group
// stands in the walker's output). Every such walk shares this one type.
struct StreamWalkLevel {
  const TokenStream* stream;
  size_t next;
  size_t mark;
};

}  // namespace quarn

#endif  // QUARN_TOKENS_TOKEN_STREAM_H_
