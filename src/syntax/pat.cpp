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

Pat leaf(PatKind kind, TokenStream tokens) {
  Pat pat;
  pat.kind = kind;
  pat.tokens = std::move(tokens);
  return pat;
}

enum class Ranges { Allowed, Refused };

Result<Pat> top_alt(Cursor& c);
Result<Pat> no_top_alt(Cursor& c, Ranges ranges);
Result<Pat> primary(Cursor& c, Ranges ranges);
Result<Pat> ident(Cursor& c);
Result<Pat> reference(Cursor& c);
Result<Pat> parenthesised(Cursor& c);
Result<Pat> slice(Cursor& c);
Result<Pat> struct_body(Cursor& c, TokenStream path);
Status field(Cursor& c, std::vector<Attribute> attrs, Pat& node);
Status list(Cursor inner, Pat& node);
Result<Pat> after_range_start(Cursor& c, const Cursor& start, PatKind kind,
                              Ranges ranges);
Status range_end(Cursor& c);
Status literal(Cursor& c);

// Recursion always passes through `no_top_alt`, whose guard bounds it.
Result<Pat> top_alt(Cursor& c) {
  InvisibleStart start = invisible_at(c);
  Pat alternatives;
  alternatives.kind = PatKind::Or;
  if (c.peek_punct('|') && !c.peek_op("||")) {
    alternatives.leading_vert = *c.advance();
  }
  QUARN_TRY(Pat first, no_top_alt(c, Ranges::Allowed));
  // `||` and `|=` are operators, never a separator of alternatives.
  auto at_separator = [&c] {
    return c.peek_punct('|') && !c.peek_op("||") && !c.peek_op("|=");
  };
  if (!alternatives.leading_vert && !at_separator()) return first;
  alternatives.subpatterns.push_back(std::move(first));
  while (at_separator()) {
    alternatives.separators.push_back(*c.advance());
    QUARN_TRY(Pat next, no_top_alt(c, Ranges::Allowed));
    alternatives.subpatterns.push_back(std::move(next));
  }
  keep_invisible(alternatives, start, c);
  return alternatives;
}

Result<Pat> no_top_alt(Cursor& c, Ranges ranges) {
  DepthGuard guard(c.buffer());
  if (guard.exceeded()) return nesting_too_deep(c);
  InvisibleStart start = invisible_at(c);
  QUARN_TRY(Pat pat, primary(c, ranges));
  keep_invisible(pat, start, c);
  return pat;
}

Result<Pat> primary(Cursor& c, Ranges ranges) {
  const Cursor start = c;
  if (c.peek_punct('&')) return reference(c);
  if (c.peek_group(Delimiter::Parenthesis)) return parenthesised(c);
  if (c.peek_group(Delimiter::Bracket)) return slice(c);
  if (c.peek_keyword("_")) {
    c.advance();
    return leaf(PatKind::Wild, c.tokens_since(start));
  }
  if (c.peek_op("..=")) {
    if (ranges == Ranges::Refused) return c.expected("pattern");
    c.eat_op("..=");
    QUARN_TRY_STATUS(range_end(c));
    return leaf(PatKind::Range, c.tokens_since(start));
  }
  if (c.peek_op("..")) {
    Cursor after = c;
    after.eat_op("..");
    if (ranges == Ranges::Allowed && peek_range_end(after)) {
      c = after;
      QUARN_TRY_STATUS(range_end(c));
      return leaf(PatKind::Range, c.tokens_since(start));
    }
    c = after;
    return leaf(PatKind::Rest, c.tokens_since(start));
  }
  if (peek_literal_maybe_minus(c)) {
    QUARN_TRY_STATUS(literal(c));
    return after_range_start(c, start, PatKind::Lit, ranges);
  }
  if (c.peek_keyword("ref") || c.peek_keyword("mut")) return ident(c);
  if (c.peek_keyword("box")) {
    c.advance();
    QUARN_TRY_STATUS(no_top_alt(c, Ranges::Refused));
    return leaf(PatKind::Verbatim, c.tokens_since(start));
  }
  if (peek_const_block(c)) {
    c.advance();
    c.advance();
    return after_range_start(c, start, PatKind::ConstBlock, ranges);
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
    if (!path_follows) return ident(c);
  }
  if (!peek_path_start(c)) return c.expected("pattern");
  QualifiedPath read;
  QUARN_TRY_STATUS(parse_qualified_path(c, PathStyle::Expr, read));
  TokenStream path = c.tokens_since(start);
  // `!` alone: `!=` is an operator, not a macro invocation.
  if (c.peek_punct('!') && !c.peek_op("!=")) {
    c.advance();
    const TokenTree* body = c.peek();
    if (body == nullptr || !body->is_group() ||
        body->is_group(Delimiter::None)) {
      return c.expected("`(`, `[` or `{` after `!`");
    }
    c.advance_tree();
    return leaf(PatKind::Macro, c.tokens_since(start));
  }
  if (c.peek_group(Delimiter::Brace)) return struct_body(c, std::move(path));
  if (c.peek_group(Delimiter::Parenthesis)) {
    Pat node;
    node.kind = PatKind::TupleStruct;
    node.tokens = std::move(path);
    node.token = *c.peek();
    QUARN_TRY_STATUS(list(c.enter(), node));
    c.advance();
    return node;
  }
  return after_range_start(c, start, PatKind::Path, ranges);
}

