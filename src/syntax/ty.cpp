#include "syntax/ty.h"

#include "syntax/attr.h"

namespace quarn {
namespace {

Status parse_type_impl(Cursor& cursor, bool allow_plus, SyntaxTree& tree);

// `::` or an identifier that can start the path of a trait bound.
bool peek_trait_path_start(const Cursor& cursor) {
  const TokenTree* first = cursor.peek();
  return cursor.peek_op("::") ||
         (first != nullptr && is_path_segment_ident(*first));
}

bool peek_bound_start(const Cursor& cursor) {
  if (cursor.peek_lifetime() || cursor.peek_punct('?') ||
      cursor.peek_punct('~') || cursor.peek_group(Delimiter::Parenthesis)) {
    return true;
  }
  if (cursor.peek_keyword_in("for const async")) return true;
  if (cursor.peek_keyword("use")) {
    const TokenTree* next = cursor.peek_nth(1);
    return next != nullptr && next->is_punct('<');
  }
  return peek_trait_path_start(cursor);
}

// The rest of `<'a, T, ...>` after its `<`: lifetimes and names separated
// by commas, a trailing comma allowed, up to and including the `>`.
Status parse_name_list_rest(Cursor& cursor, const char* what) {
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
  if (cursor.eat_keyword("use")) {
    // `use<'a, T, Self>`: what an `impl Trait` captures.
    tree.node(node).kind = NodeKind::UseBound;
    cursor.advance();  // `<`
    return parse_name_list_rest(cursor, "lifetime or type parameter");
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
    if (cursor.eat_punct('~')) {
      if (!cursor.eat_keyword("const")) return cursor.expected("`const`");
    } else if (cursor.peek_keyword("for")) {
      QUARN_TRY_STATUS(parse_for_lifetimes(cursor));
    } else if (!cursor.eat_punct('?') && !cursor.eat_keyword("const") &&
               !cursor.eat_keyword("async")) {
      break;
    }
  }
  if (!peek_trait_path_start(cursor)) return cursor.expected("trait bound");
  QUARN_TRY_STATUS(parse_path(cursor, PathStyle::Type, tree));
  return {};
}

Status parse_bounds_impl(Cursor& cursor, bool allow_plus, SyntaxTree& tree) {
  NodeId node = tree.open(cursor, NodeKind::Bounds);
  while (peek_bound_start(cursor)) {
    NodeId bound = tree.open(cursor, NodeKind::TraitBound);
    QUARN_TRY_STATUS(parse_bound_inner(cursor, bound, tree));
    tree.finish(bound, cursor.position());
    if (!allow_plus || !cursor.eat_punct('+')) break;
  }
  tree.finish(node, cursor.position());
  return {};
}

// What the first token of a type begins, when it is not a path.
enum class TypeStart : uint8_t {
  None,
  Delimited,  // `(...)` or `[...]`
  Never,      // `!`
  Infer,      // `_`
  Pointer,    // `&` or `*`
  BareFn,     // `fn`, `unsafe`, `extern`, or `for<...>` before one of them
  Bounds,     // `for<...>`, `impl` or `dyn` before bounds
};

TypeStart type_start(const TokenTree* first) {
  if (first == nullptr) return TypeStart::None;
  if (first->is_group(Delimiter::Parenthesis) ||
      first->is_group(Delimiter::Bracket)) {
    return TypeStart::Delimited;
  }
  static constexpr struct {
    char punct;
    TypeStart start;
  } kPuncts[] = {{'!', TypeStart::Never},
                 {'&', TypeStart::Pointer},
                 {'*', TypeStart::Pointer}};
  for (const auto& entry : kPuncts) {
    if (first->is_punct(entry.punct)) return entry.start;
  }
  static constexpr struct {
    TextView keyword;
    TypeStart start;
  } kKeywords[] = {{"_", TypeStart::Infer},       {"fn", TypeStart::BareFn},
                   {"unsafe", TypeStart::BareFn}, {"extern", TypeStart::BareFn},
                   {"for", TypeStart::Bounds},    {"impl", TypeStart::Bounds},
                   {"dyn", TypeStart::Bounds}};
  for (const auto& entry : kKeywords) {
    if (first->is_keyword(entry.keyword)) return entry.start;
  }
  return TypeStart::None;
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
  // The parameters: their names are left out, their types become
  // children of the node.
  while (!inside.eof()) {
    QUARN_TRY_STATUS(skip_outer_attributes(inside));
    if (inside.peek_ident()) {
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
      break;
    }
    QUARN_TRY_STATUS(parse_type_impl(inside, true, tree));
    if (!inside.eat_punct(',') && !inside.eof()) {
      return inside.expected("`,` or `)`");
    }
  }
  if (cursor.eat_op("->")) {
    tree.node(node).flags |= kNodeHasOutput;
    QUARN_TRY_STATUS(parse_type_impl(cursor, false, tree));
  }
  return {};
}

// `(...)` in type position: unit, tuple or parenthesised type; or `[T]`,
// `[T; N]`, whose length is everything after the top-level `;`.
[[gnu::noinline]] Status parse_delimited(Cursor& cursor, NodeId node,
                                         SyntaxTree& tree) {
  bool parenthesized = cursor.peek_group(Delimiter::Parenthesis);
  tree.node(node).anchor = cursor.token_position();
  Cursor inside = cursor.enter();
  cursor.advance();
  if (parenthesized) {
    tree.node(node).kind = NodeKind::TupleType;
    if (inside.eof()) return {};
  }
  QUARN_TRY_STATUS(parse_type_impl(inside, true, tree));
  if (inside.eof()) {
    tree.node(node).kind =
        parenthesized ? NodeKind::ParenType : NodeKind::SliceType;
    return {};
  }
  if (parenthesized) {
    while (!inside.eof()) {
      if (!inside.eat_punct(',')) return inside.expected("`,` or `)`");
      if (inside.eof()) break;
      QUARN_TRY_STATUS(parse_type_impl(inside, true, tree));
    }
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

// `&'a mut T`, `*const T` or `*mut T`: the referent takes no `+`.
[[gnu::noinline]] Status parse_pointer(Cursor& cursor, NodeId node,
                                       SyntaxTree& tree) {
  bool reference = cursor.peek_punct('&');
  tree.node(node).kind =
      reference ? NodeKind::ReferenceType : NodeKind::RawPointerType;
  tree.node(node).anchor = cursor.token_position();
  cursor.advance();  // `&` or `*`; a second `&` of `&&` starts the referent
  uint8_t flags = 0;
  if (reference && cursor.peek_lifetime()) {
    flags |= kNodeHasLifetime;
    QUARN_TRY_STATUS(parse_lifetime(cursor));
  }
  if (cursor.eat_keyword("mut")) {
    flags |= kNodeMutable;
  } else if (!reference && !cursor.eat_keyword("const")) {
    return cursor.expected("`const` or `mut`");
  }
  tree.node(node).flags = flags;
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
  TypeStart start = type_start(next);
  if (start == TypeStart::Bounds) {
    Cursor ahead = cursor;
    if (next->is_keyword("for")) {
      // After `for<...>`: a function pointer or a bare trait object.
      if (parse_for_lifetimes(ahead) &&
          type_start(ahead.peek()) == TypeStart::BareFn) {
        start = TypeStart::BareFn;
      }
    } else if (next->is_keyword("dyn")) {
      // Without a bound after it, `dyn` is a path (2015's identifier).
      ahead.advance();
      if (!peek_bound_start(ahead)) start = TypeStart::None;
    }
  }
  switch (start) {
    case TypeStart::Delimited:
      QUARN_TRY_STATUS(parse_delimited(cursor, node, tree));
      break;
    case TypeStart::Never:
      cursor.advance();
      tree.node(node).kind = NodeKind::NeverType;
      break;
    case TypeStart::Infer:
      cursor.advance();
      break;
    case TypeStart::Pointer:
      QUARN_TRY_STATUS(parse_pointer(cursor, node, tree));
      break;
    case TypeStart::BareFn:
      QUARN_TRY_STATUS(parse_bare_fn(cursor, node, tree));
      break;
    case TypeStart::Bounds:
      // `impl` and `dyn` are taken, `for<...>` is the first bound's.
      tree.node(node).kind = NodeKind::TraitObjectType;
      if (cursor.eat_keyword("impl")) {
        tree.node(node).kind = NodeKind::ImplTraitType;
      } else if (cursor.eat_keyword("dyn")) {
        tree.node(node).flags |= kNodeDyn;
      }
      // `impl` and `dyn` need at least one bound.
      if (!peek_bound_start(cursor)) return cursor.expected("trait bound");
      QUARN_TRY_STATUS(parse_bounds_impl(cursor, allow_plus, tree));
      break;
    case TypeStart::None:
      if (!peek_path_start(cursor)) return cursor.expected("type");
      QUARN_TRY_STATUS(parse_path_type(cursor, begin, node, tree, allow_plus));
      break;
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
  return type_start(cursor.peek()) != TypeStart::None ||
         peek_path_start(cursor);
}

Status parse_for_lifetimes(Cursor& cursor) {
  if (!cursor.eat_keyword("for")) return cursor.expected("`for`");
  if (!cursor.eat_punct('<')) return cursor.expected("`<`");
  return parse_name_list_rest(cursor, "lifetime");
}

}  // namespace quarn
