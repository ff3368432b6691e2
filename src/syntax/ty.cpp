#include "syntax/ty.h"

#include "syntax/attr.h"

namespace quarn {
namespace {

Status parse_type_impl(Cursor& cursor, bool allow_plus, SyntaxTree& tree);
Status parse_bounds_impl(Cursor& cursor, bool allow_plus, SyntaxTree& tree);

bool peek_bound_start(const Cursor& cursor) {
  if (cursor.peek_lifetime() || cursor.peek_punct('?') ||
      cursor.peek_punct('~') || cursor.peek_group(Delimiter::Parenthesis) ||
      cursor.peek_keyword("for") || cursor.peek_keyword("const") ||
      cursor.peek_keyword("async")) {
    return true;
  }
  if (cursor.peek_keyword("use")) {
    const TokenTree* next = cursor.peek_nth(1);
    return next != nullptr && next->is_punct('<');
  }
  return cursor.peek_op("::") ||
         (cursor.peek() != nullptr && is_path_segment_ident(*cursor.peek()));
}

// The rest of `<'a, T, ...>` after its `<`: lifetimes and names separated
// by commas, a trailing comma allowed, up to and including the `>`.
Status parse_name_list_rest(Cursor& cursor, TextView what) {
  while (!cursor.eat_punct('>')) {
    if (cursor.peek_lifetime()) {
      QUARN_TRY_STATUS(parse_lifetime(cursor));
    } else if (cursor.peek_ident()) {
      cursor.advance();
    } else {
      return cursor.expected(what);
    }
    if (!cursor.eat_punct(',') && !cursor.peek_punct('>')) {
      return cursor.expected("`,` or `>`");
    }
  }
  return {};
}

// `use<'a, T, Self>`: what an `impl Trait` captures.
Status parse_capture_list(Cursor& cursor) {
  cursor.advance();  // `use`
  cursor.advance();  // `<`
  return parse_name_list_rest(cursor, "lifetime or type parameter");
}

// A bound into the node `node`, opened for it. `(B)` reads the bound `B`
// into the same node, which stays a TraitBound whatever `B` is (so `('a)`
// is one without a path, as the grammar has always taken it).
Status parse_bound_inner(Cursor& cursor, NodeId node, SyntaxTree& tree) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  if (cursor.peek_lifetime()) {
    tree.node(node).kind = NodeKind::LifetimeBound;
    cursor.advance();
    tree.node(node).anchor = cursor.token_position();
    cursor.advance();
    return {};
  }
  if (cursor.peek_keyword("use")) {
    tree.node(node).kind = NodeKind::UseBound;
    return parse_capture_list(cursor);
  }
  if (cursor.peek_group(Delimiter::Parenthesis)) {
    Cursor inside = cursor.enter();
    cursor.advance();
    tree.node(node).flags |= kNodeParenthesized;
    QUARN_TRY_STATUS(parse_bound_inner(inside, node, tree));
    tree.node(node).kind = NodeKind::TraitBound;
    if (!inside.eof()) return inside.expected("`)`");
    return {};
  }
  // Modifiers and binders: `?Sized`, `~const`, `const`, `async`,
  // `for<'a>`; each takes at least one token, so the loop ends.
  while (true) {
    if (cursor.eat_punct('?')) continue;
    if (cursor.peek_punct('~')) {
      cursor.advance();
      if (!cursor.eat_keyword("const")) return cursor.expected("`const`");
      continue;
    }
    if (cursor.eat_keyword("const") || cursor.eat_keyword("async")) continue;
    if (cursor.peek_keyword("for")) {
      QUARN_TRY_STATUS(parse_for_lifetimes(cursor));
      continue;
    }
    break;
  }
  if (!cursor.peek_op("::") &&
      !(cursor.peek() && is_path_segment_ident(*cursor.peek()))) {
    return cursor.expected("trait bound");
  }
  QUARN_TRY_STATUS(parse_path(cursor, PathStyle::Type, tree));
  return {};
}

Status parse_bound(Cursor& cursor, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::TraitBound);
  QUARN_TRY_STATUS(parse_bound_inner(cursor, node, tree));
  tree.finish(node, cursor.position());
  return {};
}

