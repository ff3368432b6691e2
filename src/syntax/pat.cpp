#include "syntax/pat.h"

#include "base/text_view.h"
#include "syntax/attr.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace quarn {
namespace {

bool peek_literal(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  return tree != nullptr && (tree->is_literal() || tree->is_keyword("true") ||
                             tree->is_keyword("false"));
}

// `-` directly followed by a literal, or a literal.
bool peek_literal_maybe_minus(const Cursor& cursor) {
  if (cursor.peek_punct('-')) {
    const TokenTree* next = cursor.peek_nth(1);
    return next != nullptr && next->is_literal();
  }
  return peek_literal(cursor);
}

bool peek_const_block(const Cursor& cursor) {
  if (!cursor.peek_keyword("const")) return false;
  const TokenTree* next = cursor.peek_nth(1);
  return next != nullptr && next->is_group(Delimiter::Brace);
}

// What may follow `..` as the end of a range rather than close a rest
// pattern.
bool peek_range_end(const Cursor& cursor) {
  return peek_literal_maybe_minus(cursor) || peek_const_block(cursor) ||
         peek_path_start(cursor);
}

// The operator of a range after its start bound, in the order that keeps
// `..=` and `...` from being read as `..`.
TextView peek_range_operator(const Cursor& cursor) {
  static constexpr TextView kOperators[] = {"..=", "...", ".."};
  for (TextView op : kOperators) {
    if (cursor.peek_op(op)) return op;
  }
  return {};
}

enum class Ranges { Allowed, Refused };

// Parsers append the nodes of what they read to `t`; a node opened at the
// start of a construct gets its size and end when the construct is done.
Status top_alt(Cursor& c, SyntaxTree& t);
Status no_top_alt(Cursor& c, Ranges ranges, SyntaxTree& t);
Status primary(Cursor& c, Ranges ranges, SyntaxTree& t);
Status ident(Cursor& c, SyntaxTree& t);
Status reference(Cursor& c, SyntaxTree& t);
Status parenthesised(Cursor& c, SyntaxTree& t);
Status slice(Cursor& c, SyntaxTree& t);
Status struct_body(Cursor& c, NodeId node, SyntaxTree& t);
Status field(Cursor& c, const Cursor& field_start, SyntaxTree& t);
Status list(Cursor inner, SyntaxTree& t, size_t& commas);
Status after_range_start(Cursor& c, const Cursor& start, NodeKind kind,
                         Ranges ranges, SyntaxTree& t);
Status range_end(Cursor& c);
Status literal(Cursor& c);

NodeId open(SyntaxTree& t, const Cursor& start, NodeKind kind) {
  return t.open(start.buffer(), kind, start.position());
}

// A node whose tokens are all from `start` up to `c`.
Status leaf(SyntaxTree& t, const Cursor& start, const Cursor& c,
            NodeKind kind) {
  t.finish(open(t, start, kind), c.position());
  return {};
}

// Recursion always passes through `no_top_alt`, whose guard bounds it.
Status top_alt(Cursor& c, SyntaxTree& t) {
  // `||` and `|=` are operators, never a separator of alternatives.
  auto at_separator = [&c] {
    return c.peek_punct('|') && !c.peek_op("||") && !c.peek_op("|=");
  };
  NodeId first = t.next_id();
  if (c.peek_punct('|') && !c.peek_op("||")) {
    open(t, c, NodeKind::OrPat);
    t.node(first).flags |= kNodeLeadingVert;
    c.advance();
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, t));
  } else {
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, t));
    if (!at_separator()) return {};
    t.wrap(first, NodeKind::OrPat);
  }
  while (at_separator()) {
    c.advance();
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, t));
  }
  t.finish(first, c.position());
  return {};
}

Status no_top_alt(Cursor& c, Ranges ranges, SyntaxTree& t) {
  DepthGuard guard(c.buffer());
  if (guard.exceeded()) return nesting_too_deep(c);
  return primary(c, ranges, t);
}

