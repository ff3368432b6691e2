#ifndef QUARN_SYNTAX_PRINTER_H_
#define QUARN_SYNTAX_PRINTER_H_

#include <string>

#include "tokens/token_stream.h"

namespace quarn {

enum class Layout {
  OneLine,
  // Breaks lines after statements, attributes and blocks and indents the
  // contents of braces by four spaces (up to 32 levels deep): for reading
  // generated code.
  Lines,
  // Lines, without the spaces a reader does not expect where leaving them
  // out cannot change what is read back: `f(x)`, `a::b`, `x.y`, `x: T`,
  // `a, b;`, `m!(..)`, `#[..]`, `&mut x`. A space after punctuation that
  // precedes more punctuation always stays, as it keeps the first alone.
  Readable,
};

// Writes tokens back as Rust source: one space between tokens except after
// joint punctuation (so `::` and `'a` stay glued), groups with their
// delimiters (`(a)`, `[a]`, `{ a }`, `{}`), invisible groups as their
// contents only, raw identifiers as `r#name`, literals as their text.
// Lexing the result gives the same tokens with the same spacing, in either
// layout.
std::string print_tokens(const TokenStream& tokens,
                         Layout layout = Layout::OneLine);

}  // namespace quarn

#endif  // QUARN_SYNTAX_PRINTER_H_
