#include "syntax/lit.h"

#include "syntax/cursor.h"
#include "syntax/path.h"
#include "syntax/unicode_xid.h"
#include "syntax/utf8.h"

namespace quarn {
namespace {

// The small helpers marked inline are expanded where they are used when
// the grammar is compiled with optimization (CMake's Release builds;
// the crate's own build compiles it at -O0).
inline bool is_dec_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Characters that start an identifier, as far as suffixes go; any non-ASCII
// byte is taken as part of one (the host lexer already checked them).
bool is_ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c >= 0x80;
}

// A suffix is empty or an identifier other than `_`.
bool is_valid_suffix(TextView s) {
  if (s.empty()) return true;
  if (!is_ident_start(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!is_ident_start(static_cast<unsigned char>(c)) && !is_dec_digit(c)) {
      return false;
    }
  }
  return s != "_";
}

inline bool is_byte_kind(LitKind kind) {
  return kind == LitKind::ByteStr || kind == LitKind::Byte;
}

// Decodes the contents between the quotes of a literal of `kind` (one of
// the quoted kinds). Returns false on anything the host lexer would have
// refused.
bool decode_escapes(TextView in, LitKind kind, Text& out) {
  // Byte literals: ASCII only, `\x` up to 0xFF, no `\u`. C strings: `\x`
  // up to 0xFF, no NUL. Strings of every kind: `\` + newline skips the
  // whitespace that follows.
  const bool bytes = is_byte_kind(kind);
  const bool c_string = kind == LitKind::CStr;
  const bool continuation = kind != LitKind::Char && kind != LitKind::Byte;
  size_t i = 0;
  while (i < in.size()) {
    char c = in[i++];
    if (c != '\\') {
      if (bytes && static_cast<unsigned char>(c) >= 0x80) return false;
      out += c;
      continue;
    }
    if (i == in.size()) return false;
    char e = in[i++];
    // What the escape stands for.
    uint32_t cp = 0;
    // The escapes of one character, and the characters they stand for.
    size_t simple = TextView("nrt\\'\"0").find(e);
    if (simple != TextView::npos) {
      cp = static_cast<unsigned char>("\n\r\t\\'\"\0"[simple]);
    } else if (e == 'x') {
      if (i + 2 > in.size()) return false;
      int hi = digit_value(in[i]), lo = digit_value(in[i + 1]);
      if (hi > 15 || lo > 15) return false;
      cp = static_cast<uint32_t>(hi * 16 + lo);
      i += 2;
      if (cp > 0x7F && !bytes && !c_string) return false;
    } else if (e == 'u') {
      if (bytes || i >= in.size() || in[i] != '{') return false;
      ++i;
      int digits = 0;
      while (i < in.size() && in[i] != '}') {
        char d = in[i++];
        if (d == '_') {
          if (digits == 0) return false;
          continue;
        }
        int v = digit_value(d);
        if (v > 15 || ++digits > 6) return false;
        cp = cp * 16 + static_cast<uint32_t>(v);
      }
      if (i >= in.size() || digits == 0) return false;
      ++i;  // '}'
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    } else if ((e == '\n' || e == '\r') && continuation) {
      if (e == '\r' && (i >= in.size() || in[i] != '\n')) return false;
      while (i < in.size() && (in[i] == ' ' || in[i] == '\t' ||
                               in[i] == '\n' || in[i] == '\r')) {
        ++i;
      }
      continue;
    } else {
      return false;
    }
    // A C string holds no NUL, however it is written.
    if (cp == 0 && c_string) return false;
    // In byte and C strings `\xFF` is that byte, not a character.
    if (e == 'x') {
      out += static_cast<char>(cp);
    } else {
      append_utf8(out, cp);
    }
  }
  return true;
}

// What a literal decodes to; the decoders below fill it in and return
// false for text of no form they read.
struct Decoded {
  LitKind kind = LitKind::Verbatim;
  Text value;
  TextView suffix;
  uint32_t radix = 10;
};

// `"..."`, `r#"..."#` and their byte and C forms, after the prefix letter.
bool decode_string(TextView text, Decoded& out) {
  size_t close;
  if (!text.empty() && text[0] == 'r') {
    size_t open = text.find_first_not_of('#', 1);
    if (open == TextView::npos || text[open] != '"') return false;
    // The body ends at the first `"` followed by the `#`s it opened with.
    TextView hashes = text.substr(1, open - 1);
    size_t start = open + 1;
    close = text.find('"', start);
    while (close != TextView::npos &&
           text.substr(close + 1, hashes.size()) != hashes) {
      close = text.find('"', close + 1);
    }
    if (close == TextView::npos) return false;
    out.value.assign(text.substr(start, close - start));
    if (is_byte_kind(out.kind)) {
      for (char c : out.value) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
      }
    }
    close += hashes.size();
  } else {
    if (text.empty() || text[0] != '"') return false;
    // The closing quote is the first one not escaped.
    close = 1;
    while (close < text.size() && text[close] != '"') {
      close += text[close] == '\\' ? 2 : 1;
    }
    if (close >= text.size()) return false;
    if (!decode_escapes(text.substr(1, close - 1), out.kind, out.value)) {
      return false;
    }
  }
  out.suffix = text.substr(close + 1);
  return is_valid_suffix(out.suffix);
}

