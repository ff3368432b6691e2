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
  pat.node = PatLeaf{std::move(tokens)};
  return pat;
}

template <typename Node>
Pat make(PatKind kind, Node node) {
  Pat pat;
  pat.kind = kind;
  pat.node = std::move(node);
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
Result<FieldPat> field(Cursor& c);
Result<PatList> list(Cursor inner);
Result<Pat> after_range_start(Cursor& c, const Cursor& start, PatKind kind,
                              Ranges ranges);
Status range_end(Cursor& c);
Status literal(Cursor& c);

// Recursion always passes through `no_top_alt`, whose guard bounds it.
Result<Pat> top_alt(Cursor& c) {
  InvisibleStart start = invisible_at(c);
  PatOr alternatives;
  if (c.peek_punct('|') && !c.peek_op("||")) {
    alternatives.leading_vert = *c.advance();
  }
  QUARN_TRY(Pat first, no_top_alt(c, Ranges::Allowed));
  // `||` and `|=` are operators, never a separator of alternatives.
  auto at_separator = [&c] {
    return c.peek_punct('|') && !c.peek_op("||") && !c.peek_op("|=");
  };
  if (!alternatives.leading_vert && !at_separator()) return first;
  alternatives.cases.push_back(std::move(first));
  while (at_separator()) {
    alternatives.verts.push_back(*c.advance());
    QUARN_TRY(Pat next, no_top_alt(c, Ranges::Allowed));
    alternatives.cases.push_back(std::move(next));
  }
  Pat pat = make(PatKind::Or, std::move(alternatives));
  keep_invisible(pat, start, c);
  return pat;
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
  QUARN_TRY_STATUS(parse_qualified_path(c, PathStyle::Expr));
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
    PatTupleStruct node;
    node.path = std::move(path);
    node.parens = *c.peek();
    QUARN_TRY(node.elems, list(c.enter()));
    c.advance();
    return make(PatKind::TupleStruct, std::move(node));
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
    QUARN_TRY_STATUS(parse_qualified_path(c, PathStyle::Expr));
    return {};
  }
  return c.expected("end of range pattern");
}

Status literal(Cursor& c) {
  c.eat_punct('-');
  c.advance();
  return {};
}

Result<Pat> ident(Cursor& c) {
  PatIdent node;
  if (c.peek_keyword("ref")) node.by_ref = *c.advance();
  if (c.peek_keyword("mut")) node.mutability = *c.advance();
  const TokenTree* name = c.peek();
  if (name == nullptr || !name->is_ident() || is_reserved_word(*name) ||
      name->is_keyword("_")) {
    return c.expected("identifier");
  }
  node.name = *c.advance();
  if (c.peek_punct('@')) {
    node.at = *c.advance();
    QUARN_TRY(Pat sub, no_top_alt(c, Ranges::Allowed));
    node.sub = std::make_unique<Pat>(std::move(sub));
  }
  return make(PatKind::Ident, std::move(node));
}

Result<Pat> reference(Cursor& c) {
  PatReference node;
  node.ampersand = *c.advance();
  if (c.peek_keyword("mut")) node.mutability = *c.advance();
  QUARN_TRY(Pat inner, no_top_alt(c, Ranges::Refused));
  node.inner = std::make_unique<Pat>(std::move(inner));
  return make(PatKind::Reference, std::move(node));
}

Result<PatList> list(Cursor inner) {
  PatList list;
  while (!inner.eof()) {
    QUARN_TRY(Pat elem, top_alt(inner));
    list.elems.push_back(std::move(elem));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.expected("`,`");
    list.commas.push_back(*inner.advance());
  }
  return list;
}

Result<Pat> parenthesised(Cursor& c) {
  TokenTree parens = *c.peek();
  QUARN_TRY(PatList elems, list(c.enter()));
  c.advance();
  // `(p)` groups one pattern; `()`, `(p,)`, `(a, b)` and `(..)` are tuples.
  if (elems.elems.size() == 1 && elems.commas.empty() &&
      elems.elems[0].kind != PatKind::Rest) {
    PatParen node;
    node.parens = std::move(parens);
    node.inner = std::make_unique<Pat>(std::move(elems.elems[0]));
    return make(PatKind::Paren, std::move(node));
  }
  return make(PatKind::Tuple, PatTuple{std::move(parens), std::move(elems)});
}

Result<Pat> slice(Cursor& c) {
  TokenTree brackets = *c.peek();
  QUARN_TRY(PatList elems, list(c.enter()));
  c.advance();
  return make(PatKind::Slice, PatSlice{std::move(brackets), std::move(elems)});
}

