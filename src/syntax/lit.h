#ifndef QUARN_SYNTAX_LIT_H_
#define QUARN_SYNTAX_LIT_H_

#include "base/text.h"
#include "base/text_view.h"
#include "base/types.h"
#include "errors/result.h"
#include "syntax/cursor.h"
#include "syntax/tree.h"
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

// One literal as the syntax layer sees it: a node whose anchor is the
// literal token (inside the invisible groups it may have come in) and
// whose flags are its LitKind. What it decodes to is read from the token's
// text when asked.
class Lit : public NodeView {
  QUARN_NODE_VIEW(Lit)
  [[nodiscard]] LitKind kind() const {
    return static_cast<LitKind>(node().flags);
  }
  [[nodiscard]] const TokenTree& token() const { return anchor(); }
  [[nodiscard]] Span span() const { return token().span(); }
  [[nodiscard]] TextView source_text() const { return token().text(); }
  // Str, CStr, ByteStr: the decoded contents (bytes for the byte kinds,
  // UTF-8 for the others); Char and Byte: the one decoded character;
  // Int and Float: the digits as written, without prefix or suffix.
  [[nodiscard]] Text value() const;
  // Whatever follows the literal proper: `u8` in `4u8`, `x` in `"a"x`.
  [[nodiscard]] Text suffix() const;
  // Bool only.
  [[nodiscard]] bool bool_value() const {
    return kind() == LitKind::Bool && token().is_keyword("true");
  }
  // Int only: the radix of the digits (2, 8, 10 or 16); parse_u64 reads
  // value() in it.
  [[nodiscard]] uint32_t radix() const;
};

// What a Lit node stands for: a literal token, or the identifiers `true`
// and `false`.
bool is_lit_token(const TokenTree& token);
// Turns the finished node `id`, without children, whose tokens are one
// such token standing at `token` (Cursor::token_position), into a Lit.
void mark_lit(SyntaxTree& tree, NodeId id, TokenPosition token);

// The text a conversion of integer digits fails with, or empty on success:
// "number too large to fit in target type" past 64 bits. `digits` may hold
// `_` separators.
TextView parse_u64(TextView digits, uint32_t radix, uint64_t& out);

// Splits `text` into tokens and reads the whole sequence as one path, every
// token at `span`. Fails when the text holds anything else than exactly one
// path (with the parser's own message where the tokens are not one).
Result<TokenStream> parse_path_at(TextView text, Span span);

}  // namespace quarn

#endif  // QUARN_SYNTAX_LIT_H_
