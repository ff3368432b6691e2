/*
 * Turns source text into a tree of tokens in one forward pass, in the form a procedural macro
 * receives. run checks size and UTF-8, then calls lex_token until the text ends; that looks at up
 * to three characters and picks the routine for the token, which moves mark_ past it and pushes
 * the result to out(). An opening delimiter pushes a frame, and its closing one folds the frame
 * into a group in the stream below. A quoted literal's end is found first and its body checked
 * afterwards. The first error ends the run.
 */
#include "syntax/lexer.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "syntax/unicode_xid.h"
#include "syntax/utf8.h"

namespace quarn {

// Through add(), so that one instance of the vector's growth serves both.
SourceMap::SourceMap() { add(SpanInfo{{0, 0}, {0, 0}, 0, 0}); }

// The id is the index of the new entry. The constructor's own call takes id 0, so later spans
// start at 1. Equal ranges are not merged: adding one twice gives two ids.
Span SourceMap::add(SpanInfo info) {
  entries_.push_back(info);
  return Span{static_cast<uint32_t>(entries_.size() - 1)};
}

// Null for id 0, the placeholder, and for ids beyond the entries. The pointer leads into entries_,
// so use it before the next add, which may move the storage.
const SpanInfo* SourceMap::find(Span span) const {
  if (span.id == 0 || span.id >= entries_.size()) return nullptr;
  return &entries_[span.id];
}

namespace {

// Stands for "no character" past the end of the text; no code point has it.
constexpr uint32_t kEnd = 0xFFFFFFFFu;

// Raw strings may be closed by at most this many `#`, as in the compiler.
constexpr size_t kMaxRawHashes = 255;

// Takes a code point and not a char, so kEnd and non-ASCII characters simply fall outside the
// range.
bool is_ascii_digit(uint32_t c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(uint32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Precondition: is_hex_digit(c). What is neither a digit nor a lowercase letter is taken as
// uppercase: 'F' gives 70 - 65 + 10 = 15.
uint32_t hex_value(uint32_t c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The characters the compiler skips between tokens (Pattern_White_Space).
bool is_whitespace(uint32_t c) {
  // 0x09 to 0x0D runs from tab to carriage return; the others are next line, the two direction
  // marks, and the line and paragraph separators.
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x200E ||
         c == 0x200F || c == 0x2028 || c == 0x2029;
}

// Both ends belong to the range, so a single character is written with `first` equal to `last`.
struct CodeRange {
  uint32_t first;
  uint32_t last;
};

// A plain scan from the front, so the result does not depend on the order of the table.
bool in_ranges(uint32_t c, const CodeRange* ranges, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (c >= ranges[i].first && c <= ranges[i].last) return true;
  }
  return false;
}

// kEnd is turned away first, so the loops that eat an identifier stop at the end of the text
// without a test of their own.
bool is_id_continue(uint32_t c) { return c != kEnd && is_xid_continue(c); }

// The underscore is added by hand because Unicode lists it among the characters that continue an
// identifier, not among those that start one.
bool is_id_start(uint32_t c) { return c == '_' || is_xid_start(c); }

// The characters a proc macro receives as punctuation (`'` aside, which
// only ever arrives as the head of a lifetime).
bool is_punct_char(uint32_t c) {
  switch (c) {
    case '=': case '<': case '>': case '!': case '~': case '+': case '-':
    case '*': case '/': case '%': case '^': case '&': case '|': case '@':
    case '.': case ',': case ';': case ':': case '#': case '$': case '?':
      return true;
    default:
      return false;
  }
}

// Identifiers that cannot be written raw.
bool is_path_keyword(std::string_view name) {
  // Serves raw identifiers and raw lifetimes alike: `r#self` and `'r#self` are both refused.
  return name == "_" || name == "crate" || name == "self" ||
         name == "super" || name == "Self";
}

// The order matters: lex_quoted picks its message by these values, so a new kind needs a place in
// that table too.
enum class Quoted { Char, Byte, Str, ByteStr, CStr };

// These two must hold exactly one character, and may not hold a line break or tab written as it
// is.
bool is_single(Quoted kind) {
  return kind == Quoted::Char || kind == Quoted::Byte;
}

bool is_bytes(Quoted kind) {
  return kind == Quoted::Byte || kind == Quoted::ByteStr;
}

// The message is `message`, or `message`, `detail` and a closing "`"
// when there is a detail (the offending text, quoted).
struct BodyError {
  const char* message = "";
  // A view into the checked body, so it is good only as long as the source text is.
  std::string_view detail;
  size_t offset = 0;  // into the body
  size_t length = 1;
};

// Checks the escapes and characters between the quotes of a literal, the
// way the compiler validates literals while lexing.
bool check_quoted_body(std::string_view body, Quoted kind, BodyError* error) {
  // Fills in the error and gives false, so that a check can report and leave in one statement.
  // Places are in bytes of the body; check_literal_body turns them into lines and columns.
  auto fail = [&](size_t at, size_t length, const char* message,
                  std::string_view detail = {}) {
    error->offset = at;
    error->length = length;
    error->message = message;
    error->detail = detail;
    return false;
  };
  // Characters in the value, an escape counting as one. Only the single-quoted kinds look at the
  // total, at the end.
  size_t units = 0;
  size_t i = 0;
  while (i < body.size()) {
    size_t start = i;
    size_t length;
    uint32_t c = decode_utf8(body, i, &length);
    i += length;
    if (c == '\\') {
      if (i >= body.size()) return fail(start, 1, "unknown character escape");
      uint32_t e = decode_utf8(body, i, &length);
      i += length;
      switch (e) {
        case 'n': case 'r': case 't': case '\\': case '\'': case '"':
          break;
        case '0':
          if (kind == Quoted::CStr) {
            return fail(start, i - start,
                        "null characters in C string literals are not supported");
          }
          break;
        case 'x': {
          // Both bytes are tested before hex_value reads them, as that function takes its argument
          // for a hex digit unasked. The error covers just the `\x`.
          if (i + 2 > body.size() || !is_hex_digit(uint8_t(body[i])) ||
              !is_hex_digit(uint8_t(body[i + 1]))) {
            return fail(start, i - start, "numeric character escape is too short");
          }
          uint32_t value = hex_value(uint8_t(body[i])) * 16 + hex_value(uint8_t(body[i + 1]));
          i += 2;
          // `\x7F` gives 7 * 16 + 15 = 127 and passes in all kinds. `\x80` gives 128, which stands
          // for a single byte and so is left to the byte kinds and C strings.
          if (!is_bytes(kind) && kind != Quoted::CStr && value > 0x7F) {
            return fail(start, i - start, "out of range hex escape");
          }
          if (kind == Quoted::CStr && value == 0) {
            return fail(start, i - start,
                        "null characters in C string literals are not supported");
          }
          break;
        }
        case 'u': {
          if (is_bytes(kind)) {
            return fail(start, i - start, "unicode escape in byte string");
          }
          if (i >= body.size() || body[i] != '{') {
            return fail(start, i - start, "incorrect unicode escape sequence");
          }
          ++i;
          uint32_t value = 0;
          size_t digits = 0;
          bool closed = false;
          while (i < body.size()) {
            char d = body[i];
            if (d == '}') {
              ++i;
              closed = true;
              break;
            }
            if (d == '_' && digits > 0) {
              ++i;
              continue;
            }
            if (!is_hex_digit(uint8_t(d))) {
              return fail(i, 1,
                          digits == 0 ? "invalid start of unicode escape: `"
                                      : "invalid character in unicode escape: `",
                          body.substr(i, 1));
            }
            ++i;
            // Separators are not counted. With six digits at most, value stays below 2^24, so the
            // multiplication by 16 cannot overflow.
            if (++digits > 6) {
              return fail(start, i - start, "overlong unicode escape");
            }
            value = value * 16 + hex_value(uint8_t(d));
          }
          if (!closed) return fail(start, i - start, "unterminated unicode escape");
          if (digits == 0) return fail(start, i - start, "empty unicode escape");
          // Six digits can still name something that is no character: a number above 0x10FFFF, or
          // one of the surrogates 0xD800 to 0xDFFF.
          if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return fail(start, i - start, "invalid unicode character escape");
          }
          if (kind == Quoted::CStr && value == 0) {
            return fail(start, i - start,
                        "null characters in C string literals are not supported");
          }
          break;
        }
        case '\r':
        case '\n': {
          // Only the string kinds may continue over a line, and a carriage return counts only as
          // the first half of a CRLF pair.
          if (is_single(kind) || (e == '\r' && (i >= body.size() || body[i] != '\n'))) {
            return fail(start, i - start, "unknown character escape");
          }
          // A backslash at the end of a line skips the line break and the
          // indentation of the next line; nothing is added to the value.
          while (i < body.size() && (body[i] == ' ' || body[i] == '\t' ||
                                     body[i] == '\n' || body[i] == '\r')) {
            ++i;
          }
          continue;
        }
        default:
          // `i` already stands behind the escaped character, so `i - length` is where it begins,
          // and all its bytes are quoted.
          return fail(start, i - start, "unknown character escape: `",
                      body.substr(i - length, length));
      }
      ++units;
      continue;
    }
    // `i` is already past the carriage return, so body[i] is the character after it. CRLF is let
    // through in strings, where each half counts as a unit that nobody reads.
    if (c == '\r' && (is_single(kind) || i >= body.size() || body[i] != '\n')) {
      return fail(start, 1, "bare CR not allowed in string, use \\r instead");
    }
    // A bare `'` gets here from `'''`, where lex_single_quoted takes the middle quote as the body.
    if (is_single(kind) && (c == '\n' || c == '\t' || c == '\'')) {
      return fail(start, 1,
                  c == '\n'   ? "character constant must be escaped: `\\n`"
                  : c == '\t' ? "character constant must be escaped: `\\t`"
                               : "character constant must be escaped: `\\'`");
    }
    if (is_bytes(kind) && c >= 0x80) {
      return fail(start, length,
                  kind == Quoted::Byte
                      ? "non-ASCII character in byte literal"
                      : "non-ASCII character in byte string literal");
    }
    if (kind == Quoted::CStr && c == 0) {
      return fail(start, 1,
                  "null characters in C string literals are not supported");
    }
    ++units;
  }
  // Comes last, so a bad escape is reported ahead of a wrong count. `''` has 0 units, `'ab'` has
  // 2, and `'\n'` has 1 although its body is two bytes long.
  if (is_single(kind) && units != 1) {
    return fail(0, body.size(),
                units == 0 ? "empty character literal"
                           : "character literal may only contain one codepoint");
  }
  return true;
}

// Raw strings take their text as written; only characters that can never
// stand in them are refused.
bool check_raw_body(std::string_view body, Quoted kind, BodyError* error) {
  for (size_t i = 0; i < body.size();) {
    size_t length;
    uint32_t c = decode_utf8(body, i, &length);
    const char* message = nullptr;
    // A carriage return is one byte, so `i + 1` is the next character: CRLF passes, a lone one
    // does not. Backslashes get no attention here, as raw strings have no escapes.
    if (c == '\r' && (i + 1 >= body.size() || body[i + 1] != '\n')) {
      message = "bare CR not allowed in raw string";
    } else if (kind == Quoted::ByteStr && c >= 0x80) {
      message = "non-ASCII character in raw byte string literal";
    } else if (kind == Quoted::CStr && c == 0) {
      message = "null characters in C string literals are not supported";
    }
    if (message != nullptr) {
      error->offset = i;
      error->length = length;
      error->message = message;
      return false;
    }
    i += length;
  }
  return true;
}

// Characters a doc string writes as `\u{...}`: controls, invisible
// formatting and separators, private use, and combining marks (which would
// otherwise attach to the quote or the character before them).
constexpr CodeRange kEscapedInDocs[] = {
    {0x00, 0x1F},       {0x7F, 0xA0},       {0xAD, 0xAD},
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},
    {0x0610, 0x061C},   {0x064B, 0x065F},   {0x1680, 0x1680},
    {0x180E, 0x180E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},
    {0x20D0, 0x20FF},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

// The string literal the compiler puts in `#[doc = ...]`: the comment text
// with every character escaped as a char's debug form escapes it (quotes of
// both kinds and backslashes too).
std::string doc_string_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string literal = "\"";
  literal.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size();) {
    size_t length;
    uint32_t c = decode_utf8(text, i, &length);
    switch (c) {
      case '\0': literal += "\\0"; break;
      case '\t': literal += "\\t"; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\\': literal += "\\\\"; break;
      case '\'': literal += "\\'"; break;
      case '"': literal += "\\\""; break;
      default:
        // The first range also holds null, tab, line feed and carriage return, but the cases above
        // have caught them, so they keep their short forms.
        if (in_ranges(c, kEscapedInDocs, std::size(kEscapedInDocs))) {
          literal += "\\u{";
          bool started = false;
          for (int shift = 20; shift >= 0; shift -= 4) {
            uint32_t digit = (c >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
              literal += kHex[digit];
              started = true;
            }
          }
          literal += '}';
        } else {
          literal.append(text.substr(i, length));
        }
    }
    i += length;
  }
  literal += '"';
  return literal;
}

// One place kept in two ways: the byte offset cuts the text, the line and column go into spans.
// They have to move together, so go through step_over_char unless no column is passed, as with the
// byte order mark.
struct Mark {
  uint32_t offset;
  SourcePosition position;
};

// Moves `mark` past the character at its offset in `source`.
void step_over_char(std::string_view source, Mark& mark) {
  // Precondition: the mark is inside the text. The offset grows by bytes and the column by
  // characters: `é` adds 2 to the one and 1 to the other. A carriage return counts as a column of
  // its line.
  size_t length;
  uint32_t c = decode_utf8(source, mark.offset, &length);
  mark.offset += static_cast<uint32_t>(length);
  if (c == '\n') {
    ++mark.position.line;
    mark.position.column = 0;
  } else {
    ++mark.position.column;
  }
}

// One object serves one text, since run moves the finished stream out. It holds views and pointers
// only; the text and the map must outlive it. A lex_ method that succeeds leaves mark_ right
// behind what it read.
class Lexer {
 public:
  Lexer(std::string_view source, SourceMap* map, Span fixed_span)
      : source_(source), map_(map), fixed_span_(fixed_span) {}

