#ifndef QUARN_SYNTAX_ATTR_H_
#define QUARN_SYNTAX_ATTR_H_

#include "base/text_view.h"
#include "errors/result.h"
#include "syntax/cursor.h"
#include "syntax/tree.h"
#include "tokens/token_stream.h"

namespace quarn {

enum class AttrStyle : uint8_t { Outer, Inner };

// One `#[...]` or `#![...]`; its anchor is the bracket group, which is
// kept whole, so every token inside keeps its span and spacing; nothing
// after the path is interpreted.
class Attribute : public NodeView {
  QUARN_NODE_VIEW(Attribute)
  [[nodiscard]] AttrStyle style() const {
    return has(kNodeInner) ? AttrStyle::Inner : AttrStyle::Outer;
  }
  [[nodiscard]] const TokenTree& pound() const;
  [[nodiscard]] const TokenTree& brackets() const { return anchor(); }
  // True when the path is exactly the single identifier `name`: no leading
  // `::`, one segment, no generic arguments; whatever follows the path.
  [[nodiscard]] bool path_is(TextView name) const;
};

// Zero or more `#[...]`, each an Attribute node of `tree`; stops at the
// first token that does not start one.
Status parse_outer_attributes(Cursor& cursor, SyntaxTree& tree);
// Zero or more `#![...]`, each an Attribute node of `tree`.
Status parse_inner_attributes(Cursor& cursor, SyntaxTree& tree);
// Zero or more `#[...]`, checked and stepped over: where a grammar keeps
// no nodes for them and its views read them again from its tokens.
Status skip_outer_attributes(Cursor& cursor);

// `#` then the brackets, without `!`: an inner attribute moved in front of
// its item. Printed as read otherwise, as every node is.
void print_as_outer(Attribute attribute, TokenStream& out);

// What a node that keeps no nodes for its outer attributes (a generic or a
// function parameter) offers: them, read again from its tokens.
class AttributedView : public NodeView {
 public:
  [[nodiscard]] TokenStream attributes() const {
    return between(node().begin, after_attributes().position());
  }

 protected:
  using NodeView::NodeView;
  // At the first token after the attributes.
  [[nodiscard]] Cursor after_attributes() const {
    Cursor cursor = tree_->at(node().begin);
    (void)skip_outer_attributes(cursor);
    return cursor;
  }
};

}  // namespace quarn

#endif  // QUARN_SYNTAX_ATTR_H_
