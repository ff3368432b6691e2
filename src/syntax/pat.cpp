#include "syntax/pat.h"

#include "base/text_view.h"
#include "syntax/attr.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace quarn {
namespace {

enum class Ranges { Allowed, Refused };

// Parsers append the nodes of what they read to `t`; a node opened at the
// start of a construct gets its size and end when the construct is done.
Status top_alt(Cursor& c, SyntaxTree& t);
Status no_top_alt(Cursor& c, Ranges ranges, SyntaxTree& t);
Status ident(Cursor& c, SyntaxTree& t);
Status elements(Cursor& c, const Cursor& start, NodeKind kind,
                SyntaxTree& t);
Status struct_body(Cursor& c, NodeId node, SyntaxTree& t);
Status after_range_start(Cursor& c, const Cursor& start, NodeKind kind,
                         Ranges ranges, SyntaxTree& t);

// A node whose tokens are all from `start` up to `c`.
Status leaf(SyntaxTree& t, const Cursor& start, const Cursor& c,
            NodeKind kind) {
  t.finish(t.open(start, kind), c.position());
  return {};
}

// A bound of a range that is not a path: a literal, `-` directly followed
// by a literal, or a const block. Steps over it and gives the kind of the
// pattern it is alone; false, with `c` unmoved, when none stands there.
bool eat_literal_or_const_block(Cursor& c, NodeKind& kind) {
  const TokenTree* first = c.peek();
  if (first == nullptr) return false;
  bool minus = first->is_punct('-');
  if (minus || first->is_keyword("const")) {
    const TokenTree* second = c.peek_nth(1);
    if (second == nullptr ||
        !(minus ? second->is_literal() : second->is_group(Delimiter::Brace))) {
      return false;
    }
    kind = minus ? NodeKind::LitPat : NodeKind::ConstBlockPat;
    c.advance();
  } else if (is_lit_token(*first)) {
    kind = NodeKind::LitPat;
  } else {
    return false;
  }
  c.advance();
  return true;
}

// The end of a range, after its operator: a literal, a const block or a
// path, read only to check it. Only `..` may have none (`a..`, and `..`
// alone is a rest pattern), so an end is `required` after the others.
Status range_end(Cursor& c, bool required, SyntaxTree& t) {
  NodeKind kind;
  if (eat_literal_or_const_block(c, kind)) return {};
  if (peek_path_start(c)) {
    NodeId path = t.next_id();
    QUARN_TRY_STATUS(parse_qualified_path(c, PathStyle::Expr, t));
    t.truncate(path);
  } else if (required) {
    return c.expected("end of range pattern");
  }
  return {};
}

// The operator of a range after its start bound ("..=", "..." or "..",
// whose third character is none), null when there is none; in the order
// that keeps `..=` and `...` from being read as `..`.
const char* peek_range_operator(const Cursor& cursor) {
  static constexpr const char* kOperators[] = {"..=", "...", ".."};
  for (const char* op : kOperators) {
    if (cursor.peek_op(op)) return op;
  }
  return nullptr;
}

// Recursion always passes through `no_top_alt`, whose guard bounds it.
Status top_alt(Cursor& c, SyntaxTree& t) {
  NodeId first = t.next_id();
  bool alternatives = c.peek_punct('|') && !c.peek_op("||");
  if (alternatives) {
    t.open(c, NodeKind::OrPat);
    t.node(first).flags |= kNodeLeadingVert;
    c.advance();
  }
  while (true) {
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, t));
    // `||` and `|=` are operators, never a separator of alternatives.
    if (!c.peek_punct('|') || c.peek_op("||") || c.peek_op("|=")) break;
    if (!alternatives) {
      t.wrap(first, NodeKind::OrPat);
      alternatives = true;
    }
    c.advance();
  }
  if (alternatives) t.finish(first, c.position());
  return {};
}