// `'x'` and `b'x'`, after the prefix letter: exactly one character.
bool decode_char(TextView text, Decoded& out) {
  // A suffix holds no quote, so the closing quote is the last one.
  size_t close = text.rfind('\'');
  if (close == 0 || close == TextView::npos) return false;
  TextView contents = text.substr(1, close - 1);
  // A quote, a newline, a return or a tab stands for itself only escaped.
  if (contents.empty() ||
      (contents.size() == 1 && TextView("'\n\r\t").find(contents[0]) !=
                                   TextView::npos)) {
    return false;
  }
  if (!decode_escapes(contents, out.kind, out.value)) return false;
  size_t characters = out.value.size();
  if (out.kind == LitKind::Char) {
    characters = 0;
    for (char c : out.value) {  // count UTF-8 lead bytes
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
  }
  if (characters != 1) return false;
  out.suffix = text.substr(close + 1);
  return is_valid_suffix(out.suffix);
}

// Consumes `[0-9_]*` from `text` at `i`.
inline size_t skip_dec(TextView text, size_t i) {
  while (i < text.size() && (is_dec_digit(text[i]) || text[i] == '_')) ++i;
  return i;
}

bool decode_number(TextView text, Decoded& out) {
  out.kind = LitKind::Int;
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    out.radix = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    i = 2;
    bool any_digit = false;
    while (i < text.size()) {
      char c = text[i];
      if (c == '_') {
        ++i;
        continue;
      }
      int v = digit_value(c);
      bool digit_here = out.radix == 16 ? v < 16 : is_dec_digit(c);
      if (!digit_here) break;
      // `0b12`, `0o9`: reserved forms, not literals.
      if (v >= static_cast<int>(out.radix)) return false;
      any_digit = true;
      ++i;
    }
    if (!any_digit) return false;
    out.value.assign(text.substr(2, i - 2));
    if (i < text.size() && out.radix != 16 &&
        (text[i] == 'e' || text[i] == 'E')) {
      return false;
    }
  } else {
    i = skip_dec(text, 0);
    size_t int_end = i;
    bool is_float = false;
    if (i < text.size() && text[i] == '.') {
      char next = i + 1 < text.size() ? text[i + 1] : '\0';
      if (next != '.' && next != '_' &&
          !is_ident_start(static_cast<unsigned char>(next))) {
        is_float = true;
        ++i;
        if (i < text.size() && is_dec_digit(text[i])) {
          i = skip_dec(text, i);
        } else if (i < text.size()) {
          return false;  // `1.` takes no suffix or exponent
        }
      }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      // An exponent: an optional sign, then digits and `_` with at least
      // one digit (`1e` and `1e_` are no literals).
      size_t digits = i + 1;
      if (digits < text.size() &&
          (text[digits] == '+' || text[digits] == '-')) {
        ++digits;
      }
      size_t end = skip_dec(text, digits);
      if (text.substr(digits, end - digits).find_first_not_of('_') ==
          TextView::npos) {
        return false;
      }
      is_float = true;
      i = end;
    }
    if (is_float) out.kind = LitKind::Float;
    out.value.assign(text.substr(0, is_float ? i : int_end));
  }
  out.suffix = text.substr(i);
  return is_valid_suffix(out.suffix);
}

