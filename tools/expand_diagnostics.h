// The source texts quarn-expand lexes, and the diagnostics it reports
// about them in the compiler's layout.

#ifndef QUARN_TOOLS_EXPAND_DIAGNOSTICS_H_
#define QUARN_TOOLS_EXPAND_DIAGNOSTICS_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "errors/result.h"
#include "syntax/lexer.h"
#include "tokens/token_stream.h"

namespace quarn::expand_tool {

// One text given to the lexer, and the span ids its tokens received.
struct SourceText {
  std::string name;
  std::string content;
  uint32_t first_id = 0;
  uint32_t end_id = 0;
};

struct Located {
  const SourceText* text;
  const SpanInfo* info;
};

// Every text of one run shares one span map, so a span names its text.
class Sources {
 public:
  Result<TokenStream> lex(std::string name, std::string content);
  // The text and place of `span`; nothing for the call site.
  [[nodiscard]] std::optional<Located> locate(Span span) const;

 private:
  SourceMap map_;
  // A deque keeps the texts in place while more are added.
  std::deque<SourceText> texts_;
};

// A message over the range from the start of `start` to the end of `end`.
struct Diagnostic {
  std::string message;
  Span start;
  Span end;
};

// `error: message`, ` --> name:line:col`, the source line and carets under
// the range (to the end of the line when it spans several); just the
// message for a span with no place.
void report(const Sources& sources, const Diagnostic& diagnostic,
            std::ostream& out);

// Moves every top-level `::core::compile_error!{"..."}` of `tokens` into
// `diagnostics`, message and span range as the compiler would show them,
// and answers the remaining tokens.
TokenStream take_compile_errors(const TokenStream& tokens,
                                std::vector<Diagnostic>& diagnostics);

}  // namespace quarn::expand_tool

#endif  // QUARN_TOOLS_EXPAND_DIAGNOSTICS_H_