Status parse_bounds_impl(Cursor& cursor, bool allow_plus, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::Bounds);
  while (peek_bound_start(cursor)) {
    QUARN_TRY_STATUS(parse_bound(cursor, tree));
    if (!allow_plus || !cursor.eat_punct('+')) break;
  }
  tree.finish(node, cursor.position());
  return {};
}

// `impl` and `dyn` need at least one bound.
Status parse_required_bounds(Cursor& cursor, bool allow_plus,
                             SyntaxTree& tree) {
  if (!peek_bound_start(cursor)) return cursor.expected("trait bound");
  return parse_bounds_impl(cursor, allow_plus, tree);
}

// The parameters of a function pointer, inside its parentheses: their
// types become children of `node`.
Status parse_bare_fn_params(Cursor& inside, NodeId node, SyntaxTree& tree) {
  while (!inside.eof()) {
    QUARN_TRY_STATUS(skip_outer_attributes(inside));
    const TokenTree* first = inside.peek();
    if (first != nullptr && first->is_ident()) {
      Cursor after = inside;
      after.advance();
      if (peek_single_colon(after)) {
        after.advance();
        inside = after;
      }
    }
    if (inside.eat_op("...")) {
      tree.node(node).flags |= kNodeVariadic;
      inside.eat_punct(',');
      if (!inside.eof()) return inside.expected("`)`");
      return {};
    }
    QUARN_TRY_STATUS(parse_type_impl(inside, true, tree));
    if (!inside.eat_punct(',') && !inside.eof()) {
      return inside.expected("`,` or `)`");
    }
  }
  return {};
}

// `for<'a>`? `unsafe`? (`extern` "abi"?)? `fn` `(...)` (`-> R`)?
[[gnu::noinline]] Status parse_bare_fn(Cursor& cursor, NodeId node,
                                       SyntaxTree& tree) {
  tree.node(node).kind = NodeKind::BareFnType;
  if (cursor.peek_keyword("for")) {
    QUARN_TRY_STATUS(parse_for_lifetimes(cursor));
  }
  cursor.eat_keyword("unsafe");
  if (cursor.eat_keyword("extern")) {
    if (cursor.peek() != nullptr && cursor.peek()->is_literal()) {
      cursor.advance();
    }
  }
  if (!cursor.eat_keyword("fn")) return cursor.expected("`fn`");
  if (!cursor.peek_group(Delimiter::Parenthesis)) {
    return cursor.expected("`(`");
  }
  tree.node(node).anchor = cursor.token_position();
  Cursor inside = cursor.enter();
  cursor.advance();
  QUARN_TRY_STATUS(parse_bare_fn_params(inside, node, tree));
  if (cursor.eat_op("->")) {
    tree.node(node).flags |= kNodeHasOutput;
    QUARN_TRY_STATUS(parse_type_impl(cursor, false, tree));
  }
  return {};
}

// `(...)` in type position: unit, tuple or parenthesised type.
[[gnu::noinline]] Status parse_parenthesized(Cursor& cursor, NodeId node,
                                             SyntaxTree& tree) {
  tree.node(node).anchor = cursor.token_position();
  Cursor inside = cursor.enter();
  cursor.advance();
  tree.node(node).kind = NodeKind::TupleType;
  if (inside.eof()) return {};
  QUARN_TRY_STATUS(parse_type_impl(inside, true, tree));
  if (inside.eof()) {
    tree.node(node).kind = NodeKind::ParenType;
    return {};
  }
  while (!inside.eof()) {
    if (!inside.eat_punct(',')) return inside.expected("`,` or `)`");
    if (inside.eof()) break;
    QUARN_TRY_STATUS(parse_type_impl(inside, true, tree));
  }
  return {};
}

// `[T]` or `[T; N]`; the length is everything after the top-level `;`.
[[gnu::noinline]] Status parse_bracketed(Cursor& cursor, NodeId node,
                                         SyntaxTree& tree) {
  tree.node(node).anchor = cursor.token_position();
  Cursor inside = cursor.enter();
  cursor.advance();
  QUARN_TRY_STATUS(parse_type_impl(inside, true, tree));
  if (inside.eof()) {
    tree.node(node).kind = NodeKind::SliceType;
    return {};
  }
  if (!inside.eat_punct(';')) return inside.expected("`;` or `]`");
  if (inside.eof()) return inside.expected("array length");
  tree.node(node).kind = NodeKind::ArrayType;
  NodeId length = tree.open(inside, NodeKind::ConstExpr);
  while (!inside.eof()) inside.advance_tree();
  tree.finish(length, inside.position());
  return {};
}

