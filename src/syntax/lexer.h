#ifndef QUARN_SYNTAX_LEXER_H_
#define QUARN_SYNTAX_LEXER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn {

// A place in source text: line 1-based, column 0-based in characters
// (UTF-8 code points), as the compiler reports them to proc macros.
struct SourcePosition {
  uint32_t line;
  uint32_t column;
};

// Where one span lies: positions and byte offsets, the end exclusive.
struct SpanInfo {
  SourcePosition begin;
  SourcePosition end;
  uint32_t begin_offset;
  uint32_t end_offset;
};

// Span table for lexed text: span id N is entry N; entry 0 is the call site,
// which has no location. Several lexed texts may share one map (the
// arguments and the item of one invocation), so their span ids never clash;
// which text an entry belongs to is for the caller to remember.
class SourceMap {
 public:
  SourceMap();

  Span add(SpanInfo info);
  // The location of `span`; null for the call site and for ids not issued
  // by this map.
  [[nodiscard]] const SpanInfo* find(Span span) const;
  // Number of entries, the call site included: the id the next span gets.
  [[nodiscard]] size_t size() const { return entries_.size(); }

 private:
  std::vector<SpanInfo> entries_;
};

// Turns Rust source text into the token stream the compiler would hand to a
// proc macro: comments dropped, doc comments as `#[doc = "..."]`
// attributes (the text escaped as the compiler escapes it), lifetimes as a joint `'` and an identifier, literals as their
// source text.
//
// With a map, every token gets a new span recorded in it (a group gets
// three: the whole group, its opening and its closing delimiter; the tokens
// of a doc comment share the comment's span). Without a map, every token,
// groups and their delimiters too, gets `fixed_span`.
//
// Malformed text gives a SyntaxError at the offending place (recorded in
// the map when there is one, else at `fixed_span`).
Result<TokenStream> lex(std::string_view source, SourceMap* map,
                        Span fixed_span = Span::call_site());

}  // namespace quarn

#endif  // QUARN_SYNTAX_LEXER_H_
