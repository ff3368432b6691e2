#include "syntax/path.h"

#include <string_view>
#include <utility>

#include "syntax/ty.h"

namespace quarn {
namespace {

// Strict keywords and the words reserved in every edition. `async`,
// `await`, `dyn` and `try` are left out: they are identifiers in 2015 code.
constexpr std::string_view kReservedWords[] = {
    "as",    "break",  "const",    "continue", "crate",   "else",
    "enum",  "extern", "false",    "fn",       "for",     "if",
    "impl",  "in",     "let",      "loop",     "match",   "mod",
    "move",  "mut",    "pub",      "ref",      "return",  "self",
    "Self",  "static", "struct",   "super",    "trait",   "true",
    "type",  "unsafe", "use",      "where",    "while",   "abstract",
    "become", "box",   "do",       "final",    "macro",   "override",
    "priv",  "typeof", "unsized",  "virtual",  "yield",
};

bool peek_segment(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  return tree != nullptr && is_path_segment_ident(*tree);
}

// A constant written directly as a generic argument: a literal, a negated
// literal, a block or a boolean.
bool peek_const_argument(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return false;
  if (tree->is_literal() || tree->is_group(Delimiter::Brace)) return true;
  if (tree->is_keyword("true") || tree->is_keyword("false")) return true;
  if (tree->is_punct('-')) {
    const TokenTree* next = cursor.peek_nth(1);
    return next != nullptr && next->is_literal();
  }
  return false;
}

Status parse_const_argument(Cursor& cursor) {
  if (!peek_const_argument(cursor)) return cursor.expected("constant");
  if (cursor.peek_punct('-')) cursor.advance();
  cursor.advance();
  return {};
}

Status parse_angle_arguments(Cursor& cursor, Type& segment);

// After an associated item's name: `= T`, `= 3` or `: Bounds`. Kept out
// of parse_generic_argument so that its locals do not weigh on the stack
// frame of every nested argument.
[[gnu::noinline]] Status finish_associated(Cursor& cursor, Type& arg) {
  if (!cursor.eat_punct('=')) {
    cursor.advance();  // the `:`
    QUARN_TRY_STATUS(parse_bounds(cursor, arg.bounds));
    arg.kind = TypeKind::Constraint;
  } else if (peek_const_argument(cursor)) {
    QUARN_TRY_STATUS(parse_const_argument(cursor));
    arg.kind = TypeKind::AssocConst;
  } else {
    arg.elems.emplace_back();
    QUARN_TRY_STATUS(parse_type(cursor, arg.elems.back()));
    arg.kind = TypeKind::AssocType;
  }
  return {};
}

// The path of `type` when it is a lone identifier with optional angle
// arguments: how an associated item's name reads.
const Type* associated_name(const Type& type) {
  if (type.kind != TypeKind::Path || type.path.is_qualified()) return nullptr;
  const Path& path = type.path.path;
  if (path.leading_colon || path.segments.size() != 1) return nullptr;
  const Type& segment = path.segments[0];
  if (segment.arguments == PathArgumentsKind::Parenthesized) {
    return nullptr;
  }
  return &segment;
}

// Into `arg`, a new node.
Status parse_generic_argument(Cursor& cursor, Type& arg) {
  Cursor begin = cursor;
  if (cursor.peek_lifetime()) {
    QUARN_TRY_STATUS(parse_lifetime(cursor));
    arg.kind = TypeKind::LifetimeArgument;
  } else if (peek_const_argument(cursor)) {
    QUARN_TRY_STATUS(parse_const_argument(cursor));
    arg.kind = TypeKind::ConstArgument;
  } else {
    // `Item = T`, `Item: Bound`, `Assoc<'a> = T` begin like a type: read
    // one, then a following `=` or `:` makes it the associated item's name.
    QUARN_TRY_STATUS(parse_type(cursor, arg));
    const Type* name = associated_name(arg);
    if (name == nullptr ||
        !(peek_single_eq(cursor) || peek_single_colon(cursor))) {
      // The type is the argument; it holds the tokens (a second copy here
      // would make nested arguments cost a copy per level).
      return {};
    }
    // What was read is the associated item's name; only its identifier
    // stays.
    TokenTree ident = *name->name;
    arg = Type();
    arg.name = std::move(ident);
    QUARN_TRY_STATUS(finish_associated(cursor, arg));
  }
  arg.tokens = cursor.tokens_since(begin);
  return {};
}

// `<...>` at the cursor. A closing `>` is any `>` token: `>>` and `>=`
// arrive as single `>` characters joint with the next.
Status parse_angle_arguments(Cursor& cursor, Type& segment) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  segment.arguments = PathArgumentsKind::AngleBracketed;
  cursor.advance();  // `<`
  while (!cursor.eat_punct('>')) {
    segment.elems.emplace_back();
    QUARN_TRY_STATUS(parse_generic_argument(cursor, segment.elems.back()));
    if (cursor.eat_punct(',')) continue;
    if (!cursor.peek_punct('>')) return cursor.expected("`,` or `>`");
  }
  return {};
}

// `(A, B) -> C` after a segment of a type path.
[[gnu::noinline]] Status parse_parenthesized_arguments(
    Cursor& cursor, Type& segment) {
  segment.arguments = PathArgumentsKind::Parenthesized;
  Cursor inside = cursor.enter();
  cursor.advance();
  while (!inside.eof()) {
    segment.elems.emplace_back();
    QUARN_TRY_STATUS(parse_type(inside, segment.elems.back()));
    if (!inside.eat_punct(',') && !inside.eof()) {
      return inside.expected("`,` or `)`");
    }
  }
  if (cursor.eat_op("->")) {
    segment.output.emplace_back();
    QUARN_TRY_STATUS(parse_type_no_plus(cursor, segment.output.back()));
  }
  return {};
}

Status parse_path_arguments(Cursor& cursor, PathStyle style,
                            Type& segment) {
  Cursor begin = cursor;
  bool turbofish = false;
  if (style != PathStyle::Mod && cursor.peek_op("::")) {
    const TokenTree* after = cursor.peek_nth(2);
    turbofish = after != nullptr && after->is_punct('<');
  }
  if (turbofish) {
    cursor.eat_op("::");
    QUARN_TRY_STATUS(parse_angle_arguments(cursor, segment));
  } else if (style == PathStyle::Type && cursor.peek_punct('<')) {
    QUARN_TRY_STATUS(parse_angle_arguments(cursor, segment));
  } else if (style == PathStyle::Type &&
             cursor.peek_group(Delimiter::Parenthesis)) {
    QUARN_TRY_STATUS(parse_parenthesized_arguments(cursor, segment));
  } else {
    return {};
  }
  segment.tokens = cursor.tokens_since(begin);
  return {};
}

// Segments joined by `::`, appended to `path`.
Status parse_segments(Cursor& cursor, PathStyle style, Path& path) {
  while (true) {
    if (!peek_segment(cursor)) return cursor.expected("identifier");
    path.segments.emplace_back();
    Type& segment = path.segments.back();
    segment.kind = TypeKind::PathSegment;
    segment.name = *cursor.advance();
    QUARN_TRY_STATUS(parse_path_arguments(cursor, style, segment));
    if (!cursor.peek_op("::")) return {};
    const TokenTree* next = cursor.peek_nth(2);
    if (next == nullptr || !is_path_segment_ident(*next)) return {};
    cursor.eat_op("::");
  }
}

}  // namespace