// After a literal, const block or path that may start a range.
Result<Pat> after_range_start(Cursor& c, const Cursor& start, PatKind kind,
                              Ranges ranges) {
  std::string_view op =
      ranges == Ranges::Allowed ? peek_range_operator(c) : std::string_view();
  if (op.empty()) return leaf(kind, c.tokens_since(start));
  c.eat_op(op);
  // `a..` may stand alone; `a..=` and `a...` need their end.
  if (op != ".." || peek_range_end(c)) QUARN_TRY_STATUS(range_end(c));
  return leaf(PatKind::Range, c.tokens_since(start));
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

Result<Pat> ident(Cursor& c) {
  Pat node;
  node.kind = PatKind::Ident;
  if (c.peek_keyword("ref")) node.by_ref = *c.advance();
  if (c.peek_keyword("mut")) node.mutability = *c.advance();
  const TokenTree* name = c.peek();
  if (name == nullptr || !name->is_ident() || is_reserved_word(*name) ||
      name->is_keyword("_")) {
    return c.expected("identifier");
  }
  node.token = *c.advance();
  if (c.peek_punct('@')) {
    node.separators.push_back(*c.advance());
    QUARN_TRY(Pat sub, no_top_alt(c, Ranges::Allowed));
    node.subpatterns.push_back(std::move(sub));
  }
  return node;
}

Result<Pat> reference(Cursor& c) {
  Pat node;
  node.kind = PatKind::Reference;
  node.token = *c.advance();
  if (c.peek_keyword("mut")) node.mutability = *c.advance();
  QUARN_TRY(Pat inner, no_top_alt(c, Ranges::Refused));
  node.subpatterns.push_back(std::move(inner));
  return node;
}

// The comma-separated elements of a group into `node`'s subpatterns.
Status list(Cursor inner, Pat& node) {
  while (!inner.eof()) {
    QUARN_TRY(Pat elem, top_alt(inner));
    node.subpatterns.push_back(std::move(elem));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.expected("`,`");
    node.separators.push_back(*inner.advance());
  }
  return {};
}

Result<Pat> parenthesised(Cursor& c) {
  Pat node;
  node.kind = PatKind::Tuple;
  node.token = *c.peek();
  QUARN_TRY_STATUS(list(c.enter(), node));
  c.advance();
  // `(p)` groups one pattern; `()`, `(p,)`, `(a, b)` and `(..)` are tuples.
  if (node.subpatterns.size() == 1 && node.separators.empty() &&
      node.subpatterns[0].kind != PatKind::Rest) {
    node.kind = PatKind::Paren;
  }
  return node;
}

Result<Pat> slice(Cursor& c) {
  Pat node;
  node.kind = PatKind::Slice;
  node.token = *c.peek();
  QUARN_TRY_STATUS(list(c.enter(), node));
  c.advance();
  return node;
}

Result<Pat> struct_body(Cursor& c, TokenStream path) {
  Pat node;
  node.kind = PatKind::Struct;
  node.tokens = std::move(path);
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
  return node;
}

// One field, its attributes already read, into the struct pattern `node`.
Status field(Cursor& c, std::vector<Attribute> attrs, Pat& node) {
  const TokenTree* first = c.peek();
  Cursor after_member = c;
  after_member.advance();
  bool member_colon =
      first != nullptr && (first->is_ident() || first->is_literal()) &&
      after_member.peek_punct(':') && !after_member.peek_op("::");
  if (member_colon) {
    TokenStream member_tokens;
    member_tokens.push(*c.advance());
    member_tokens.push(*c.advance());
    QUARN_TRY(Pat pat, top_alt(c));
    pat.field_member = std::move(member_tokens);
    pat.field_attrs = std::move(attrs);
    node.subpatterns.push_back(std::move(pat));
    return {};
  }
  // Shorthand: `[box] [ref] [mut] name`, the name doubling as the member.
  const Cursor start = c;
  bool boxed = c.eat_keyword("box");
  QUARN_TRY(Pat pat, ident(c));
  if (boxed) pat = leaf(PatKind::Verbatim, c.tokens_since(start));
  pat.field_attrs = std::move(attrs);
  node.subpatterns.push_back(std::move(pat));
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

Result<Pat> parse_pattern_no_alternatives(Cursor& cursor) {
  return no_top_alt(cursor, Ranges::Allowed);
}

Result<Pat> parse_pattern(Cursor& cursor) { return top_alt(cursor); }

Result<Pat> parse_pattern_with_type(Cursor& cursor) {
  QUARN_TRY(Pat pat, parse_pattern_no_alternatives(cursor));
  if (!cursor.peek_punct(':') || cursor.peek_op("::")) return pat;
  Pat node;
  node.kind = PatKind::Type;
  node.token = *cursor.advance();
  const Cursor type_start = cursor;
  Type type;
  QUARN_TRY_STATUS(parse_type(cursor, type));
  node.tokens = cursor.tokens_since(type_start);
  node.subpatterns.push_back(std::move(pat));
  return node;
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
