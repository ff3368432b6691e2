#ifndef QUARN_SYNTAX_PAT_H_
#define QUARN_SYNTAX_PAT_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "errors/result.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "tokens/token_stream.h"

namespace quarn {

// The kinds of pattern, as the Rust grammar has them.
enum class PatKind : uint8_t {
  Ident,        // `ref mut name @ sub`
  Reference,    // `&mut inner`
  Or,           // `a | b`
  Slice,        // `[a, b]`
  Struct,       // `Path { field: p, .. }`
  Tuple,        // `()`, `(p,)`, `(..)`, `(a, b)`
  TupleStruct,  // `Path(a, b)`
  Type,         // `p: Type`, in parameters only
  Paren,        // `(p)`
  ConstBlock,   // `const { ... }`
  Lit,          // `42`, `-1.5`, `"s"`, `true`
  Macro,        // `m!(...)`, tokens not looked into
  Path,         // `None::<T>`, `<T as Tr>::C`, `a::B`
  Range,        // `a..=b`, `a..b`, `a..`, `..=b`, `..b`, `a...b`
  Rest,         // `..`
  Verbatim,     // `box p`: kept as read
  Wild,         // `_`
};

// What the token members of a node hold until the parser sets them.
inline TokenTree placeholder_token() {
  return TokenTree::punct('_', Spacing::Alone, Span::call_site());
}

// One node for every kind: each kind uses the members its comment names
// and leaves the others empty. One type instead of one per kind keeps the
// tree to a handful of container instances.
struct Pat {
  PatKind kind = PatKind::Wild;
  // Leaves (const block, literal, macro invocation, path, range, rest,
  // verbatim, wildcard): the tokens as read, invisible groups included.
  // TupleStruct and Struct: the path. Type: the type, as read.
  TokenStream tokens;
  // Ident: the name. Reference: the `&` (one each: `&&p` arrives as two
  // `&` tokens and is two references). Type: the `:`. Slice, Tuple,
  // TupleStruct, Struct and Paren: the group as read, which supplies the
  // delimiter and the spans of its brackets; its contents are printed
  // from the subpatterns.
  TokenTree token = placeholder_token();
  // Binding markers: a rewrite may reset them and the printer then leaves
  // them out. Ident: `ref` and `mut`; Reference: the `mut` after `&`.
  std::optional<TokenTree> by_ref;
  std::optional<TokenTree> mutability;
  // Or: a `|` before the first case.
  std::optional<TokenTree> leading_vert;
  // Ident: the pattern after `@`, if any. Reference and Paren: the inner
  // pattern. Type: the typed pattern. Or: the cases. Slice, Tuple,
  // TupleStruct: the elements. Struct: the fields' patterns.
  std::vector<Pat> subpatterns;
  // Ident: the `@`, present exactly when the subpattern is. Or:
  // `separators[i]` stands between cases i and i+1. Slice, Tuple,
  // TupleStruct, Struct: the comma after element i, so a trailing comma
  // shows as as many separators as elements.
  std::vector<TokenTree> separators;
  // Struct: `..` and its attributes, as read; empty when not written.
  TokenStream rest;
  // A field of a struct pattern is its pattern, with the field's outer
  // attributes and, unless written in shorthand (`ref x`, where the
  // identifier names the member), the member (an identifier or a tuple
  // index, `0: x`) and its `:`.
  std::vector<Attribute> field_attrs;
  TokenStream field_member;
  // Invisible groups that held exactly this pattern (as `$p:pat` arrives
  // from macro_rules), outermost first; printing puts them back around it.
  std::vector<TokenTree> invisible;
};

// One pattern without top-level alternatives and without a leading `|`
// (the grammar's PatternNoTopAlt): `a | b` stops before the `|`.
Result<Pat> parse_pattern_no_alternatives(Cursor& cursor);
// A pattern with alternatives and an optional leading `|`.
Result<Pat> parse_pattern(Cursor& cursor);
// A parameter's pattern: one without alternatives, then `: Type` when a
// `:` follows (closure parameters may leave the type out).
Result<Pat> parse_pattern_with_type(Cursor& cursor);

// The same, read into `out`, a default-constructed node; after a failure
// `out` holds what was read up to it.
Status parse_pattern_no_alternatives(Cursor& cursor, Pat& out);
Status parse_pattern(Cursor& cursor, Pat& out);
Status parse_pattern_with_type(Cursor& cursor, Pat& out);

// Every token of the pattern in its current state, with its span and
// spacing; groups keep their delimiter spans.
void print(const Pat& pat, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_PAT_H_
