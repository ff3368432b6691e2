#include "syntax/pat.h"

#include <string_view>
#include <utility>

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
std::string_view peek_range_operator(const Cursor& cursor) {
  for (std::string_view op : {"..=", "...", ".."}) {
    if (cursor.peek_op(op)) return op;
  }
  return {};
}

// When `cursor` stands at an invisible group, the chain of invisible
// groups that begin here and hold nothing but the next one, outermost
// first, and the position right after the outermost.
struct InvisibleStart {
  std::vector<TokenTree> groups;
  Cursor after;
};

InvisibleStart invisible_at(const Cursor& cursor) {
  InvisibleStart start;
  Cursor probe = cursor;
  const TokenTree* whole = probe.advance_tree();
  if (whole == nullptr || !whole->is_group(Delimiter::None)) return start;
  start.after = probe;
  // Chains are bounded by the input itself; nothing here recurses.
  for (const TokenTree* group = whole; group != nullptr;) {
    start.groups.push_back(*group);
    const TokenStream& inner = group->group().stream();
    group = inner.size() == 1 && inner[0].is_group(Delimiter::None) ? &inner[0]
                                                                    : nullptr;
  }
  return start;
}

bool is_leaf(PatKind kind) {
  switch (kind) {
    case PatKind::ConstBlock:
    case PatKind::Lit:
    case PatKind::Macro:
    case PatKind::Path:
    case PatKind::Range:
    case PatKind::Rest:
    case PatKind::Verbatim:
    case PatKind::Wild:
      return true;
    default:
      return false;
  }
}

// A pattern that filled invisible groups exactly keeps them. Leaves read
// their tokens whole and have them already.
void keep_invisible(Pat& pat, const InvisibleStart& start, const Cursor& end) {
  if (start.groups.empty() || is_leaf(pat.kind) || end != start.after) return;
  pat.invisible = start.groups;
}

// Parsers fill in `out`, a node fresh from its default state.
Status leaf(Pat& out, PatKind kind, TokenStream tokens) {
  out.kind = kind;
  out.tokens = std::move(tokens);
  return {};
}

// A new node at the end of `node`'s subpatterns, for a parser to fill in.
Pat& new_subpattern(Pat& node) {
  node.subpatterns.emplace_back();
  return node.subpatterns.back();
}

// Makes `out` a node of `kind` whose first subpattern is what `out` was.
void wrap(Pat& out, PatKind kind) {
  Pat inner = std::move(out);
  out = Pat();
  out.kind = kind;
  new_subpattern(out) = std::move(inner);
}

enum class Ranges { Allowed, Refused };

Status top_alt(Cursor& c, Pat& out);
Status no_top_alt(Cursor& c, Ranges ranges, Pat& out);
Status primary(Cursor& c, Ranges ranges, Pat& out);
Status ident(Cursor& c, Pat& out);
Status reference(Cursor& c, Pat& out);
Status parenthesised(Cursor& c, Pat& out);
Status slice(Cursor& c, Pat& out);
Status struct_body(Cursor& c, Pat& node);
Status field(Cursor& c, std::vector<Attribute> attrs, Pat& node);
Status list(Cursor inner, Pat& node);
Status after_range_start(Cursor& c, const Cursor& start, PatKind kind,
                         Ranges ranges, Pat& out);
Status range_end(Cursor& c);
Status literal(Cursor& c);

// Recursion always passes through `no_top_alt`, whose guard bounds it.
Status top_alt(Cursor& c, Pat& out) {
  InvisibleStart start = invisible_at(c);
  // `||` and `|=` are operators, never a separator of alternatives.
  auto at_separator = [&c] {
    return c.peek_punct('|') && !c.peek_op("||") && !c.peek_op("|=");
  };
  if (c.peek_punct('|') && !c.peek_op("||")) {
    out.kind = PatKind::Or;
    out.leading_vert = *c.advance();
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, new_subpattern(out)));
  } else {
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, out));
    if (!at_separator()) return {};
    wrap(out, PatKind::Or);
  }
  while (at_separator()) {
    out.separators.push_back(*c.advance());
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, new_subpattern(out)));
  }
  keep_invisible(out, start, c);
  return {};
}

Status no_top_alt(Cursor& c, Ranges ranges, Pat& out) {
  DepthGuard guard(c.buffer());
  if (guard.exceeded()) return nesting_too_deep(c);
  InvisibleStart start = invisible_at(c);
  QUARN_TRY_STATUS(primary(c, ranges, out));
  keep_invisible(out, start, c);
  return {};
}

