#include "select/clean_pattern.h"

#include <utility>

#include "syntax/cursor.h"

namespace quarn {

TokenStream clean_pattern_macro(TokenStream input) {
  Pat pat;
  bool one_pattern;
  {
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    one_pattern = parse_pattern_no_alternatives(cursor, pat) && cursor.eof();
  }
  // Whatever is not one single pattern goes back as it came, for the
  // compiler to judge where it is used.
  if (!one_pattern) return input;
  clean_pattern(pat);
  TokenStream out;
  print(pat, out);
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
