#ifndef QUARN_SYNTAX_PAT_H_
#define QUARN_SYNTAX_PAT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "lib/result.h"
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

struct Pat;

// What the token members of a node hold until the parser sets them.
inline TokenTree placeholder_token() {
  return TokenTree::punct('_', Spacing::Alone, Span::call_site());
}

// Patterns separated by commas; `commas[i]` follows `elems[i]`, so a
// trailing comma shows as `commas.size() == elems.size()`.
struct PatList {
  std::vector<Pat> elems;
  std::vector<TokenTree> commas;
};

// The optional tokens `by_ref` and `mutability` are binding markers: a
// rewrite may reset them and the printer then leaves them out.
struct PatIdent {
  std::optional<TokenTree> by_ref;      // `ref`
  std::optional<TokenTree> mutability;  // `mut`
  TokenTree name = placeholder_token();
  std::optional<TokenTree> at;  // `@`, present exactly when `sub` is
  std::unique_ptr<Pat> sub;
};

// One `&` each: `&&p` arrives as two `&` tokens and is two references.
struct PatReference {
  TokenTree ampersand = placeholder_token();
  std::optional<TokenTree> mutability;  // `mut` after `&`
  std::unique_ptr<Pat> inner;
};

struct PatOr {
  std::optional<TokenTree> leading_vert;
  std::vector<Pat> cases;
  std::vector<TokenTree> verts;  // `verts[i]` stands between cases i and i+1
};

// The kept group supplies the delimiter and the spans of the brackets; its
// contents are printed from `elems`.
struct PatSlice {
  TokenTree brackets = placeholder_token();
  PatList elems;
};

struct PatTuple {
  TokenTree parens = placeholder_token();
  PatList elems;
};

struct PatTupleStruct {
  TokenStream path;
  TokenTree parens = placeholder_token();
  PatList elems;
};

struct FieldPat {
  std::vector<Attribute> attrs;
  // An identifier, or a tuple index literal (`0: x`).
  TokenTree member = placeholder_token();
  // Absent in shorthand (`ref x`): then `pat` is the identifier pattern
  // itself and the field prints as its pattern alone.
  std::optional<TokenTree> colon;
  std::unique_ptr<Pat> pat;
  std::optional<TokenTree> comma;
};

struct PatStructRest {
  std::vector<Attribute> attrs;
  TokenStream dots;  // `..`
};

struct PatStruct {
  TokenStream path;
  TokenTree braces = placeholder_token();
  std::vector<FieldPat> fields;
  std::optional<PatStructRest> rest;
};

struct PatType {
  std::unique_ptr<Pat> pat;
  TokenTree colon = placeholder_token();
  TokenStream type;  // as read
};

struct PatParen {
  TokenTree parens = placeholder_token();
  std::unique_ptr<Pat> inner;
};

// Const block, literal, macro invocation, path, range, rest, verbatim and
// wildcard: the tokens as read, invisible groups included.
struct PatLeaf {
  TokenStream tokens;
};

struct Pat {
  PatKind kind = PatKind::Wild;
  std::variant<PatLeaf, PatIdent, PatReference, PatOr, PatSlice, PatStruct,
               PatTuple, PatTupleStruct, PatType, PatParen>
      node;
  // Invisible groups that held exactly this pattern (as `$p:pat` arrives
  // from macro_rules), outermost first; printing puts them back around it.
  std::vector<TokenTree> invisible;

  template <typename T>
  T& as() {
    return std::get<T>(node);
  }
  template <typename T>
  const T& as() const {
    return std::get<T>(node);
  }
};

// One pattern without top-level alternatives and without a leading `|`
// (the grammar's PatternNoTopAlt): `a | b` stops before the `|`.
Result<Pat> parse_pattern_no_alternatives(Cursor& cursor);
// A pattern with alternatives and an optional leading `|`.
Result<Pat> parse_pattern(Cursor& cursor);
// A parameter's pattern: one without alternatives, then `: Type` when a
// `:` follows (closure parameters may leave the type out).
Result<Pat> parse_pattern_with_type(Cursor& cursor);

// Every token of the pattern in its current state, with its span and
// spacing; groups keep their delimiter spans.
void print(const Pat& pat, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_PAT_H_