  Result<TokenStream> run();

 private:
  // An open delimiter waiting for its partner. `stream` gathers the tokens inside until
  // close_group moves them into the group, and `open_begin` lets the group's span reach back to
  // the opening character.
  struct Frame {
    Delimiter delimiter;
    char close;
    Mark open_begin;
    Span open_span;
    TokenStream stream;
  };

  [[nodiscard]] bool at_end() const { return mark_.offset >= source_.size(); }
  // The code point `ahead` characters after the current one, or kEnd.
  [[nodiscard]] uint32_t peek(size_t ahead = 0) const;
  void bump();
  // Asking for more characters than are left does no harm, as bump stays put at the end.
  void bump_n(size_t count) {
    for (size_t i = 0; i < count; ++i) bump();
  }
  // Skips identifier characters; true when there was at least one.
  bool eat_identifier_rest();
  bool eat_digits(bool hex);
  // An identifier glued to a literal, like the `u8` in `1u8`, stays part of the literal's text.
  // Whether it means anything is not judged here.
  void eat_suffix() {
    if (is_id_start(peek())) eat_identifier_rest();
  }

  [[nodiscard]] std::string_view text_since(const Mark& begin) const {
    return source_.substr(begin.offset, mark_.offset - begin.offset);
  }
  Span span_between(const Mark& begin, const Mark& end);
  Span span_since(const Mark& begin) { return span_between(begin, mark_); }
  // The mark `offset` bytes into the text, walking from `from`.
  [[nodiscard]] Mark walk(Mark from, size_t offset) const;
  // The error over the text from `begin` to `end`; its message is the
  // parts joined. Messages are put together here, once, rather than as
  // string temporaries at every place that fails.
  Status error_between(const Mark& begin, const Mark& end,
                       std::string_view message, std::string_view detail = {},
                       std::string_view tail = {});
  // An error over the one character at `at`.
  Status error_at_char(const Mark& at, std::string_view message,
                       std::string_view detail = {},
                       std::string_view tail = {});

