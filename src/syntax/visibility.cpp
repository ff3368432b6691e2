#include "syntax/visibility.h"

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

NodeId parse_visibility(Cursor& cursor, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::Visibility);
  VisibilityKind kind = VisibilityKind::Inherited;
  if (cursor.eat_keyword("pub")) {
    kind = VisibilityKind::Public;
    if (cursor.peek_group(Delimiter::Parenthesis)) {
      kind = restriction(cursor);
      if (kind != VisibilityKind::Public) cursor.advance();
    }
  }
  tree.node(node).flags = static_cast<uint8_t>(kind);
  tree.finish(node, cursor.position());
  return node;
}

}  // namespace quarn