Status primary(Cursor& c, Ranges ranges, Pat& out) {
  const Cursor start = c;
  if (c.peek_punct('&')) return reference(c, out);
  if (c.peek_group(Delimiter::Parenthesis)) return parenthesised(c, out);
  if (c.peek_group(Delimiter::Bracket)) return slice(c, out);
  if (c.peek_keyword("_")) {
    c.advance();
    return leaf(out, PatKind::Wild, c.tokens_since(start));
  }
  if (c.peek_op("..=")) {
    if (ranges == Ranges::Refused) return c.expected("pattern");
    c.eat_op("..=");
    QUARN_TRY_STATUS(range_end(c));
    return leaf(out, PatKind::Range, c.tokens_since(start));
  }
  if (c.peek_op("..")) {
    Cursor after = c;
    after.eat_op("..");
    if (ranges == Ranges::Allowed && peek_range_end(after)) {
      c = after;
      QUARN_TRY_STATUS(range_end(c));
      return leaf(out, PatKind::Range, c.tokens_since(start));
    }
    c = after;
    return leaf(out, PatKind::Rest, c.tokens_since(start));
  }
  if (peek_literal_maybe_minus(c)) {
    QUARN_TRY_STATUS(literal(c));
    return after_range_start(c, start, PatKind::Lit, ranges, out);
  }
  if (c.peek_keyword("ref") || c.peek_keyword("mut")) return ident(c, out);
  if (c.peek_keyword("box")) {
    c.advance();
    // The boxed pattern is only checked: the whole is kept as read.
    Pat boxed;
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Refused, boxed));
    return leaf(out, PatKind::Verbatim, c.tokens_since(start));
  }
  if (peek_const_block(c)) {
    c.advance();
    c.advance();
    return after_range_start(c, start, PatKind::ConstBlock, ranges, out);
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
    if (!path_follows) return ident(c, out);
  }
  if (!peek_path_start(c)) return c.expected("pattern");
  QualifiedPath read;
  QUARN_TRY_STATUS(parse_qualified_path(c, PathStyle::Expr, read));
  // `!` alone: `!=` is an operator, not a macro invocation.
  if (c.peek_punct('!') && !c.peek_op("!=")) {
    c.advance();
    const TokenTree* body = c.peek();
    if (body == nullptr || !body->is_group() ||
        body->is_group(Delimiter::None)) {
      return c.expected("`(`, `[` or `{` after `!`");
    }
    c.advance_tree();
    return leaf(out, PatKind::Macro, c.tokens_since(start));
  }
  if (c.peek_group(Delimiter::Brace)) {
    out.tokens = c.tokens_since(start);
    return struct_body(c, out);
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    out.kind = PatKind::TupleStruct;
    out.tokens = c.tokens_since(start);
    out.token = *c.peek();
    QUARN_TRY_STATUS(list(c.enter(), out));
    c.advance();
    return {};
  }
  return after_range_start(c, start, PatKind::Path, ranges, out);
}

// After a literal, const block or path that may start a range.
Status after_range_start(Cursor& c, const Cursor& start, PatKind kind,
                         Ranges ranges, Pat& out) {
  std::string_view op =
      ranges == Ranges::Allowed ? peek_range_operator(c) : std::string_view();
  if (op.empty()) return leaf(out, kind, c.tokens_since(start));
  c.eat_op(op);
  // `a..` may stand alone; `a..=` and `a...` need their end.
  if (op != ".." || peek_range_end(c)) QUARN_TRY_STATUS(range_end(c));
  return leaf(out, PatKind::Range, c.tokens_since(start));
}

Status range_end(Cursor& c) {
  if (peek_literal_maybe_minus(c)) return literal(c);
  if (peek_const_block(c)) {
    c.advance();
    c.advance();
    return {};
  }
  if (peek_path_start(c)) {
    QualifiedPath path;
    return parse_qualified_path(c, PathStyle::Expr, path);
  }
  return c.expected("end of range pattern");
}

Status literal(Cursor& c) {
  c.eat_punct('-');
  c.advance();
  return {};
}

