#include "syntax/visibility.h"

namespace quarn {
namespace {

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
      {"in", VisibilityKind::InPath},
  };
  for (const Word& word : kWords) {
    if (!inside.eat_keyword(word.text)) continue;
    if (word.kind == VisibilityKind::InPath) {
      // `a::b`, `::a`, `crate::a`: identifiers joined by `::`, no
      // arguments.
      inside.eat_op("::");
      do {
        if (!inside.peek_ident()) return VisibilityKind::Public;
        inside.advance();
      } while (inside.eat_op("::"));
    }
    return inside.eof() ? word.kind : VisibilityKind::Public;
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
