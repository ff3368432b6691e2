#ifndef QUARN_SYNTAX_ATTR_H_
#define QUARN_SYNTAX_ATTR_H_

#include <optional>
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "syntax/cursor.h"
#include "tokens/token_stream.h"

namespace quarn {

enum class AttrStyle { Outer, Inner };

// One `#[...]` or `#![...]`. The bracket group is kept whole, so every token
// inside keeps its span and spacing; nothing after the path is interpreted.
struct Attribute {
  AttrStyle style = AttrStyle::Outer;
  TokenTree pound = TokenTree::punct('#', Spacing::Alone, Span::call_site());
  std::optional<TokenTree> bang;  // `!`, inner only
  TokenTree brackets = TokenTree::group(Delimiter::Bracket, TokenStream(),
                                        Span::call_site());

  // True when the path is exactly the single identifier `name`: no leading
  // `::`, one segment, no generic arguments; whatever follows the path.
  [[nodiscard]] bool path_is(std::string_view name) const;
};

// Zero or more `#[...]`, appended to `attributes`; stops at the first token
// that does not start one. The list is filled in place rather than returned
// in a Result, which would be one more template instance in every file that
// reads attributes.
Status parse_outer_attributes(Cursor& cursor,
                              std::vector<Attribute>& attributes);
// Zero or more `#![...]`, appended to `attributes`.
// The outer attributes at `cursor`, read again where a parse read them
// once already (so without an error); the cursor is left after them.
std::vector<Attribute> reread_outer_attributes(Cursor& cursor);
Status parse_inner_attributes(Cursor& cursor,
                              std::vector<Attribute>& attributes);

// `#`, `!` for an inner attribute, then the brackets: as read.
void print(const Attribute& attribute, TokenStream& out);
// `#` then the brackets, without `!`: an inner attribute moved in front of
// its item.
void print_as_outer(const Attribute& attribute, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_ATTR_H_
