#ifndef QUARN_SYNTAX_BUILDER_H_
#define QUARN_SYNTAX_BUILDER_H_

#include "base/text.h"
#include "base/text_view.h"
#include "base/types.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn {

// Writes fixed token sequences at chosen spans, appending to a stream:
//   TokenBuilder(out).path_sep(s).ident("core", s).punct('!', s);
// Identifiers it makes are plain; punctuation stands alone unless written
// with `joint` or as part of a two-character operator. An identifier's text
// is kept where it is, not copied: it must outlive the output, as the
// string literals the expansions spell their names with do.
class TokenBuilder {
 public:
  explicit TokenBuilder(TokenStream& out) : out_(out) {}

  TokenBuilder& ident(TextView text, Span span);
  TokenBuilder& punct(char ch, Span span);
  TokenBuilder& joint(char ch, Span span);
  // A two-character operator: the first character joint, the second alone.
  TokenBuilder& punct2(char first, char second, Span span);
  TokenBuilder& path_sep(Span span) { return punct2(':', ':', span); }
  TokenBuilder& group(Delimiter delimiter, TokenStream&& inner, Span span);
  // A string literal holding `value`, escaped as Rust source.
  TokenBuilder& string_lit(TextView value, Span span);
  // An integer literal with the `usize` suffix: 4 gives `4usize`.
  TokenBuilder& usize_lit(uint64_t value, Span span);
  // These two serve the tests and tools: inline, the macros' build emits
  // neither.
  TokenBuilder& tree(TokenTree tree) {
    out_.push(quarn::move(tree));
    return *this;
  }
  TokenBuilder& stream(const TokenStream& tokens) {
    out_.append(tokens);
    return *this;
  }

 private:
  TokenStream& out_;
};

// The source text of a string literal holding `value`, quotes included,
// in the current TokenArena.
TextView escape_string_literal(TextView value);

}  // namespace quarn

#endif  // QUARN_SYNTAX_BUILDER_H_