Status primary(Cursor& c, Ranges ranges, SyntaxTree& t) {
  const Cursor start = c;
  if (c.peek_punct('&')) return reference(c, t);
  if (c.peek_group(Delimiter::Parenthesis)) return parenthesised(c, t);
  if (c.peek_group(Delimiter::Bracket)) return slice(c, t);
  if (c.peek_keyword("_")) {
    c.advance();
    return leaf(t, start, c, NodeKind::WildPat);
  }
  if (c.peek_op("..=")) {
    if (ranges == Ranges::Refused) return c.expected("pattern");
    c.eat_op("..=");
    QUARN_TRY_STATUS(range_end(c));
    return leaf(t, start, c, NodeKind::RangePat);
  }
  if (c.peek_op("..")) {
    Cursor after = c;
    after.eat_op("..");
    if (ranges == Ranges::Allowed && peek_range_end(after)) {
      c = after;
      QUARN_TRY_STATUS(range_end(c));
      return leaf(t, start, c, NodeKind::RangePat);
    }
    c = after;
    return leaf(t, start, c, NodeKind::RestPat);
  }
  if (peek_literal_maybe_minus(c)) {
    QUARN_TRY_STATUS(literal(c));
    return after_range_start(c, start, NodeKind::LitPat, ranges, t);
  }
  if (c.peek_keyword("ref") || c.peek_keyword("mut")) return ident(c, t);
  if (c.peek_keyword("box")) {
    c.advance();
    // The boxed pattern is only checked: the whole is kept as read.
    NodeId boxed = t.next_id();
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Refused, t));
    t.truncate(boxed);
    return leaf(t, start, c, NodeKind::VerbatimPat);
  }
  if (peek_const_block(c)) {
    c.advance();
    c.advance();
    return after_range_start(c, start, NodeKind::ConstBlockPat, ranges, t);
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
    const TokenTree* body = c.peek();
    if (body == nullptr || !body->is_group() ||
        body->is_group(Delimiter::None)) {
      return c.expected("`(`, `[` or `{` after `!`");
    }
    c.advance_tree();
    return leaf(t, start, c, NodeKind::MacroPat);
  }
  if (c.peek_group(Delimiter::Brace)) {
    return struct_body(c, open(t, start, NodeKind::StructPat), t);
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    NodeId node = open(t, start, NodeKind::TupleStructPat);
    t.node(node).anchor = c.token_position();
    size_t commas = 0;
    QUARN_TRY_STATUS(list(c.enter(), t, commas));
    c.advance();
    t.finish(node, c.position());
    return {};
  }
  return after_range_start(c, start, NodeKind::PathPat, ranges, t);
}

// After a literal, const block or path that may start a range.
Status after_range_start(Cursor& c, const Cursor& start, NodeKind kind,
                         Ranges ranges, SyntaxTree& t) {
  TextView op = ranges == Ranges::Allowed ? peek_range_operator(c) : TextView();
  if (op.empty()) return leaf(t, start, c, kind);
  c.eat_op(op);
  // `a..` may stand alone; `a..=` and `a...` need their end.
  if (op != ".." || peek_range_end(c)) QUARN_TRY_STATUS(range_end(c));
  return leaf(t, start, c, NodeKind::RangePat);
}

Status range_end(Cursor& c) {
  if (peek_literal_maybe_minus(c)) return literal(c);
  if (peek_const_block(c)) {
    c.advance();
    c.advance();
    return {};
  }
  if (peek_path_start(c)) {
    SyntaxTree path;
    QUARN_TRY_STATUS(parse_qualified_path(c, PathStyle::Expr, path));
    return {};
  }
  return c.expected("end of range pattern");
}

Status literal(Cursor& c) {
  c.eat_punct('-');
  c.advance();
  return {};
}

Status ident(Cursor& c, SyntaxTree& t) {
  NodeId node = open(t, c, NodeKind::IdentPat);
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

Status reference(Cursor& c, SyntaxTree& t) {
  NodeId node = open(t, c, NodeKind::ReferencePat);
  t.node(node).anchor = c.token_position();
  c.advance();
  if (c.eat_keyword("mut")) t.node(node).flags |= kNodeMutable;
  QUARN_TRY_STATUS(no_top_alt(c, Ranges::Refused, t));
  t.finish(node, c.position());
  return {};
}

// The comma-separated elements of a group, each a child of the node the
// caller opened.
Status list(Cursor inner, SyntaxTree& t, size_t& commas) {
  while (!inner.eof()) {
    QUARN_TRY_STATUS(top_alt(inner, t));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.expected("`,`");
    inner.advance();
    ++commas;
  }
  return {};
}

Status parenthesised(Cursor& c, SyntaxTree& t) {
  NodeId node = open(t, c, NodeKind::TuplePat);
  t.node(node).anchor = c.token_position();
  size_t commas = 0;
  QUARN_TRY_STATUS(list(c.enter(), t, commas));
  c.advance();
  t.finish(node, c.position());
  // `(p)` groups one pattern; `()`, `(p,)`, `(a, b)` and `(..)` are tuples.
  NodeChildren elements(t, node);
  if (commas == 0 && !elements.empty() &&
      t.kind(*elements.begin()) != NodeKind::RestPat) {
    t.node(node).kind = NodeKind::ParenPat;
  }
  return {};
}

Status slice(Cursor& c, SyntaxTree& t) {
  NodeId node = open(t, c, NodeKind::SlicePat);
  t.node(node).anchor = c.token_position();
  size_t commas = 0;
  QUARN_TRY_STATUS(list(c.enter(), t, commas));
  c.advance();
  t.finish(node, c.position());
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
    if (inner.peek_op("..") && !inner.peek_op("..=") && !inner.peek_op("...")) {
      t.node(node).flags |= kNodeHasRest;
      inner.eat_op("..");
      if (!inner.eof()) return inner.expected("`}`");
      break;
    }
    QUARN_TRY_STATUS(field(inner, field_start, t));
    bool last = inner.eof();
    if (!last) {
      if (!inner.peek_punct(',')) return inner.expected("`,` or `}`");
      inner.advance();
    }
  }
  t.finish(node, c.position());
  return {};
}