  // The stream of the innermost open group, or the top one. The reference may go stale when
  // frames_ changes, so take it right before pushing tokens.
  TokenStream& out() { return frames_.empty() ? top_ : frames_.back().stream; }

  Status lex_token();
  Status lex_comment();
  Status lex_doc_comment(const Mark& begin, std::string_view text, bool inner,
                         bool block);
  Status lex_identifier_or_prefixed();
  Status lex_raw_identifier();
  Status lex_number();
  Status lex_quoted(Mark begin, Quoted kind);
  Status lex_raw_string(Mark begin, Quoted kind);
  Status lex_quote();
  Status lex_single_quoted(Mark begin, Quoted kind);
  Status lex_punct();
  Status close_group(char close);
  Status check_literal_body(const Mark& body_begin, std::string_view body,
                            Quoted kind, bool raw);

  std::string_view source_;
  SourceMap* map_;
  Span fixed_span_;
  // Lines count from 1 and columns from 0.
  Mark mark_{0, {1, 0}};
  TokenStream top_;
  std::vector<Frame> frames_;
};

// Decodes afresh from the current offset on each call, since characters differ in length and
// `ahead` counts characters. The lexer looks three ahead at most.
uint32_t Lexer::peek(size_t ahead) const {
  size_t at = mark_.offset;
  for (size_t i = 0;; ++i) {
    if (at >= source_.size()) return kEnd;
    size_t length;
    uint32_t c = decode_utf8(source_, at, &length);
    if (i == ahead) return c;
    at += length;
  }
}

void Lexer::bump() {
  if (!at_end()) step_over_char(source_, mark_);
}

// Does not ask whether the first character may start an identifier; the callers have settled that
// before.
bool Lexer::eat_identifier_rest() {
  bool any = false;
  while (is_id_continue(peek())) {
    bump();
    any = true;
  }
  return any;
}

// Digits of the literal's radix and `_` separators; true when a digit came.
bool Lexer::eat_digits(bool hex) {
  // A `_` is eaten but does not count as a digit, so `0x_` gives false and is reported as a number
  // without digits.
  bool any = false;
  for (;;) {
    uint32_t c = peek();
    if (c == '_') {
      bump();
    } else if (hex ? is_hex_digit(c) : is_ascii_digit(c)) {
      bump();
      any = true;
    } else {
      return any;
    }
  }
}

Span Lexer::span_between(const Mark& begin, const Mark& end) {
  // Without a map, tokens and errors alike get the one fixed span, and no positions are recorded.
  if (map_ == nullptr) return fixed_span_;
  // Each call adds an entry, which is why callers keep the span they get and reuse it. `end` is
  // the mark behind the last character.
  return map_->add(SpanInfo{begin.position, end.position, begin.offset,
                            end.offset});
}

// `offset` is in bytes, but the steps are whole characters, so line and column come out right. A
// target inside a character ends behind it, and one past the text ends at the text's end.
Mark Lexer::walk(Mark from, size_t offset) const {
  size_t target = from.offset + offset;
  while (from.offset < target && from.offset < source_.size()) {
    step_over_char(source_, from);
  }
  return from;
}

Status Lexer::error_between(const Mark& begin, const Mark& end,
                            std::string_view message, std::string_view detail,
                            std::string_view tail) {
  Text text;
  text.reserve(message.size() + detail.size() + tail.size());
  text.append(message);
  text.append(detail);
  text.append(tail);
  return SyntaxError::at(span_between(begin, end), text);
}

Status Lexer::error_at_char(const Mark& at, std::string_view message,
                            std::string_view detail, std::string_view tail) {
  // Stays 0 at the end of the text, where there is no character to cover, and the range is then
  // empty.
  size_t length = 0;
  if (at.offset < source_.size()) decode_utf8(source_, at.offset, &length);
  return error_between(at, walk(at, length), message, detail, tail);
}

Result<TokenStream> Lexer::run() {
  // Offsets and columns are 32-bit; refuse text they cannot describe.
  if (source_.size() >= std::numeric_limits<uint32_t>::max()) {
    return SyntaxError::at(fixed_span_, "source text is too large");
  }
  // Everything after this loop takes the answers of decode_utf8 as they come, so the whole text is
  // checked before the first token is read.
  for (size_t at = 0; at < source_.size();) {
    size_t length = utf8_sequence_length(source_, at);
    if (length == 0) {
      // The bytes before `at` have passed, so walk can decode them to find the line and column.
      // The bad byte cannot be decoded and is counted by hand as one byte and one column.
      Mark bad = walk(mark_, at);
      Mark after = bad;
      ++after.offset;
      ++after.position.column;
      return SyntaxError::at(span_between(bad, after),
                             "source text is not valid UTF-8");
    }
    at += length;
  }
  // A byte order mark at the very start is not part of the text.
  if (source_.substr(0, 3) == "\xEF\xBB\xBF") mark_.offset = 3;

  while (!at_end()) QUARN_TRY_STATUS(lex_token());
  // Frames left over are delimiters without a partner. The innermost is reported: for `( [` that
  // is the `[`.
  if (!frames_.empty()) {
    return SyntaxError::at(frames_.back().open_span,
                           "this file contains an unclosed delimiter");
  }
  return std::move(top_);
}

Status Lexer::lex_token() {
  uint32_t c = peek();
  if (is_whitespace(c)) {
    bump();
    return {};
  }
  // Tested ahead of punctuation, because `/` alone is a punctuation character as well.
  if (c == '/' && (peek(1) == '/' || peek(1) == '*')) return lex_comment();
  // Must come before the general identifier case, which takes `r#` for the start of a raw string.
  // The character after the `#` decides: a letter as in `r#type`, or a quote as in `r#"a"#`.
  if (c == 'r' && peek(1) == '#' && is_id_start(peek(2))) {
    return lex_raw_identifier();
  }
  if (is_id_start(c)) return lex_identifier_or_prefixed();
  if (is_ascii_digit(c)) return lex_number();
  if (c == '"') return lex_quoted(mark_, Quoted::Str);
  if (c == '\'') return lex_quote();

  struct Opener {
    char open, close;
    Delimiter delimiter;
  };
  static constexpr Opener kOpeners[] = {
      {'(', ')', Delimiter::Parenthesis},
      {'[', ']', Delimiter::Bracket},
      {'{', '}', Delimiter::Brace},
  };
  // Each pair is tried for both its ends. An opener takes only itself; later calls read the
  // contents with the new frame on top, so deep nesting grows frames_ and not the call stack.
  for (const Opener& opener : kOpeners) {
    if (c == static_cast<uint32_t>(opener.open)) {
      Mark begin = mark_;
      bump();
      Span open_span = span_since(begin);
      frames_.push_back(Frame{opener.delimiter, opener.close, begin,
                              open_span, TokenStream()});
      return {};
    }
    if (c == static_cast<uint32_t>(opener.close)) return close_group(opener.close);
  }
  if (is_punct_char(c)) return lex_punct();

  std::string message = "unknown start of token: ";
  if (c == '\\') {
    message += "\\";
  } else if (c >= 0x20 && c != 0x7F) {
    size_t length;
    decode_utf8(source_, mark_.offset, &length);
    message += source_.substr(mark_.offset, length);
  } else {
    static constexpr char kHex[] = "0123456789abcdef";
    message += "\\u{";
    // Only control characters get here, all below 0x80, so two hex digits are enough: 0x7F gives
    // `7f`, and 0x07 just `7`.
    if (c >= 0x10) message += kHex[c >> 4];
    message += kHex[c & 0xF];
    message += "}";
  }
  return error_at_char(mark_, message);
}

Status Lexer::close_group(char close) {
  Mark begin = mark_;
  if (frames_.empty()) {
    return error_at_char(begin, "unexpected closing delimiter: `",
                         std::string_view(&close, 1), "`");
  }
  // Only the innermost frame is compared. In `( [ )` the `)` meets the frame of the `[` and is an
  // error, though a matching `(` is open further out.
  if (frames_.back().close != close) {
    return error_at_char(begin, "mismatched closing delimiter: `",
                         std::string_view(&close, 1), "`");
  }
  bump();
  Span close_span = span_since(begin);
  // The frame has to be popped before out() is called, so that out() means the enclosing stream;
  // with the frame still there, the group would be pushed into the wrong one.
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  // mark_ is already past the closing delimiter, so this span covers both delimiters and what is
  // between.
  Span whole = span_since(frame.open_begin);
  out().push(TokenTree::group(make_group(frame.delimiter,
                                         std::move(frame.stream), whole,
                                         frame.open_span, close_span, 0,
                                         nullptr)));
  return {};
}

Status Lexer::lex_comment() {
  Mark begin = mark_;
  if (peek(1) == '/') {
    // `///` (but not `////`) is an outer doc comment, `//!` an inner one.
    uint32_t third = peek(2);
    bool outer = third == '/' && peek(3) != '/';
    bool inner = third == '!';
    while (!at_end() && peek() != '\n') bump();
    // A plain comment leaves no token. mark_ stays at the `\n`, which the next call skips as
    // whitespace.
    if (!outer && !inner) return {};
    std::string_view text = text_since(begin).substr(3);
    // With CRLF line ends the `\n` is outside the text, so lex_doc_comment would take the `\r`
    // before it for a lone one.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return lex_doc_comment(begin, text, inner, false);
  }
  // `/**` (but not `/***` or `/**/`) is an outer doc comment, `/*!` an
  // inner one. Block comments nest.
  uint32_t third = peek(2);
  bool outer = third == '*' && peek(3) != '*' && peek(3) != '/';
  bool inner = third == '!';
  bump_n(2);
  size_t depth = 1;
  while (depth > 0) {
    if (at_end()) {
      return error_between(begin, walk(begin, 2),
                           outer || inner ? "unterminated block doc-comment"
                                          : "unterminated block comment");
    }
    uint32_t c = peek();
    if (c == '/' && peek(1) == '*') {
      bump_n(2);
      ++depth;
    } else if (c == '*' && peek(1) == '/') {
      bump_n(2);
      --depth;
    } else {
      bump();
    }
  }
  if (!outer && !inner) return {};
  std::string_view text = text_since(begin);
  return lex_doc_comment(begin, text.substr(3, text.size() - 5), inner, true);
}

Status Lexer::lex_doc_comment(const Mark& begin, std::string_view text,
                              bool inner, bool block) {
  // Line breaks come as `\n` only, as the compiler reads its files; a
  // lone carriage return is refused as it refuses it.
  std::string value;
  value.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // Drops the `\r` of a CRLF pair; the next turn copies the `\n`.
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      // Both kinds of doc comment open with three characters.
      return error_at_char(walk(begin, 3 + i),
                           block ? "bare CR not allowed in block doc-comment"
                                 : "bare CR not allowed in doc-comment");
    }
    value += text[i];
  }
  // All tokens made from the comment share this span, so an error at one of them points to the
  // whole comment.
  Span span = span_since(begin);
  std::string literal = doc_string_literal(value);

  // `/// hi` becomes `#[doc = " hi"]` with its leading space kept; an inner comment gets a `!`
  // after the `#`.
  TokenStream attribute;
  attribute.push(TokenTree::ident("doc", span));
  attribute.push(TokenTree::punct('=', Spacing::Alone, span));
  attribute.push(TokenTree::literal(literal, span));
  TokenStream& into = out();
  into.push(TokenTree::punct('#', Spacing::Alone, span));
  if (inner) into.push(TokenTree::punct('!', Spacing::Alone, span));
  into.push(TokenTree::group(Delimiter::Bracket, std::move(attribute), span));
  return {};
}

