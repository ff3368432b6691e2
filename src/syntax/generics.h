#ifndef QUARN_SYNTAX_GENERICS_H_
#define QUARN_SYNTAX_GENERICS_H_

#include <vector>

#include "errors/result.h"
#include "syntax/cursor.h"
#include "syntax/ty.h"
#include "tokens/token_stream.h"

namespace quarn {

struct Generics {
  // Nodes of the type struct: a LifetimeParam, TypeParam or ConstParam.
  std::vector<Type> params;
  TokenStream tokens;  // as read: `<...>`, or empty when none is written

  [[nodiscard]] bool empty() const { return tokens.empty(); }
};

struct WhereClause {
  // Nodes of the type struct, as bounds are: a LifetimePredicate, or a
  // TypePredicate whose `elems` hold the bounded type. Each has its `bounds`
  // and its tokens as read, `for<...>` included.
  std::vector<Type> predicates;
  TokenStream tokens;  // as read: `where ...`, or empty when none

  [[nodiscard]] bool empty() const { return tokens.empty(); }
};

// `<...>` when the cursor is at `<`, into `generics` (default-constructed);
// left empty otherwise.
Status parse_generics(Cursor& cursor, Generics& generics);
// `where ...` when the cursor is at `where`, into `clause`; left empty
// otherwise. The clause ends at the first token that cannot begin a
// predicate (the body's `{`, a `;`).
Status parse_where_clause(Cursor& cursor, WhereClause& clause);

void print(const Generics& generics, TokenStream& out);
void print(const WhereClause& clause, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_GENERICS_H_
