#ifndef QUARN_SYNTAX_META_H_
#define QUARN_SYNTAX_META_H_

#include <cstddef>
#include <vector>

#include "errors/result.h"
#include "tokens/token_stream.h"

namespace quarn {

enum class MetaKind : uint8_t {
  Word,        // `path`
  List,        // `path(...)`, `path[...]`, `path{...}`
  Assignment,  // `path = expression`
};

// One item of a comma-separated attribute argument list.
struct MetaItem {
  MetaKind kind = MetaKind::Word;
  // The path as written, a leading `::` included.
  TokenStream path;
  bool leading_colon = false;
  size_t segments = 0;
  // Assignment: the expression after `=`; List: the one delimited group.
  TokenStream value;
  // The whole item, path to the end of its value or group.
  TokenStream tokens;

  // The identifier when the path is exactly one identifier without a
  // leading `::`; null otherwise.
  [[nodiscard]] const TokenTree* ident() const;
  // Assignment only: the literal when the value is one literal and nothing
  // else (the identifiers `true` and `false` count; an invisible group
  // around a single literal is looked through); null otherwise. `-1` is
  // two tokens and no literal.
  [[nodiscard]] const TokenTree* value_literal() const;
};

// Reads `tokens` as meta items separated by `,`, with an optional trailing
// `,`, appending them to `items`; an empty stream is an empty list. The
// whole stream must be used.
Status parse_meta_list(const TokenStream& tokens, std::vector<MetaItem>& items);

}  // namespace quarn

#endif  // QUARN_SYNTAX_META_H_