// One field, its attributes (from `field_start`) already read.
Status field(Cursor& c, const Cursor& field_start, SyntaxTree& t) {
  NodeId node = open(t, field_start, NodeKind::FieldPat);
  const TokenTree* first = c.peek();
  Cursor after_member = c;
  after_member.advance();
  bool member_colon =
      first != nullptr && (first->is_ident() || first->is_literal()) &&
      after_member.peek_punct(':') && !after_member.peek_op("::");
  if (member_colon) {
    t.node(node).flags |= kNodeHasMember;
    t.node(node).anchor = c.token_position();
    c.advance();
    c.advance();
    QUARN_TRY_STATUS(top_alt(c, t));
    t.finish(node, c.position());
    return {};
  }
  // Shorthand: `[box] [ref] [mut] name`, the name doubling as the member.
  const Cursor start = c;
  bool boxed = c.eat_keyword("box");
  NodeId pattern = t.next_id();
  QUARN_TRY_STATUS(ident(c, t));
  if (boxed) {
    t.truncate(pattern);
    QUARN_TRY_STATUS(leaf(t, start, c, NodeKind::VerbatimPat));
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
  if (!cursor.peek_punct(':') || cursor.peek_op("::")) return root;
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
  if (!has(kNodeMutable)) return nullptr;
  Cursor c = tree_->at(node().begin);
  if (has(kNodeByRef)) c.advance();
  return c.peek();
}

TokenPosition IdentPat::mutability_position() const {
  Cursor c = tree_->at(node().begin);
  if (has(kNodeByRef)) c.advance();
  return c.token_position();
}

const TokenTree* IdentPat::at_sign() const {
  if (!has(kNodeHasSubpattern)) return nullptr;
  Cursor c = at_anchor();
  c.advance();
  return c.peek();
}

Optional<NodeId> IdentPat::subpattern() const {
  return first_child_if(kNodeHasSubpattern);
}

const TokenTree* ReferencePat::mutability() const {
  if (!has(kNodeMutable)) return nullptr;
  Cursor c = at_anchor();
  c.advance();
  return c.peek();
}

TokenPosition ReferencePat::mutability_position() const {
  Cursor c = at_anchor();
  c.advance();
  return c.token_position();
}

const TokenTree* OrPat::leading_vert() const {
  return has(kNodeLeadingVert) ? tree_->at(node().begin).peek() : nullptr;
}

TokenStream TupleStructPat::path() const {
  return between(node().begin, node().anchor);
}

TokenStream StructPat::path() const {
  return between(node().begin, node().anchor);
}

TokenStream StructPat::rest() const {
  if (!has(kNodeHasRest)) return TokenStream();
  Cursor c = at_anchor().enter();
  Optional<NodeId> last_field;
  for (NodeId field : fields()) last_field = field;
  if (last_field) {
    // Past the last field and the comma the parser required after it.
    c = tree_->at((*tree_)[*last_field].end);
    c.advance();
  }
  return c.rest();
}

TokenStream FieldPat::attributes() const {
  TokenPosition end =
      has(kNodeHasMember) ? node().anchor : (*tree_)[pattern()].begin;
  return between(node().begin, end);
}

const TokenTree* FieldPat::member() const {
  return has(kNodeHasMember) ? &anchor() : nullptr;
}

TokenStream TypePat::type() const {
  Cursor c = at_anchor();
  c.advance();
  return between(c.position(), node().end);
}

}  // namespace quarn