Status no_top_alt(Cursor& c, Ranges ranges, SyntaxTree& t) {
  DepthGuard guard(c.buffer());
  if (guard.exceeded()) return nesting_too_deep(c);
  const Cursor start = c;
  if (c.peek_punct('&')) {
    NodeId node = t.open(c, NodeKind::ReferencePat);
    t.node(node).anchor = c.token_position();
    c.advance();
    if (c.eat_keyword("mut")) t.node(node).flags |= kNodeMutable;
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Refused, t));
    t.finish(node, c.position());
    return {};
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    return elements(c, start, NodeKind::TuplePat, t);
  }
  if (c.peek_group(Delimiter::Bracket)) {
    return elements(c, start, NodeKind::SlicePat, t);
  }
  if (c.eat_keyword("_")) return leaf(t, start, c, NodeKind::WildPat);
  if (c.peek_op("..")) {
    bool inclusive = c.peek_op("..=");
    if (ranges == Ranges::Refused) {
      if (inclusive) return c.expected("pattern");
      c.eat_op("..");
      return leaf(t, start, c, NodeKind::RestPat);
    }
    c.eat_op(inclusive ? "..=" : "..");
    const Cursor after_operator = c;
    QUARN_TRY_STATUS(range_end(c, inclusive, t));
    return leaf(t, start, c,
                c == after_operator ? NodeKind::RestPat : NodeKind::RangePat);
  }
  NodeKind bound;
  if (eat_literal_or_const_block(c, bound)) {
    return after_range_start(c, start, bound, ranges, t);
  }
  if (c.peek_keyword("ref") || c.peek_keyword("mut")) return ident(c, t);
  if (c.eat_keyword("box")) {
    // The boxed pattern is only checked: the whole is kept as read.
    NodeId boxed = t.next_id();
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Refused, t));
    t.truncate(boxed);
    return leaf(t, start, c, NodeKind::VerbatimPat);
  }
  if (c.peek_ident() && !is_reserved_word(*c.peek())) {
    // A lone identifier binds, as the compiler reads it (so `None` is an
    // identifier pattern); one followed by any of these starts a path.
    Cursor next = c;
    next.advance();
    bool path_follows = next.peek_group(Delimiter::Parenthesis) ||
                        next.peek_group(Delimiter::Brace) ||
                        next.peek_op("::") || next.peek_punct('!') ||
                        next.peek_op("..");
    if (!path_follows) return ident(c, t);
  }
  if (!peek_path_start(c)) return c.expected("pattern");
  // The path is kept as the tokens of the pattern's node, not as nodes.
  NodeId path = t.next_id();
  QUARN_TRY_STATUS(parse_qualified_path(c, PathStyle::Expr, t));
  t.truncate(path);
  // `!` alone: `!=` is an operator, not a macro invocation.
  if (c.peek_punct('!') && !c.peek_op("!=")) {
    c.advance();
    // A visible group: a cursor looks through invisible ones.
    const TokenTree* body = c.peek();
    if (body == nullptr || !body->is_group()) {
      return c.expected("`(`, `[` or `{` after `!`");
    }
    c.advance_tree();
    return leaf(t, start, c, NodeKind::MacroPat);
  }
  if (c.peek_group(Delimiter::Brace)) {
    return struct_body(c, t.open(start, NodeKind::StructPat), t);
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    return elements(c, start, NodeKind::TupleStructPat, t);
  }
  return after_range_start(c, start, NodeKind::PathPat, ranges, t);
}

// After a literal, const block or path that may start a range.
Status after_range_start(Cursor& c, const Cursor& start, NodeKind kind,
                         Ranges ranges, SyntaxTree& t) {
  const char* op =
      ranges == Ranges::Allowed ? peek_range_operator(c) : nullptr;
  if (op == nullptr) return leaf(t, start, c, kind);
  c.eat_op(op);
  QUARN_TRY_STATUS(range_end(c, op[2] != '\0', t));
  return leaf(t, start, c, NodeKind::RangePat);
}

Status ident(Cursor& c, SyntaxTree& t) {
  NodeId node = t.open(c, NodeKind::IdentPat);
  uint8_t flags = 0;
  if (c.eat_keyword("ref")) flags |= kNodeByRef;
  if (c.eat_keyword("mut")) flags |= kNodeMutable;
  t.node(node).flags = flags;
  const TokenTree* name = c.peek();
  if (name == nullptr || !name->is_ident() || is_reserved_word(*name) ||
      name->is_keyword("_")) {
    return c.expected("identifier");
  }
  t.node(node).anchor = c.token_position();
  c.advance();
  if (c.peek_punct('@')) {
    t.node(node).flags |= kNodeHasSubpattern;
    c.advance();
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, t));
  }
  t.finish(node, c.position());
  return {};
}