Status ident(Cursor& c, Pat& out) {
  out.kind = PatKind::Ident;
  if (c.peek_keyword("ref")) out.by_ref = *c.advance();
  if (c.peek_keyword("mut")) out.mutability = *c.advance();
  const TokenTree* name = c.peek();
  if (name == nullptr || !name->is_ident() || is_reserved_word(*name) ||
      name->is_keyword("_")) {
    return c.expected("identifier");
  }
  out.token = *c.advance();
  if (c.peek_punct('@')) {
    out.separators.push_back(*c.advance());
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Allowed, new_subpattern(out)));
  }
  return {};
}

Status reference(Cursor& c, Pat& out) {
  out.kind = PatKind::Reference;
  out.token = *c.advance();
  if (c.peek_keyword("mut")) out.mutability = *c.advance();
  return no_top_alt(c, Ranges::Refused, new_subpattern(out));
}

// The comma-separated elements of a group into `node`'s subpatterns.
Status list(Cursor inner, Pat& node) {
  while (!inner.eof()) {
    QUARN_TRY_STATUS(top_alt(inner, new_subpattern(node)));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.expected("`,`");
    node.separators.push_back(*inner.advance());
  }
  return {};
}

Status parenthesised(Cursor& c, Pat& out) {
  out.kind = PatKind::Tuple;
  out.token = *c.peek();
  QUARN_TRY_STATUS(list(c.enter(), out));
  c.advance();
  // `(p)` groups one pattern; `()`, `(p,)`, `(a, b)` and `(..)` are tuples.
  if (out.subpatterns.size() == 1 && out.separators.empty() &&
      out.subpatterns[0].kind != PatKind::Rest) {
    out.kind = PatKind::Paren;
  }
  return {};
}

Status slice(Cursor& c, Pat& out) {
  out.kind = PatKind::Slice;
  out.token = *c.peek();
  QUARN_TRY_STATUS(list(c.enter(), out));
  c.advance();
  return {};
}

// At the braces of a struct pattern whose path `node` already holds.
Status struct_body(Cursor& c, Pat& node) {
  node.kind = PatKind::Struct;
  node.token = *c.peek();
  Cursor inner = c.enter();
  c.advance();
  while (!inner.eof()) {
    std::vector<Attribute> attrs;
    QUARN_TRY_STATUS(parse_outer_attributes(inner, attrs));
    if (inner.peek_op("..") && !inner.peek_op("..=") && !inner.peek_op("...")) {
      for (const Attribute& attr : attrs) print(attr, node.rest);
      Cursor dots = inner;
      inner.eat_op("..");
      node.rest.append(inner.tokens_since(dots));
      if (!inner.eof()) return inner.expected("`}`");
      break;
    }
    QUARN_TRY_STATUS(field(inner, std::move(attrs), node));
    bool last = inner.eof();
    if (!last) {
      if (!inner.peek_punct(',')) return inner.expected("`,` or `}`");
      node.separators.push_back(*inner.advance());
    }
  }
  return {};
}

// One field, its attributes already read, into the struct pattern `node`.
Status field(Cursor& c, std::vector<Attribute> attrs, Pat& node) {
  const TokenTree* first = c.peek();
  Cursor after_member = c;
  after_member.advance();
  bool member_colon =
      first != nullptr && (first->is_ident() || first->is_literal()) &&
      after_member.peek_punct(':') && !after_member.peek_op("::");
  Pat& pat = new_subpattern(node);
  if (member_colon) {
    TokenStream member_tokens;
    member_tokens.push(*c.advance());
    member_tokens.push(*c.advance());
    QUARN_TRY_STATUS(top_alt(c, pat));
    pat.field_member = std::move(member_tokens);
    pat.field_attrs = std::move(attrs);
    return {};
  }
  // Shorthand: `[box] [ref] [mut] name`, the name doubling as the member.
  const Cursor start = c;
  bool boxed = c.eat_keyword("box");
  QUARN_TRY_STATUS(ident(c, pat));
  if (boxed) {
    pat = Pat();
    QUARN_TRY_STATUS(leaf(pat, PatKind::Verbatim, c.tokens_since(start)));
  }
  pat.field_attrs = std::move(attrs);
  return {};
}

// Printing and the rewrite recurse over the tree; the parser bounded its
// depth.
void print_group(const TokenTree& original, TokenStream inner,
                 TokenStream& out) {
  const Group& group = original.group();
  out.push(TokenTree::group(std::make_shared<const Group>(
      group.delimiter(), std::move(inner), group.span(), group.span_open(),
      group.span_close(), 0)));
}