Status Lexer::lex_raw_identifier() {
  Mark begin = mark_;
  bump_n(2);
  Mark name_begin = mark_;
  // lex_token has already seen that this character can start an identifier.
  bump();
  eat_identifier_rest();
  std::string_view name = text_since(name_begin);
  if (is_path_keyword(name)) {
    return error_between(begin, mark_, "`", name,
                         "` cannot be a raw identifier");
  }
  uint32_t next = peek();
  if (next == '#' || next == '"' || next == '\'') {
    return error_between(begin, mark_, "prefix `r#", name, "` is unknown");
  }
  // The token's text is the bare name, and the flag records that it was raw; the span takes in the
  // `r#` too.
  out().push(TokenTree::ident(name, span_since(begin), true));
  return {};
}

Status Lexer::lex_identifier_or_prefixed() {
  Mark begin = mark_;
  uint32_t c = peek();
  // A quote or `#` must follow the prefix directly, so names such as `bar`, `crate` or `ref` fail
  // all the tests below and are read as identifiers.
  uint32_t next = peek(1);
  uint32_t third = peek(2);
  // Prefixed literals: b'x', b"..", br"..", c"..", cr"..", r"..", r#".."#.
  if (c == 'b' && next == '\'') {
    bump();
    return lex_single_quoted(begin, Quoted::Byte);
  }
  if ((c == 'b' || c == 'c') && next == '"') {
    bump();
    return lex_quoted(begin, c == 'b' ? Quoted::ByteStr : Quoted::CStr);
  }
  if ((c == 'b' || c == 'c') && next == 'r' && (third == '"' || third == '#')) {
    // lex_raw_string wants mark_ behind the `r`; `begin` still points at the prefix, which belongs
    // to the literal's text.
    bump_n(2);
    return lex_raw_string(begin, c == 'b' ? Quoted::ByteStr : Quoted::CStr);
  }
  if (c == 'r' && (next == '"' || next == '#')) {
    bump();
    return lex_raw_string(begin, Quoted::Str);
  }
  bump();
  eat_identifier_rest();
  std::string_view name = text_since(begin);
  // Since the 2021 edition an identifier glued to `#`, `"` or `'` is a
  // reserved prefix, not two tokens.
  uint32_t after = peek();
  if (after == '#' || after == '"' || after == '\'') {
    return error_between(begin, mark_, "prefix `", name, "` is unknown");
  }
  out().push(TokenTree::ident(name, span_since(begin)));
  return {};
}

