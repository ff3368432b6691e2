#include "select/clean_pattern.h"

#include <utility>

#include "syntax/cursor.h"

namespace quarn {

TokenStream clean_pattern_macro(TokenStream input) {
  Result<Pat> parsed = [&input]() -> Result<Pat> {
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    QUARN_TRY(Pat pat, parse_pattern_no_alternatives(cursor));
    if (!cursor.eof()) return cursor.expected("end of pattern");
    return pat;
  }();
  // Whatever is not one single pattern goes back as it came, for the
  // compiler to judge where it is used.
  if (!parsed) return input;
  clean_pattern(*parsed);
  TokenStream out;
  print(*parsed, out);
  return out;
}

// The parser bounded the depth of the tree, so this recursion is bounded.
void clean_pattern(Pat& pat) {
  // Only identifier patterns hold a `ref`, only they and references a
  // `mut`.
  pat.by_ref.reset();
  pat.mutability.reset();
  // Every subpattern: the pattern after `@`, the inner pattern of a
  // reference, alternatives, elements, fields' patterns, the typed
  // pattern, and that of `(p)`, which means `p`: a marker inside would
  // otherwise survive into the by-reference check and move out of, or fail
  // to borrow, the output. Leaves have none.
  for (Pat& sub : pat.subpatterns) clean_pattern(sub);
}

}  // namespace quarn