// The subpatterns with their separators, each after its subpattern.
void print_list(const Pat& pat, TokenStream& out) {
  for (size_t i = 0; i < pat.subpatterns.size(); ++i) {
    print(pat.subpatterns[i], out);
    if (i < pat.separators.size()) out.push(pat.separators[i]);
  }
}

void print_bare(const Pat& pat, TokenStream& out) {
  switch (pat.kind) {
    case PatKind::Ident:
      if (pat.by_ref) out.push(*pat.by_ref);
      if (pat.mutability) out.push(*pat.mutability);
      out.push(pat.token);
      if (!pat.subpatterns.empty()) {
        if (!pat.separators.empty()) out.push(pat.separators[0]);
        print(pat.subpatterns[0], out);
      }
      return;
    case PatKind::Reference:
      out.push(pat.token);
      if (pat.mutability) out.push(*pat.mutability);
      print(pat.subpatterns[0], out);
      return;
    case PatKind::Or:
      if (pat.leading_vert) out.push(*pat.leading_vert);
      for (size_t i = 0; i < pat.subpatterns.size(); ++i) {
        if (i > 0) out.push(pat.separators[i - 1]);
        print(pat.subpatterns[i], out);
      }
      return;
    case PatKind::Slice:
    case PatKind::Tuple:
    case PatKind::TupleStruct:
    case PatKind::Paren: {
      out.append(pat.tokens);
      TokenStream inner;
      print_list(pat, inner);
      print_group(pat.token, std::move(inner), out);
      return;
    }
    case PatKind::Struct: {
      out.append(pat.tokens);
      TokenStream inner;
      for (size_t i = 0; i < pat.subpatterns.size(); ++i) {
        const Pat& field_pat = pat.subpatterns[i];
        for (const Attribute& attr : field_pat.field_attrs) print(attr, inner);
        inner.append(field_pat.field_member);
        print(field_pat, inner);
        if (i < pat.separators.size()) inner.push(pat.separators[i]);
      }
      inner.append(pat.rest);
      print_group(pat.token, std::move(inner), out);
      return;
    }
    case PatKind::Type:
      print(pat.subpatterns[0], out);
      out.push(pat.token);
      out.append(pat.tokens);
      return;
    default:
      out.append(pat.tokens);
      return;
  }
}

}  // namespace

Status parse_pattern_no_alternatives(Cursor& cursor, Pat& out) {
  return no_top_alt(cursor, Ranges::Allowed, out);
}

Status parse_pattern(Cursor& cursor, Pat& out) { return top_alt(cursor, out); }

Status parse_pattern_with_type(Cursor& cursor, Pat& out) {
  QUARN_TRY_STATUS(no_top_alt(cursor, Ranges::Allowed, out));
  if (!cursor.peek_punct(':') || cursor.peek_op("::")) return {};
  wrap(out, PatKind::Type);
  out.token = *cursor.advance();
  const Cursor type_start = cursor;
  Type type;
  QUARN_TRY_STATUS(parse_type(cursor, type));
  out.tokens = cursor.tokens_since(type_start);
  return {};
}

namespace {

// The forms that return the node, around the ones that fill one in.
Result<Pat> returning(Status (*parse)(Cursor&, Pat&), Cursor& cursor) {
  Pat pat;
  QUARN_TRY_STATUS(parse(cursor, pat));
  return pat;
}

}  // namespace

Result<Pat> parse_pattern_no_alternatives(Cursor& cursor) {
  return returning(parse_pattern_no_alternatives, cursor);
}
Result<Pat> parse_pattern(Cursor& cursor) {
  return returning(parse_pattern, cursor);
}
Result<Pat> parse_pattern_with_type(Cursor& cursor) {
  return returning(parse_pattern_with_type, cursor);
}

void print(const Pat& pat, TokenStream& out) {
  if (pat.invisible.empty()) {
    print_bare(pat, out);
    return;
  }
  TokenStream wrapped;
  print_bare(pat, wrapped);
  for (size_t i = pat.invisible.size(); i-- > 0;) {
    TokenStream inner = std::move(wrapped);
    wrapped = TokenStream();
    print_group(pat.invisible[i], std::move(inner), wrapped);
  }
  out.append(std::move(wrapped));
}

}  // namespace quarn