Result<Pat> struct_body(Cursor& c, TokenStream path) {
  PatStruct node;
  node.path = std::move(path);
  node.braces = *c.peek();
  Cursor inner = c.enter();
  c.advance();
  while (!inner.eof()) {
    QUARN_TRY(std::vector<Attribute> attrs, parse_outer_attributes(inner));
    if (inner.peek_op("..") && !inner.peek_op("..=") && !inner.peek_op("...")) {
      Cursor dots = inner;
      inner.eat_op("..");
      node.rest = PatStructRest{std::move(attrs), inner.tokens_since(dots)};
      if (!inner.eof()) return inner.expected("`}`");
      break;
    }
    QUARN_TRY(FieldPat field_pat, field(inner));
    field_pat.attrs = std::move(attrs);
    bool last = inner.eof();
    if (!last) {
      if (!inner.peek_punct(',')) return inner.expected("`,` or `}`");
      field_pat.comma = *inner.advance();
    }
    node.fields.push_back(std::move(field_pat));
  }
  return make(PatKind::Struct, std::move(node));
}

Result<FieldPat> field(Cursor& c) {
  FieldPat field_pat;
  const TokenTree* first = c.peek();
  Cursor after_member = c;
  after_member.advance();
  bool member_colon =
      first != nullptr && (first->is_ident() || first->is_literal()) &&
      after_member.peek_punct(':') && !after_member.peek_op("::");
  if (member_colon) {
    field_pat.member = *c.advance();
    field_pat.colon = *c.advance();
    QUARN_TRY(Pat pat, top_alt(c));
    field_pat.pat = std::make_unique<Pat>(std::move(pat));
    return field_pat;
  }
  // Shorthand: `[box] [ref] [mut] name`, the name doubling as the member.
  const Cursor start = c;
  bool boxed = c.eat_keyword("box");
  QUARN_TRY(Pat pat, ident(c));
  field_pat.member = pat.as<PatIdent>().name;
  if (boxed) pat = leaf(PatKind::Verbatim, c.tokens_since(start));
  field_pat.pat = std::make_unique<Pat>(std::move(pat));
  return field_pat;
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

void print_list(const PatList& list, TokenStream& out) {
  for (size_t i = 0; i < list.elems.size(); ++i) {
    print(list.elems[i], out);
    if (i < list.commas.size()) out.push(list.commas[i]);
  }
}

void print_bare(const Pat& pat, TokenStream& out) {
  switch (pat.kind) {
    case PatKind::Ident: {
      const PatIdent& node = pat.as<PatIdent>();
      if (node.by_ref) out.push(*node.by_ref);
      if (node.mutability) out.push(*node.mutability);
      out.push(node.name);
      if (node.sub) {
        if (node.at) out.push(*node.at);
        print(*node.sub, out);
      }
      return;
    }
    case PatKind::Reference: {
      const PatReference& node = pat.as<PatReference>();
      out.push(node.ampersand);
      if (node.mutability) out.push(*node.mutability);
      print(*node.inner, out);
      return;
    }
    case PatKind::Or: {
      const PatOr& node = pat.as<PatOr>();
      if (node.leading_vert) out.push(*node.leading_vert);
      for (size_t i = 0; i < node.cases.size(); ++i) {
        if (i > 0) out.push(node.verts[i - 1]);
        print(node.cases[i], out);
      }
      return;
    }
    case PatKind::Slice: {
      const PatSlice& node = pat.as<PatSlice>();
      TokenStream inner;
      print_list(node.elems, inner);
      print_group(node.brackets, std::move(inner), out);
      return;
    }
    case PatKind::Tuple: {
      const PatTuple& node = pat.as<PatTuple>();
      TokenStream inner;
      print_list(node.elems, inner);
      print_group(node.parens, std::move(inner), out);
      return;
    }
    case PatKind::TupleStruct: {
      const PatTupleStruct& node = pat.as<PatTupleStruct>();
      out.append(node.path);
      TokenStream inner;
      print_list(node.elems, inner);
      print_group(node.parens, std::move(inner), out);
      return;
    }
    case PatKind::Struct: {
      const PatStruct& node = pat.as<PatStruct>();
      out.append(node.path);
      TokenStream inner;
      for (const FieldPat& field_pat : node.fields) {
        for (const Attribute& attr : field_pat.attrs) print(attr, inner);
        if (field_pat.colon) {
          inner.push(field_pat.member);
          inner.push(*field_pat.colon);
        }
        print(*field_pat.pat, inner);
        if (field_pat.comma) inner.push(*field_pat.comma);
      }
      if (node.rest) {
        for (const Attribute& attr : node.rest->attrs) print(attr, inner);
        inner.append(node.rest->dots);
      }
      print_group(node.braces, std::move(inner), out);
      return;
    }
    case PatKind::Type: {
      const PatType& node = pat.as<PatType>();
      print(*node.pat, out);
      out.push(node.colon);
      out.append(node.type);
      return;
    }
    case PatKind::Paren: {
      const PatParen& node = pat.as<PatParen>();
      TokenStream inner;
      print(*node.inner, inner);
      print_group(node.parens, std::move(inner), out);
      return;
    }
    default:
      out.append(pat.as<PatLeaf>().tokens);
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
  PatType node;
  node.colon = *cursor.advance();
  const Cursor type_start = cursor;
  QUARN_TRY_STATUS(parse_type(cursor));
  node.type = cursor.tokens_since(type_start);
  node.pat = std::make_unique<Pat>(std::move(pat));
  return make(PatKind::Type, std::move(node));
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