Status Lexer::check_literal_body(const Mark& body_begin, std::string_view body,
                                 Quoted kind, bool raw) {
  BodyError error;
  bool ok = raw ? check_raw_body(body, kind, &error)
                : check_quoted_body(body, kind, &error);
  if (ok) return {};
  // The lexer is already past the literal, so the faulty place is found again by walking from the
  // start of the body.
  Mark from = walk(body_begin, error.offset);
  Mark to = walk(from, error.length == 0 ? 0 : error.length);
  // A message with a detail ends in an opening backquote, which this closes.
  return error_between(from, to, error.message, error.detail,
                       error.detail.empty() ? "" : "`");
}

// At the opening `"`; `begin` is where the literal's prefix starts.
Status Lexer::lex_quoted(Mark begin, Quoted kind) {
  Mark quote = mark_;
  bump();
  Mark body_begin = mark_;
  for (;;) {
    if (at_end()) {
      // Indexed by Quoted. The single-quoted kinds do not come through here, so their places are
      // empty.
      static constexpr const char* kMessages[] = {
          "", "", "unterminated double quote string",
          "unterminated double quote byte string",
          "unterminated C string"};
      return error_between(begin, walk(quote, 1),
                           kMessages[static_cast<int>(kind)]);
    }
    uint32_t c = peek();
    if (c == '"') break;
    bump();
    // Takes the escaped character along, whatever it is: the quote in `\"` does not end the
    // literal, while the one after `\\` does.
    if (c == '\\') bump();
  }
  std::string_view body = text_since(body_begin);
  bump();
  // The body was cut before the closing quote, so a suffix ends up in the token's text but is not
  // checked as content.
  eat_suffix();
  QUARN_TRY_STATUS(check_literal_body(body_begin, body, kind, false));
  out().push(TokenTree::literal(text_since(begin), span_since(begin)));
  return {};
}