// The token's text decoded, or a Verbatim record with nothing decoded (as
// for the identifiers `true` and `false`).
Decoded decoded(const TokenTree& token) {
  TextView text = token.text();
  Decoded out;
  bool read = false;
  if (!text.empty() && is_dec_digit(text[0])) {
    read = decode_number(text, out);
  } else if (!text.empty()) {
    // The prefix letter of the byte and C forms says which kind the quotes
    // that follow make.
    out.kind = LitKind::Str;
    if (text[0] == 'b' || text[0] == 'c') {
      out.kind = text[0] == 'b' ? LitKind::ByteStr : LitKind::CStr;
      text = text.substr(1);
    }
    if (!text.empty() && text[0] == '\'' && out.kind != LitKind::CStr) {
      out.kind = out.kind == LitKind::Str ? LitKind::Char : LitKind::Byte;
      read = decode_char(text, out);
    } else {
      read = decode_string(text, out);
    }
  }
  if (!read) {
    out.kind = LitKind::Verbatim;
    out.value.clear();
    out.suffix = TextView();
    out.radix = 10;
  }
  return out;
}

}  // namespace

bool is_lit_token(const TokenTree& token) {
  return token.is_literal() || token.is_keyword("true") ||
         token.is_keyword("false");
}

void mark_lit(SyntaxTree& tree, NodeId id, TokenPosition token) {
  SyntaxNode& node = tree.node(id);
  node.kind = NodeKind::Lit;
  node.anchor = token;
  const TokenTree& literal = *tree.at(token).peek();
  LitKind kind = literal.is_literal() ? decoded(literal).kind : LitKind::Bool;
  node.flags = static_cast<uint8_t>(kind);
}

// A Bool's token decodes to nothing: no value, no suffix, radix 10.
Text Lit::value() const { return decoded(token()).value; }

Text Lit::suffix() const { return decoded(token()).suffix; }

uint32_t Lit::radix() const { return decoded(token()).radix; }

TextView parse_u64(TextView digits, uint32_t radix, uint64_t& out) {
  uint64_t value = 0;
  bool any = false;
  for (char c : digits) {
    if (c == '_') continue;
    int v = digit_value(c);
    if (v >= static_cast<int>(radix)) return "invalid digit found in string";
    any = true;
    uint64_t base = radix;
    if (value > (kUint64Max - static_cast<uint64_t>(v)) / base) {
      return "number too large to fit in target type";
    }
    value = value * base + static_cast<uint64_t>(v);
  }
  if (!any) return "cannot parse integer from empty string";
  out = value;
  return {};
}

namespace {

// Splits the text of a `crate = "..."` value into the tokens the compiler
// would make of it, as far as a path can hold them: identifiers (raw ones
// too) and `:`, with whitespace and comments between them. Any other
// character could only lex into a token that no path holds, so it ends the
// scan, as does text that is not UTF-8 anywhere; every such text fails
// with the same message, which the caller makes.
class PathScanner {
 public:
  PathScanner(TextView text, Span span) : text_(text), span_(span) {}

