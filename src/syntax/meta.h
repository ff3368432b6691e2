#ifndef QUARN_SYNTAX_META_H_
#define QUARN_SYNTAX_META_H_

#include "base/optional.h"
#include "errors/result.h"
#include "syntax/cursor.h"
#include "syntax/lit.h"
#include "syntax/tree.h"
#include "tokens/token_stream.h"

namespace quarn {

// What the parentheses of an attribute hold: MetaPath, MetaNameValue and
// MetaList nodes, separated by `,`.
class MetaItems : public NodeView {
  QUARN_NODE_VIEW(MetaItems)
  [[nodiscard]] NodeChildren items() const { return children(); }
};

// `path`, `::a::b`: identifiers joined by `::`, keywords such as `crate`
// included. Alone it is an item (a word); it is also the first child of
// the other two kinds.
class MetaPath : public NodeView {
  QUARN_NODE_VIEW(MetaPath)
  [[nodiscard]] bool leading_colon() const { return has(kNodeLeadingColon); }
  // The identifier when the path is exactly one identifier without a
  // leading `::` (an identifier handed over inside an invisible group is
  // still one); none otherwise.
  [[nodiscard]] Optional<TokenTree> ident() const;
};

// `path = expression`; its anchor is the `=`.
class MetaNameValue : public NodeView {
  QUARN_NODE_VIEW(MetaNameValue)
  [[nodiscard]] NodeId path() const { return first_child(); }
  // The expression after `=`, kept as read: a Lit when it is one literal
  // and nothing else (the identifiers `true` and `false` count; an
  // invisible group around a single literal is looked through), else a
  // ConstExpr. `-1` is two tokens and no literal.
  [[nodiscard]] NodeId value() const { return last_child(); }
  // The value's Lit, or an empty view when the value is none.
  [[nodiscard]] Lit value_literal() const { return as<Lit>(*tree_, value()); }
};

// `path(...)`, `path[...]`, `path{...}`; its anchor is the group.
class MetaList : public NodeView {
  QUARN_NODE_VIEW(MetaList)
  [[nodiscard]] NodeId path() const { return first_child(); }
  [[nodiscard]] const TokenTree& delimited() const { return anchor(); }
};

// Reads what is left of the cursor's level as meta items separated by
// `,`, with an optional trailing `,`, into a MetaItems node of `tree`;
// nothing is an empty list. The whole level must be used.
Result<NodeId> parse_meta_list(Cursor& cursor, SyntaxTree& tree);

}  // namespace quarn

#endif  // QUARN_SYNTAX_META_H_
