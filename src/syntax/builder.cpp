#include "syntax/builder.h"

#include "base/types.h"
#include "base/utility.h"
#include "tokens/token_arena.h"

namespace quarn {

TokenBuilder& TokenBuilder::ident(TextView text, Span span) {
  out_.push(TokenTree::ident_in_place(text, span, false));
  return *this;
}

TokenBuilder& TokenBuilder::punct(char ch, Span span) {
  out_.push(TokenTree::punct(ch, Spacing::Alone, span));
  return *this;
}

TokenBuilder& TokenBuilder::joint(char ch, Span span) {
  out_.push(TokenTree::punct(ch, Spacing::Joint, span));
  return *this;
}

TokenBuilder& TokenBuilder::punct2(char first, char second, Span span) {
  return joint(first, span).punct(second, span);
}

TokenBuilder& TokenBuilder::group(Delimiter delimiter, TokenStream&& inner,
                                  Span span) {
  out_.push(TokenTree::group(delimiter, quarn::move(inner), span));
  return *this;
}

TokenBuilder& TokenBuilder::string_lit(TextView value, Span span) {
  out_.push(TokenTree::literal_in_place(escape_string_literal(value), span, 0));
  return *this;
}

TokenBuilder& TokenBuilder::usize_lit(uint64_t value, Span span) {
  Text text;
  text.append_decimal(value);
  text += "usize";
  out_.push(TokenTree::literal(text, span));
  return *this;
}

namespace {

// Whether a byte of a string literal's contents is written other than as
// itself: quotes, backslashes and control characters are.
[[gnu::always_inline]] inline bool needs_escape(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  return byte < 0x20 || byte == 0x7f || ch == '"' || ch == '\\';
}

// What such a byte is written as: a two-character escape, or `\u{..}`.
struct Escape {
  char text[6];
  size_t size;
};

Escape escape_of(char ch) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The bytes with a one-letter escape, and their letters.
  const size_t letter = TextView("\"\\\n\r\t\0", 6).find(ch);
  if (letter != TextView::npos) return {{'\\', "\"\\nrt0"[letter]}, 2};
  auto byte = static_cast<unsigned char>(ch);
  if (byte < 0x10) return {{'\\', 'u', '{', kHex[byte], '}'}, 5};
  return {{'\\', 'u', '{', kHex[byte >> 4], kHex[byte & 0xf], '}'}, 6};
}

}  // namespace

TextView escape_string_literal(TextView value) {
  // Measured first, so that the literal is written once, in place; text
  // with nothing to escape, which is nearly all of it, in one copy.
  size_t size = value.size() + 2;
  for (char ch : value) {
    if (needs_escape(ch)) size += escape_of(ch).size - 1;
  }
  auto* text = static_cast<char*>(current_token_arena().allocate(size, 1));
  char* next = text;
  *next++ = '"';
  if (size == value.size() + 2) {
    if (!value.empty()) __builtin_memcpy(next, value.data(), value.size());
    next += value.size();
  } else {
    for (char ch : value) {
      if (!needs_escape(ch)) {
        *next++ = ch;
        continue;
      }
      const Escape escape = escape_of(ch);
      for (size_t i = 0; i < escape.size; ++i) *next++ = escape.text[i];
    }
  }
  *next = '"';
  return TextView(text, size);
}

}  // namespace quarn
