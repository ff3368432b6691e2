#include "syntax/visibility.h"

#include <utility>

namespace quarn {
namespace {

// `a::b`, `::a`, `crate::a`: identifiers joined by `::`, no arguments.
bool eat_simple_path(Cursor& cursor) {
  cursor.eat_op("::");
  do {
    if (!cursor.peek_ident()) return false;
    cursor.advance();
  } while (cursor.eat_op("::"));
  return true;
}

// The restriction inside `pub(...)`, or Public when the group is not one
// (then it belongs to whatever follows `pub`).
VisibilityKind restriction(const Cursor& group) {
  Cursor inside = group.enter();
  struct Word {
    const char* text;
    VisibilityKind kind;
  };
  static constexpr Word kWords[] = {
      {"crate", VisibilityKind::Crate},
      {"self", VisibilityKind::Self},
      {"super", VisibilityKind::Super},
  };
  for (const Word& word : kWords) {
    if (inside.peek_keyword(word.text)) {
      Cursor after = inside;
      after.advance();
      return after.eof() ? word.kind : VisibilityKind::Public;
    }
  }
  if (inside.eat_keyword("in") && eat_simple_path(inside) && inside.eof()) {
    return VisibilityKind::InPath;
  }
  return VisibilityKind::Public;
}

}  // namespace

Visibility parse_visibility(Cursor& cursor) {
  Visibility visibility;
  if (!cursor.peek_keyword("pub")) return visibility;
  Cursor begin = cursor;
  cursor.advance();
  visibility.kind = VisibilityKind::Public;
  if (cursor.peek_group(Delimiter::Parenthesis)) {
    VisibilityKind kind = restriction(cursor);
    if (kind != VisibilityKind::Public) {
      visibility.kind = kind;
      cursor.advance();
    }
  }
  visibility.tokens = cursor.tokens_since(begin);
  return visibility;
}

void print(const Visibility& visibility, TokenStream& out) {
  out.append(visibility.tokens);
}

}  // namespace quarn
