#ifndef QUARN_SYNTAX_VISIBILITY_H_
#define QUARN_SYNTAX_VISIBILITY_H_

#include "syntax/cursor.h"
#include "syntax/tree.h"

namespace quarn {

enum class VisibilityKind : uint8_t {
  Inherited,  // nothing written
  Public,     // `pub`
  Crate,      // `pub(crate)`
  Self,       // `pub(self)`
  Super,      // `pub(super)`
  InPath,     // `pub(in path)`
};

// `pub`, `pub(crate)`, ..., or nothing: a node whose range is empty when
// the visibility is inherited. The node's flags hold its VisibilityKind.
class Visibility : public NodeView {
  QUARN_NODE_VIEW(Visibility)
  [[nodiscard]] VisibilityKind kind() const {
    return static_cast<VisibilityKind>(node().flags);
  }
  [[nodiscard]] bool is_inherited() const {
    return kind() == VisibilityKind::Inherited;
  }
};

// Never fails: input that has no visibility has the inherited one.
// `pub (crate::T)` stays `pub`: the group is a tuple field's type.
NodeId parse_visibility(Cursor& cursor, SyntaxTree& tree);

}  // namespace quarn

#endif  // QUARN_SYNTAX_VISIBILITY_H_