// At the first `#` or the `"` after the `r` of a raw string's prefix.
Status Lexer::lex_raw_string(Mark begin, Quoted kind) {
  size_t hashes = 0;
  while (peek() == '#') {
    bump();
    ++hashes;
  }
  if (hashes > kMaxRawHashes) {
    return error_between(begin, mark_,
                         "too many `#` symbols: raw strings may be delimited "
                         "by up to 255 `#` symbols");
  }
  // `r#x` was read as a raw identifier, but `r##x` comes this way and is reported at its `x`.
  if (peek() != '"') {
    if (at_end()) return error_between(begin, mark_, "unterminated raw string");
    size_t length;
    decode_utf8(source_, mark_.offset, &length);
    return error_at_char(mark_,
                         "found invalid character; only `#` is allowed in raw "
                         "string delimitation: ",
                         source_.substr(mark_.offset, length));
  }
  bump();
  Mark body_begin = mark_;
  for (;;) {
    if (at_end()) {
      return error_between(begin, walk(body_begin, 0), "unterminated raw string");
    }
    if (peek() == '"') {
      Mark body_end = mark_;
      bump();
      size_t closing = 0;
      // Counts no further than needed: after `r#"a"##` the last `#` is left for the next token.
      while (closing < hashes && peek() == '#') {
        bump();
        ++closing;
      }
      if (closing == hashes) {
        std::string_view body = source_.substr(
            body_begin.offset, body_end.offset - body_begin.offset);
        eat_suffix();
        QUARN_TRY_STATUS(check_literal_body(body_begin, body, kind, true));
        out().push(TokenTree::literal(text_since(begin), span_since(begin)));
        return {};
      }
      // With too few `#` the quote was content: in `r##"a"# b"##` the second quote has one of the
      // two it needs. The next character is tested afresh, as it may be the closing quote.
      continue;
    }
    bump();
  }
}