[[gnu::noinline]] Status parse_reference(Cursor& cursor, NodeId node,
                                         SyntaxTree& tree) {
  tree.node(node).kind = NodeKind::ReferenceType;
  tree.node(node).anchor = cursor.token_position();
  cursor.advance();  // `&`; a second `&` of `&&` starts the referent
  uint8_t flags = 0;
  if (cursor.peek_lifetime()) {
    flags |= kNodeHasLifetime;
    QUARN_TRY_STATUS(parse_lifetime(cursor));
  }
  if (cursor.eat_keyword("mut")) flags |= kNodeMutable;
  tree.node(node).flags = flags;
  return parse_type_impl(cursor, false, tree);
}

[[gnu::noinline]] Status parse_raw_pointer(Cursor& cursor, NodeId node,
                                           SyntaxTree& tree) {
  tree.node(node).kind = NodeKind::RawPointerType;
  tree.node(node).anchor = cursor.token_position();
  cursor.advance();  // `*`
  if (cursor.eat_keyword("mut")) {
    tree.node(node).flags |= kNodeMutable;
  } else if (!cursor.eat_keyword("const")) {
    return cursor.expected("`const` or `mut`");
  }
  return parse_type_impl(cursor, false, tree);
}

// A path in type position, a macro invocation, or (2015) a bare trait
// object `Trait + Send`.
Status parse_path_type(Cursor& cursor, const Cursor& begin, NodeId node,
                       SyntaxTree& tree, bool allow_plus) {
  QUARN_TRY(NodeId path,
            parse_qualified_path(cursor, PathStyle::Type, tree));
  bool qualified = tree.kind(path) == NodeKind::QualifiedPath;
  if (!qualified && cursor.peek_punct('!')) {
    const TokenTree* body = cursor.peek_nth(1);
    if (body != nullptr && body->is_group() &&
        !body->is_group(Delimiter::None)) {
      tree.node(node).anchor = cursor.token_position();
      cursor.advance();
      cursor.advance();
      tree.node(node).kind = NodeKind::MacroType;
      return {};
    }
  }
  if (allow_plus && !qualified && cursor.peek_punct('+')) {
    // The path is the first bound's: read again as the bounds.
    tree.truncate(path);
    cursor = begin;
    tree.node(node).kind = NodeKind::TraitObjectType;
    return parse_bounds_impl(cursor, true, tree);
  }
  tree.node(node).kind = NodeKind::PathType;
  return {};
}

// After `for<...>`: a function pointer or a bare trait object.
bool for_starts_bare_fn(const Cursor& cursor) {
  Cursor ahead = cursor;
  if (!parse_for_lifetimes(ahead)) return false;
  return ahead.peek_keyword("fn") || ahead.peek_keyword("unsafe") ||
         ahead.peek_keyword("extern");
}