// `(a, b)`, `[a, b]` or the group of `Path(a, b)`, at the group: a node
// of `kind` from `start` past the group, its comma-separated elements the
// children.
Status elements(Cursor& c, const Cursor& start, NodeKind kind,
                SyntaxTree& t) {
  NodeId node = t.open(start, kind);
  t.node(node).anchor = c.token_position();
  Cursor inner = c.enter();
  bool comma = false;
  while (!inner.eof()) {
    QUARN_TRY_STATUS(top_alt(inner, t));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.expected("`,`");
    inner.advance();
    comma = true;
  }
  c.advance();
  t.finish(node, c.position());
  // `(p)` groups one pattern; `()`, `(p,)`, `(a, b)` and `(..)` are tuples.
  NodeId first_element{node.index + 1};
  if (kind == NodeKind::TuplePat && !comma && t[node].size > 1 &&
      t.kind(first_element) != NodeKind::RestPat) {
    t.node(node).kind = NodeKind::ParenPat;
  }
  return {};
}

// At the braces of the struct pattern `node`, opened after its path.
Status struct_body(Cursor& c, NodeId node, SyntaxTree& t) {
  t.node(node).anchor = c.token_position();
  Cursor inner = c.enter();
  c.advance();
  while (!inner.eof()) {
    const Cursor field_start = inner;
    QUARN_TRY_STATUS(skip_outer_attributes(inner));
    const char* op = peek_range_operator(inner);
    if (op != nullptr && op[2] == '\0') {
      t.node(node).flags |= kNodeHasRest;
      inner.eat_op("..");
      if (!inner.eof()) return inner.expected("`}`");
      break;
    }
    NodeId field = t.open(field_start, NodeKind::FieldPat);
    const TokenTree* first = inner.peek();
    Cursor after_member = inner;
    after_member.advance();
    if (first != nullptr && (first->is_ident() || first->is_literal()) &&
        peek_single_colon(after_member)) {
      t.node(field).flags |= kNodeHasMember;
      t.node(field).anchor = inner.token_position();
      inner = after_member;
      inner.advance();
      QUARN_TRY_STATUS(top_alt(inner, t));
    } else {
      // Shorthand: `[box] [ref] [mut] name`, the name doubling as the
      // member.
      const Cursor pattern_start = inner;
      bool boxed = inner.eat_keyword("box");
      NodeId pattern = t.next_id();
      QUARN_TRY_STATUS(ident(inner, t));
      if (boxed) {
        t.truncate(pattern);
        QUARN_TRY_STATUS(leaf(t, pattern_start, inner, NodeKind::VerbatimPat));
      }
    }
    t.finish(field, inner.position());
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.expected("`,` or `}`");
    inner.advance();
  }
  t.finish(node, c.position());
  return {};
}

}  // namespace

Result<NodeId> parse_pattern_no_alternatives(Cursor& cursor,
                                             SyntaxTree& tree) {
  NodeId root = tree.next_id();
  QUARN_TRY_STATUS(no_top_alt(cursor, Ranges::Allowed, tree));
  return root;
}

Result<NodeId> parse_pattern(Cursor& cursor, SyntaxTree& tree) {
  NodeId root = tree.next_id();
  QUARN_TRY_STATUS(top_alt(cursor, tree));
  return root;
}

Result<NodeId> parse_pattern_with_type(Cursor& cursor, SyntaxTree& tree) {
  NodeId root = tree.next_id();
  QUARN_TRY_STATUS(no_top_alt(cursor, Ranges::Allowed, tree));
  if (!peek_single_colon(cursor)) return root;
  tree.wrap(root, NodeKind::TypePat);
  tree.node(root).anchor = cursor.token_position();
  cursor.advance();
  // The type is kept as the tokens of the node, not as nodes.
  NodeId type = tree.next_id();
  QUARN_TRY_STATUS(parse_type(cursor, tree));
  tree.truncate(type);
  tree.finish(root, cursor.position());
  return root;
}

// The views read their parts from the tokens at the node's positions, the
// way the parser met them.

const TokenTree* IdentPat::by_ref() const {
  return has(kNodeByRef) ? tree_->at(node().begin).peek() : nullptr;
}

TokenPosition IdentPat::by_ref_position() const {
  return tree_->at(node().begin).token_position();
}

const TokenTree* IdentPat::mutability() const {
  return has(kNodeMutable) ? tree_->at(mutability_position()).peek() : nullptr;
}

TokenPosition IdentPat::mutability_position() const {
  Cursor c = tree_->at(node().begin);
  if (has(kNodeByRef)) c.advance();
  return c.token_position();
}

const TokenTree* ReferencePat::mutability() const {
  return has(kNodeMutable) ? tree_->at(mutability_position()).peek() : nullptr;
}

TokenPosition ReferencePat::mutability_position() const {
  Cursor c = at_anchor();
  c.advance();
  return c.token_position();
}

}  // namespace quarn