// At the opening `'` of a character or byte literal. The literal ends at
// the next unescaped `'`; a line break or a comment start before it means
// the quote was never closed.
Status Lexer::lex_single_quoted(Mark begin, Quoted kind) {
  Mark quote = mark_;
  bump();
  Mark body_begin = mark_;
  bool terminated = false;
  // One character with a quote right behind it is settled here, because the loop below would give
  // up at the `/` of `'/'` and stop too early in `'''`.
  if (peek(1) == '\'' && peek() != '\\') {
    bump();
    terminated = true;
  } else {
    for (;;) {
      uint32_t c = peek();
      if (c == '\'') {
        terminated = true;
        break;
      }
      if (c == '/' || c == kEnd || (c == '\n' && peek(1) != '\'')) break;
      bump();
      // Passes the escaped character unseen, so `'\''` ends at its last quote.
      if (c == '\\') bump();
    }
  }
  if (!terminated || peek() != '\'') {
    return error_between(begin, walk(quote, 1),
                         kind == Quoted::Byte ? "unterminated byte constant"
                                              : "unterminated character literal");
  }
  std::string_view body = text_since(body_begin);
  bump();
  eat_suffix();
  QUARN_TRY_STATUS(check_literal_body(body_begin, body, kind, false));
  out().push(TokenTree::literal(text_since(begin), span_since(begin)));
  return {};
}