bool is_reserved_word(const TokenTree& tree) {
  if (!tree.is_ident() || tree.is_raw()) return false;
  std::string_view text = tree.text();
  // Every reserved word is 2 to 8 lowercase letters, `Self` aside.
  if (text.size() < 2 || text.size() > 8) return false;
  if ((text[0] < 'a' || text[0] > 'z') && text != "Self") return false;
  for (std::string_view word : kReservedWords) {
    if (text == word) return true;
  }
  return false;
}

bool is_path_segment_ident(const TokenTree& tree) {
  if (!tree.is_ident()) return false;
  if (!is_reserved_word(tree)) return tree.is_raw() || tree.text() != "_";
  return tree.is_keyword("self") || tree.is_keyword("super") ||
         tree.is_keyword("crate") || tree.is_keyword("Self");
}

bool peek_path_start(const Cursor& cursor) {
  return cursor.peek_op("::") || cursor.peek_punct('<') ||
         peek_segment(cursor);
}

Status parse_lifetime(Cursor& cursor) {
  if (!cursor.peek_lifetime()) return cursor.expected("lifetime");
  cursor.advance();
  cursor.advance();
  return {};
}

bool peek_single_colon(const Cursor& cursor) {
  if (!cursor.peek_punct(':')) return false;
  return !cursor.peek_op("::");
}

bool peek_single_eq(const Cursor& cursor) {
  if (!cursor.peek_punct('=')) return false;
  return !cursor.peek_op("==") && !cursor.peek_op("=>");
}

bool Path::is_ident() const {
  return !leading_colon && segments.size() == 1 &&
         segments[0].arguments == PathArgumentsKind::None;
}

Status parse_path(Cursor& cursor, PathStyle style, Path& path) {
  Cursor begin = cursor;
  path.leading_colon = cursor.eat_op("::");
  QUARN_TRY_STATUS(parse_segments(cursor, style, path));
  path.tokens = cursor.tokens_since(begin);
  return {};
}

namespace {

// `<T as Trait>::rest` at `<`.
[[gnu::noinline]] Status parse_qualified(Cursor& cursor, PathStyle style,
                                        QualifiedPath& qualified) {
  DepthGuard guard(cursor.buffer());
  if (guard.exceeded()) return nesting_too_deep(cursor);
  Cursor begin = cursor;
  cursor.advance();  // `<`
  qualified.qself.emplace_back();
  QUARN_TRY_STATUS(parse_type(cursor, qualified.qself.back()));
  if (cursor.eat_keyword("as")) {
    QUARN_TRY_STATUS(
        parse_path(cursor, PathStyle::Type, qualified.trait_path));
  }
  if (!cursor.eat_punct('>')) return cursor.expected("`>`");
  if (!cursor.eat_op("::")) return cursor.expected("`::`");
  Cursor rest = cursor;
  QUARN_TRY_STATUS(parse_segments(cursor, style, qualified.path));
  qualified.path.tokens = cursor.tokens_since(rest);
  qualified.tokens = cursor.tokens_since(begin);
  return {};
}

}  // namespace

Status parse_qualified_path(Cursor& cursor, PathStyle style,
                            QualifiedPath& qualified) {
  if (cursor.peek_punct('<')) return parse_qualified(cursor, style, qualified);
  return parse_path(cursor, style, qualified.path);
}

void print(const Path& path, TokenStream& out) { out.append(path.tokens); }

void print(const QualifiedPath& path, TokenStream& out) {
  out.append(path.is_qualified() ? path.tokens : path.path.tokens);
}

}  // namespace quarn
