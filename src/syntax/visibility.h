#ifndef QUARN_SYNTAX_VISIBILITY_H_
#define QUARN_SYNTAX_VISIBILITY_H_

#include "errors/result.h"
#include "syntax/cursor.h"
#include "tokens/token_stream.h"

namespace quarn {

enum class VisibilityKind {
  Inherited,  // nothing written
  Public,     // `pub`
  Crate,      // `pub(crate)`
  Self,       // `pub(self)`
  Super,      // `pub(super)`
  InPath,     // `pub(in path)`
};

struct Visibility {
  VisibilityKind kind = VisibilityKind::Inherited;
  TokenStream tokens;  // as read: empty, `pub`, or `pub` and its group

  [[nodiscard]] bool is_inherited() const {
    return kind == VisibilityKind::Inherited;
  }
};

// Never fails: input that has no visibility has the inherited one.
// `pub (crate::T)` stays `pub`: the group is a tuple field's type.
Visibility parse_visibility(Cursor& cursor);
void print(const Visibility& visibility, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_VISIBILITY_H_
