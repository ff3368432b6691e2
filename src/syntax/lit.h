#ifndef QUARN_SYNTAX_LIT_H_
#define QUARN_SYNTAX_LIT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/result.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn {

enum class LitKind : uint8_t {
  Str,
  ByteStr,
  CStr,
  Byte,
  Char,
  Int,
  Float,
  Bool,
  // A literal token of no form we read (or one whose escapes don't decode):
  // kept as its source text.
  Verbatim,
};

// One literal as the syntax layer sees it: its kind, its source text, its
// span and, for the kinds that have one, its decoded value and suffix.
class Lit {
 public:
  // Classifies a literal token, or the identifiers `true` / `false`.
  // Precondition: `tree` is a literal or one of those two identifiers.
  static Lit from_token(const TokenTree& tree);
  // Classifies literal source text as written (`"a\n"`, `0x1Fu8`, `b'x'`).
  static Lit from_source(std::string_view source_text, Span span);

  [[nodiscard]] LitKind kind() const { return kind_; }
  [[nodiscard]] Span span() const { return span_; }
  [[nodiscard]] const std::string& source_text() const { return source_; }
  // Str, CStr, ByteStr: the decoded contents (bytes for the byte kinds,
  // UTF-8 for the others); Char and Byte: the one decoded character;
  // Int and Float: the digits as written, without prefix or suffix.
  [[nodiscard]] const std::string& value() const { return value_; }
  // Whatever follows the literal proper: `u8` in `4u8`, `x` in `"a"x`.
  [[nodiscard]] const std::string& suffix() const { return suffix_; }
  // Bool only.
  [[nodiscard]] bool bool_value() const { return bool_value_; }
  // Int only: the radix of the digits (2, 8, 10 or 16).
  [[nodiscard]] uint32_t radix() const { return radix_; }

  // Int only: the value as an unsigned 64-bit integer, separators and
  // suffix ignored. Fails with the conversion's own text, "number too large
  // to fit in target type" past 64 bits, at this literal's span.
  [[nodiscard]] Result<uint64_t> int_value() const;

 private:
  LitKind kind_ = LitKind::Verbatim;
  Span span_;
  bool bool_value_ = false;
  uint32_t radix_ = 10;
  std::string source_;
  std::string value_;
  std::string suffix_;
};

// The text a conversion of integer digits fails with, or empty on success.
// `digits` may hold `_` separators.
std::string parse_u64(std::string_view digits, uint32_t radix,
                      uint64_t& out);

// Splits `text` into tokens and reads the whole sequence as one path, every
// token at `span`. Fails when the text holds anything else than exactly one
// path (with the parser's own message where the tokens are not one).
Result<TokenStream> parse_path_at(std::string_view text, Span span);

}  // namespace quarn

#endif  // QUARN_SYNTAX_LIT_H_