  // False when the text holds anything else.
  bool scan(TokenStream& out) {
    for (size_t at = 0, length; at < text_.size(); at += length) {
      length = utf8_sequence_length(text_, at);
      if (length == 0) return false;
    }
    // A byte order mark at the very start is not part of the text.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    while (at_ < text_.size()) {
      size_t length;
      uint32_t c = code_point(0, length);
      if (is_whitespace(c)) {
        at_ += length;
      } else if (c == '/' && (byte(1) == '/' || byte(1) == '*')) {
        if (!skip_comment()) return false;
      } else if (c == ':') {
        ++at_;
        out.push(TokenTree::punct(
            ':', byte(0) == ':' ? Spacing::Joint : Spacing::Alone, span_));
      } else if (is_id_start(c)) {
        size_t raw_start_length = 0;
        bool raw = c == 'r' && byte(1) == '#' &&
                   is_id_start(code_point(2, raw_start_length));
        if (raw) {
          at_ += 2;
          length = raw_start_length;
        }
        size_t begin = at_;
        do {
          at_ += length;
        } while (is_xid_continue(code_point(0, length)));
        TextView name = text_.substr(begin, at_ - begin);
        if (raw) {
          for (TextView keyword : kNeverRaw) {
            if (name == keyword) return false;
          }
        }
        // An identifier directly followed by a quote or `#` is a
        // literal's or a reserved prefix, never part of a path.
        char after = byte(0);
        if (after == '"' || after == '\'' || after == '#') return false;
        out.push(TokenTree::ident(name, span_, raw));
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  // The identifiers that have no raw form.
  static constexpr TextView kNeverRaw[] = {"_", "crate", "self", "super",
                                           "Self"};

  static bool is_whitespace(uint32_t c) {
    // The whitespace of source text: tab to carriage return, and these.
    static constexpr uint32_t kOthers[] = {' ',    0x85,   0x200E,
                                           0x200F, 0x2028, 0x2029};
    if (c >= 0x09 && c <= 0x0D) return true;
    for (uint32_t other : kOthers) {
      if (c == other) return true;
    }
    return false;
  }
  static bool is_id_start(uint32_t c) { return c == '_' || is_xid_start(c); }

  // The byte `ahead` bytes on, NUL past the end: the scanner looks at
  // bytes wherever it only tells ASCII punctuation apart, which no byte of
  // a longer UTF-8 sequence can be mistaken for.
  [[nodiscard]] char byte(size_t ahead) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  // The code point `ahead` bytes on and its `length` in bytes, or one no
  // identifier holds past the end.
  [[nodiscard]] uint32_t code_point(size_t ahead, size_t& length) const {
    if (at_ + ahead >= text_.size()) return 0xFFFFFFFFu;
    return decode_utf8(text_, at_ + ahead, &length);
  }

  // At `//` or `/*`. Doc comments would lex into attributes, which no
  // path holds: `//!`, `/*!`, and `///` or `/**` unless a fourth `/` or
  // `*` follows (`/**/` is plain too).
  bool skip_comment() {
    char second = byte(1), third = byte(2), fourth = byte(3);
    if (third == '!' || (third == second && fourth != second &&
                         !(second == '*' && fourth == '/'))) {
      return false;
    }
    if (second == '/') {
      while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      return true;
    }
    at_ += 2;
    for (size_t depth = 1; depth > 0;) {
      if (at_ >= text_.size()) return false;
      char here = text_[at_], next = byte(1);
      if (here == '/' && next == '*') {
        at_ += 2;
        ++depth;
      } else if (here == '*' && next == '/') {
        at_ += 2;
        --depth;
      } else {
        ++at_;
      }
    }
    return true;
  }

  TextView text_;
  Span span_;
  size_t at_ = 0;
};

}  // namespace

Result<TokenStream> parse_path_at(TextView text, Span span) {
  TokenStream tokens;
  if (!PathScanner(text, span).scan(tokens)) {
    return SyntaxError::at(span, "expected a path");
  }
  TokenBuffer buffer(tokens, span);
  Cursor cursor = buffer.begin();
  // A path that names a crate or module: no generic arguments.
  SyntaxTree path;
  QUARN_TRY_STATUS(parse_path(cursor, PathStyle::Mod, path));
  if (!cursor.eof()) return cursor.error("unexpected token after the path");
  return tokens;
}

}  // namespace quarn