// At a `'`: a lifetime or label (`'a`, `'static`, `'r#a`), or a character
// literal. `'ab'` is a (bad) character literal, `'ab` a lifetime.
Status Lexer::lex_quote() {
  Mark begin = mark_;
  uint32_t first = peek(1);
  // In `'a'` the closing quote is two characters on, so it is a character literal; `'ab` has none
  // there. Digits are let in so that `'12` gets a message of its own.
  bool can_be_lifetime =
      peek(2) != '\'' && (is_id_start(first) || is_ascii_digit(first));
  if (!can_be_lifetime) return lex_single_quoted(begin, Quoted::Char);

  bump();
  Mark name_begin = mark_;
  bool raw = first == 'r' && peek(1) == '#' && is_id_start(peek(2));
  if (raw) bump_n(2);
  Mark name_start = mark_;
  bump();
  eat_identifier_rest();
  if (!raw && peek() == '\'') {
    // Going back costs nothing, as no token was pushed and no span added since `begin`.
    mark_ = begin;
    return lex_single_quoted(begin, Quoted::Char);
  }
  if (is_ascii_digit(first)) {
    return error_between(begin, mark_, "lifetimes cannot start with a number");
  }
  std::string_view name = text_since(name_start);
  if (raw && is_path_keyword(name)) {
    return error_between(begin, mark_, "`", name, "` cannot be a raw lifetime");
  }
  // A lifetime is two tokens, a joint `'` and an identifier. For `'r#a` the identifier's span
  // starts at the `r`, but its text is only `a`.
  Span quote_span = span_between(begin, name_begin);
  Span name_span = span_since(name_begin);
  TokenStream& into = out();
  into.push(TokenTree::punct('\'', Spacing::Joint, quote_span));
  into.push(TokenTree::ident(name, name_span, raw));
  return {};
}

Status Lexer::lex_number() {
  Mark begin = mark_;
  enum { Decimal, Binary, Octal, Hex } base = Decimal;
  if (peek() == '0') {
    uint32_t prefix = peek(1);
    if (prefix == 'b') base = Binary;
    else if (prefix == 'o') base = Octal;
    else if (prefix == 'x') base = Hex;
  }
  bool is_float = false;
  // Stays true for decimal numbers, since lex_token comes here only on a digit.
  bool digits = true;
  if (base != Decimal) {
    bump_n(2);
    // Binary and octal numbers take any decimal digit for now, so that `0b12` is reported at its
    // `2` further down and not split into two tokens.
    digits = eat_digits(base == Hex);
  } else {
    eat_digits(false);
  }
  if (digits) {
    uint32_t c = peek();
    uint32_t next = peek(1);
    // `1.` is a float, but `1..2` is a range and `1.foo()` a method call.
    if (c == '.' && next != '.' && !is_id_start(next)) {
      bump();
      is_float = true;
      // `1.` may end here. An exponent is looked for only after a fraction, as in `1.5e3`; in
      // `1.e3` the `e` can start an identifier, so the dot was not taken.
      if (is_ascii_digit(peek())) {
        eat_digits(false);
        if (peek() == 'e' || peek() == 'E') {
          bump();
          if (peek() == '+' || peek() == '-') bump();
          if (!eat_digits(false)) {
            return error_between(begin, mark_,
                                 "expected at least one digit in exponent");
          }
        }
      }
    } else if (c == 'e' || c == 'E') {
      // An exponent without a dot, as in `2e10`. In `0x1e3` the `e` was already eaten as a digit,
      // while `0b1e3` does come here and is refused as a float below.
      bump();
      is_float = true;
      if (peek() == '+' || peek() == '-') bump();
      if (!eat_digits(false)) {
        return error_between(begin, mark_,
                             "expected at least one digit in exponent");
      }
    }
  }
  // Taken before the suffix, so that the digit check below does not read the suffix as digits.
  Mark digits_end = mark_;
  eat_suffix();
  if (!digits) {
    return error_between(begin, mark_, "no valid digits found for number");
  }
  static constexpr const char* kBaseNames[] = {"", "binary", "octal",
                                               "hexadecimal"};
  if (is_float && base != Decimal) {
    return error_between(begin, mark_, kBaseNames[base],
                         " float literal is not supported");
  }
  if (base == Binary || base == Octal) {
    // A character and not a number, as the text is compared by character code. `_` has to be let
    // off because its code lies above both limits.
    uint32_t limit = base == Binary ? '1' : '7';
    std::string_view text = source_.substr(
        begin.offset + 2, digits_end.offset - begin.offset - 2);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '_' && static_cast<uint32_t>(text[i]) > limit) {
        // `i` counts from behind the two-byte prefix: in `0b102` the `2` is at i = 2, so the walk
        // covers 4 bytes.
        Mark at = walk(begin, 2 + i);
        return error_at_char(at, "invalid digit for a base ",
                             base == Binary ? "2" : "8", " literal");
      }
    }
  }
  out().push(TokenTree::literal(text_since(begin), span_since(begin)));
  return {};
}

Status Lexer::lex_punct() {
  Mark begin = mark_;
  // The cast loses nothing, since is_punct_char accepts only ASCII characters.
  char c = static_cast<char>(peek());
  bump();
  Span span = span_since(begin);
  // Joint exactly when the next token is punctuation written right after
  // this one: a comment, a lifetime or a character literal that follows
  // leaves it alone, as the compiler does.
  uint32_t next = peek();
  // In `->` the `-` is joint, and the `>` is alone if a space follows. In `&'a` the `&` is alone,
  // because `'` is not among the punctuation characters.
  bool joint = is_punct_char(next) &&
               !(next == '/' && (peek(1) == '/' || peek(1) == '*'));
  out().push(TokenTree::punct(c, joint ? Spacing::Joint : Spacing::Alone, span));
  return {};
}

}  // namespace

Result<TokenStream> lex(std::string_view source, SourceMap* map,
                        Span fixed_span) {
  // Pass a null `map` to give all tokens `fixed_span`. With a map, that span is used only to
  // report a text that is too large.
  return Lexer(source, map, fixed_span).run();
}

}  // namespace quarn
