#include "select/clean_pattern.h"

#include <utility>

#include "syntax/cursor.h"

namespace quarn {
namespace {

void clean_list(PatList& list) {
  for (Pat& elem : list.elems) clean_pattern(elem);
}

}  // namespace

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
  switch (pat.kind) {
    case PatKind::Ident: {
      PatIdent& node = pat.as<PatIdent>();
      node.by_ref.reset();
      node.mutability.reset();
      if (node.sub) clean_pattern(*node.sub);
      return;
    }
    case PatKind::Reference: {
      PatReference& node = pat.as<PatReference>();
      node.mutability.reset();
      clean_pattern(*node.inner);
      return;
    }
    case PatKind::Or:
      for (Pat& alternative : pat.as<PatOr>().cases) clean_pattern(alternative);
      return;
    case PatKind::Slice:
      clean_list(pat.as<PatSlice>().elems);
      return;
    case PatKind::Struct:
      for (FieldPat& field : pat.as<PatStruct>().fields) {
        clean_pattern(*field.pat);
      }
      return;
    case PatKind::Tuple:
      clean_list(pat.as<PatTuple>().elems);
      return;
    case PatKind::TupleStruct:
      clean_list(pat.as<PatTupleStruct>().elems);
      return;
    case PatKind::Type:
      clean_pattern(*pat.as<PatType>().pat);
      return;
    case PatKind::Paren:
      // `(p)` means `p`: a marker inside would otherwise survive into the
      // by-reference check and move out of, or fail to borrow, the output.
      clean_pattern(*pat.as<PatParen>().inner);
      return;
    case PatKind::ConstBlock:
    case PatKind::Lit:
    case PatKind::Macro:
    case PatKind::Path:
    case PatKind::Range:
    case PatKind::Rest:
    case PatKind::Verbatim:
    case PatKind::Wild:
      return;
  }
}

}  // namespace quarn