// The helpers for each form are kept out of line: inlined, all their
// locals would weigh on the frame of every nested type. The node is
// opened with a placeholder kind, which the form read sets.
Status parse_type_impl(Cursor& cursor, bool allow_plus, SyntaxTree& tree) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  Cursor begin = cursor;
  // A type handed over in an invisible group (`$t:ty`) is whole, `+`s
  // included, wherever it stands.
  if (!allow_plus) {
    Cursor after = cursor;
    const TokenTree* whole = after.advance_tree();
    allow_plus = whole != nullptr && whole->is_group(Delimiter::None);
  }
  const TokenTree* next = cursor.peek();
  if (next == nullptr) return cursor.expected("type");
  NodeId node = tree.open(cursor, NodeKind::InferType);
  if (next->is_group(Delimiter::Parenthesis)) {
    QUARN_TRY_STATUS(parse_parenthesized(cursor, node, tree));
  } else if (next->is_group(Delimiter::Bracket)) {
    QUARN_TRY_STATUS(parse_bracketed(cursor, node, tree));
  } else if (next->is_punct('!')) {
    cursor.advance();
    tree.node(node).kind = NodeKind::NeverType;
  } else if (next->is_keyword("_")) {
    cursor.advance();
  } else if (next->is_punct('&')) {
    QUARN_TRY_STATUS(parse_reference(cursor, node, tree));
  } else if (next->is_punct('*')) {
    QUARN_TRY_STATUS(parse_raw_pointer(cursor, node, tree));
  } else if (next->is_keyword("fn") || next->is_keyword("unsafe") ||
             next->is_keyword("extern") ||
             (next->is_keyword("for") && for_starts_bare_fn(cursor))) {
    QUARN_TRY_STATUS(parse_bare_fn(cursor, node, tree));
  } else if (next->is_keyword("for")) {
    tree.node(node).kind = NodeKind::TraitObjectType;
    QUARN_TRY_STATUS(parse_required_bounds(cursor, allow_plus, tree));
  } else if (next->is_keyword("impl")) {
    cursor.advance();
    tree.node(node).kind = NodeKind::ImplTraitType;
    QUARN_TRY_STATUS(parse_required_bounds(cursor, allow_plus, tree));
  } else if (next->is_keyword("dyn") && [&] {
               Cursor after = cursor;
               after.advance();
               return peek_bound_start(after);
             }()) {
    cursor.advance();
    tree.node(node).kind = NodeKind::TraitObjectType;
    tree.node(node).flags |= kNodeDyn;
    QUARN_TRY_STATUS(parse_required_bounds(cursor, allow_plus, tree));
  } else if (peek_path_start(cursor)) {
    QUARN_TRY_STATUS(parse_path_type(cursor, begin, node, tree, allow_plus));
  } else {
    return cursor.expected("type");
  }
  tree.finish(node, cursor.position());
  return {};
}

}  // namespace

Result<NodeId> parse_type(Cursor& cursor, SyntaxTree& tree) {
  NodeId root = tree.next_id();
  QUARN_TRY_STATUS(parse_type_impl(cursor, true, tree));
  return root;
}

Result<NodeId> parse_type_no_plus(Cursor& cursor, SyntaxTree& tree) {
  NodeId root = tree.next_id();
  QUARN_TRY_STATUS(parse_type_impl(cursor, false, tree));
  return root;
}

Result<NodeId> parse_bounds(Cursor& cursor, SyntaxTree& tree) {
  NodeId root = tree.next_id();
  QUARN_TRY_STATUS(parse_bounds_impl(cursor, true, tree));
  return root;
}

bool peek_type_start(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return false;
  if (tree->is_group(Delimiter::Parenthesis) ||
      tree->is_group(Delimiter::Bracket)) {
    return true;
  }
  if (tree->is_punct('!') || tree->is_punct('&') || tree->is_punct('*')) {
    return true;
  }
  static constexpr const char* kStarters[] = {"_",   "fn",  "unsafe", "extern",
                                              "for", "impl", "dyn"};
  for (const char* word : kStarters) {
    if (tree->is_keyword(word)) return true;
  }
  return peek_path_start(cursor);
}

Status parse_for_lifetimes(Cursor& cursor) {
  if (!cursor.eat_keyword("for")) return cursor.expected("`for`");
  if (!cursor.eat_punct('<')) return cursor.expected("`<`");
  return parse_name_list_rest(cursor, "lifetime");
}

bool is_type(NodeKind kind) {
  return kind >= NodeKind::PathType && kind <= NodeKind::MacroType;
}

// The views read their parts from the tokens at the node's positions.

const TokenTree* ReferenceType::lifetime() const {
  if (!has(kNodeHasLifetime)) return nullptr;
  return at_anchor().peek_nth(2);
}

NodeChildren BareFnType::parameter_types() const {
  NodeId end{id_.index + node().size};
  if (has(kNodeHasOutput)) end = last_child();
  return NodeChildren(*tree_, first_child(), end);
}

Optional<NodeId> BareFnType::output() const {
  return last_child_if(kNodeHasOutput);
}

Optional<NodeId> TraitBound::path() const {
  if (node().size == 1) return kNoValue;
  return first_child();
}

const TokenTree& MacroType::group() const { return *at_anchor().peek_nth(1); }

}  // namespace quarn
