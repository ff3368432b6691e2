/*
 * Checks the Rust pattern grammar from three sides: a pattern prints back as the tokens it was
 * read from, its tree has the expected shape, and bad or very deep input ends in an error with a
 * known text. Input is lexed, put in a `TokenBuffer` and read through a `Cursor`, while the parser
 * fills a `SyntaxTree` and returns the root's id. The parser can succeed before the end of the
 * input, so a test that means the whole text also looks at where the cursor stands.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/cursor.h"
#include "syntax/pat.h"
#include "syntax/tree.h"
#include "syntax_grammar_support.h"
#include "test_support.h"

namespace quarn {
namespace {

// A compact form of a pattern's shape: each node as its kind (without
// `Pat`) with its parts, e.g. `Tuple(Ident(ref mut x), Wild(_))`.
std::string dump(const SyntaxTree& tree, NodeId id);

std::string dump_list(const SyntaxTree& tree, const NodeChildren& nodes) {
  std::string text;
  for (NodeId child : nodes) {
    // A child's text has at least a name and parentheses, so an empty `text` can only mean that no
    // child has been added yet.
    if (!text.empty()) text += ", ";
    text += dump(tree, child);
  }
  return text;
}

// Tries the views that have parts one after another and recurses into their child nodes. Kinds
// without a branch of their own fall through to the end and are shown as plain tokens, such as
// `Range(x ..= y)`.
std::string dump(const SyntaxTree& tree, NodeId id) {
  if (auto ident = as<IdentPat>(tree, id)) {
    std::string text = "Ident(";
    if (ident.by_ref()) text += "ref ";
    if (ident.mutability()) text += "mut ";
    text += std::string(ident.name().text());
    if (auto sub = ident.subpattern()) text += " @ " + dump(tree, *sub);
    return text + ")";
  }
  if (auto reference = as<ReferencePat>(tree, id)) {
    return std::string("Reference(") + (reference.mutability() ? "mut " : "") +
           dump(tree, reference.inner()) + ")";
  }
  if (auto alternatives = as<OrPat>(tree, id)) {
    return std::string("Or(") + (alternatives.leading_vert() ? "| " : "") +
           dump_list(tree, alternatives.cases()) + ")";
  }
  if (auto slice = as<SlicePat>(tree, id)) {
    return "Slice(" + dump_list(tree, slice.elements()) + ")";
  }
  if (auto tuple = as<TuplePat>(tree, id)) {
    return "Tuple(" + dump_list(tree, tuple.elements()) + ")";
  }
  if (auto paren = as<ParenPat>(tree, id)) {
    return "Paren(" + dump(tree, paren.inner()) + ")";
  }
  if (auto tuple_struct = as<TupleStructPat>(tree, id)) {
    return "TupleStruct(" + to_text(tuple_struct.path()) + "; " +
           dump_list(tree, tuple_struct.elements()) + ")";
  }
  if (auto structure = as<StructPat>(tree, id)) {
    std::string text = "Struct(" + to_text(structure.path()) + "; " +
                       dump_list(tree, structure.fields());
    // The rest follows a second semicolon, apart from the fields. Without fields the list between
    // the two is empty, so `S { #[cfg(all())] .. }` gives `Struct(S; ; # [cfg (all ())] ..)`.
    if (!structure.rest().empty()) text += "; " + to_text(structure.rest());
    return text + ")";
  }
  if (auto field = as<FieldPat>(tree, id)) {
    std::string text = "Field(";
    if (!field.attributes().empty()) text += to_text(field.attributes()) + " ";
    // The shorthand `S { x }` has no member token, so its field is `Field(Ident(x))`, while `y: _`
    // gives `Field(y: Wild(_))`.
    if (field.member()) text += std::string(field.member()->text()) + ": ";
    return text + dump(tree, field.pattern()) + ")";
  }
  if (auto typed = as<TypePat>(tree, id)) {
    return "Type(" + dump(tree, typed.pattern()) + ": " +
           to_text(typed.type()) + ")";
  }
  // A kind missing from the switch shows up as `?`, which no expected shape contains, so the
  // comparison fails visibly.
  const char* leaf = "?";
  switch (tree.kind(id)) {
    case NodeKind::ConstBlockPat: leaf = "ConstBlock"; break;
    case NodeKind::LitPat: leaf = "Lit"; break;
    case NodeKind::MacroPat: leaf = "Macro"; break;
    case NodeKind::PathPat: leaf = "Path"; break;
    case NodeKind::RangePat: leaf = "Range"; break;
    case NodeKind::RestPat: leaf = "Rest"; break;
    case NodeKind::VerbatimPat: leaf = "Verbatim"; break;
    case NodeKind::WildPat: leaf = "Wild"; break;
    default: break;
  }
  TokenStream tokens;
  print(tree, id, tokens);
  return std::string(leaf) + "(" + to_text(tokens) + ")";
}

// Selects the parser's entry point: `Full` takes top-level alternatives, `Single` stops before the
// `|` that would add one, and `Param` reads a pattern with an optional `: type` after it.
enum class Grammar { Full, Single, Param };

Result<NodeId> parse(Grammar grammar, Cursor& cursor, SyntaxTree& tree) {
  switch (grammar) {
    case Grammar::Single:
      return parse_pattern_no_alternatives(cursor, tree);
    case Grammar::Param:
      return parse_pattern_with_type(cursor, tree);
    case Grammar::Full:
      break;
  }
  return parse_pattern(cursor, tree);
}

// The whole input parses and prints back token for token, spans and
// spacing included, its groups as the very groups that came in.
void expect_round_trip(const TokenStream& input, Grammar grammar) {
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  SyntaxTree tree;
  Result<NodeId> root = parse(grammar, cursor, tree);
  ASSERT_TRUE(root.has_value()) << root.error().message(0).text;
  EXPECT_TRUE(cursor.eof()) << "left: " << to_text(cursor.rest());
  // The root's size must equal that of the tree, so a node left outside the root, for example by
  // an abandoned attempt, is caught here.
  EXPECT_EQ(tree[*root].size, tree.size());
  TokenStream output;
  print(tree, *root, output);
  EXPECT_EQ(dump_tokens(output, true), dump_tokens(input, true));
  ASSERT_EQ(output.size(), input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i].is_group()) {
      // Compares addresses and not contents, so a group rebuilt with equal tokens fails. The loop
      // visits top-level groups; what they hold comes along with the same object.
      EXPECT_EQ(&output[i].group(), &input[i].group()) << i;
    }
  }
}

void expect_round_trip(std::string_view source, Grammar grammar) {
  SCOPED_TRACE(std::string(source));
  SourceMap map;
  expect_round_trip(lex_or_die(source, &map), grammar);
}

// The shape of `source` read whole by `grammar`.
std::string shape(std::string_view source, Grammar grammar = Grammar::Full) {
  TokenStream input = lex_or_die(source);
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  SyntaxTree tree;
  Result<NodeId> root = parse(grammar, cursor, tree);
  // A fatal gtest assertion cannot be used in a function that returns a value, so failure comes
  // back as text that matches no expected shape, and the caller's comparison prints it.
  if (!root) return "error: " + std::string(root.error().message(0).text);
  if (!cursor.eof()) return "left: " + to_text(cursor.rest());
  return dump(tree, *root);
}

// The list has near twins that must keep their differences: `(a)` and `(a,)`, `&&x` and `& & mut
// c`, `..9` and `..=9`. A parser that dropped a trailing comma or joined two separate ampersands
// could still build a tree, but the printed tokens would differ.
TEST(PatternRoundTrip, RealWorldPatternsPrintAsRead) {
  const char* const kPatterns[] = {
      "_",
      "x",
      "r#type",
      "ref x",
      "mut x",
      "ref mut x",
      "ref mut x @ Some(ref y)",
      "None",
      "Some(x)",
      "Some((ref a, mut b))",
      "Ok(Some(ref v)) | Err(v)",
      "| A | B",
      "&x",
      "&mut x",
      "&&x",
      "&&mut (a, b)",
      "& & mut c",
      "()",
      "(a)",
      "(a,)",
      "(..)",
      "(a, .., z)",
      "(first, .., last,)",
      "[]",
      "[first, ref rest @ ..]",
      "[.., last]",
      "[a, b, c,]",
      "[x, rest @ .., 0..=9]",
      "42",
      "-1",
      "-1.5",
      "b'a'",
      "\"text\"",
      "'c'",
      "true",
      "1..=5",
      "'a'..='z'",
      "-128..0",
      "0..",
      "..=9",
      "..9",
      "i32::MIN..=-1",
      "0...9",
      "const { N + 1 }..=MAX",
      "..",
      "x @ ..",
      "a::B",
      "::std::option::Option::None",
      "Self::Variant",
      "crate::E::V(x)",
      "super::E::V { x }",
      "Vec::<u8>::new",
      "<T as Trait>::CONST",
      "<T>::Assoc { field: _ }",
      "<Vec<T> as IntoIterator>::Item(x)",
      "Point { x, y }",
      "Point { x: ref a, ref mut b, .. }",
      "Point { x: 0, y: 1, }",
      "Tuple { 0: x, 1: ref y }",
      "S { #[cfg(unix)] field, #[allow(unused)] other: _, .. }",
      "S { #[cfg(all())] .. }",
      "S {}",
      "Enum::Variant { inner: Some(v) | None }",
      "E::V(a, b, ..)",
      "E::V()",
      "E::V(ref a,)",
      "box x",
      "box ref mut x",
      "S { box inner }",
      "m!(ref x)",
      "m![a, b]",
      "m! { x }",
      "path::to::m!()",
      "const { 1 + 2 }",
      "Some(A(ref x) | B(ref x))",
      "&[ref a, .., ref b]",
      "Message::Move { x: 0..=10, y: i @ 11.. }",
      "Some(| x | y)",
  };
  for (const char* pattern : kPatterns) {
    // `Full` is needed for entries such as `| A | B`, since the single form refuses a leading `|`.
    expect_round_trip(pattern, Grammar::Full);
  }
}

TEST(PatternRoundTrip, ParametersTakeATypeAfterASingleColon) {
  for (const char* param : {"x: u32", "(a, b): (i32, &'a str)",
                            "mut v: Vec<Vec<u8>>", "Point { x, y }: Point",
                            "&(ref a, _): &(A, B)", "f: impl Fn(u8) -> u8"}) {
    expect_round_trip(param, Grammar::Param);
  }
  EXPECT_EQ(shape("x: u32", Grammar::Param), "Type(Ident(x): u32)");
  EXPECT_EQ(shape("&(ref a, _): &(A, B)", Grammar::Param),
            "Type(Reference(Tuple(Ident(ref a), Wild(_))): & (A , B))");
  // Without a colon no type node is made, and the bare pattern is the root.
  EXPECT_EQ(shape("x", Grammar::Param), "Ident(x)");
}

struct ShapeCase {
  const char* source;
  const char* shape;
};

// In parentheses a comma decides: `(p)` is a `Paren` and `(p,)` a `Tuple`, though a lone `..`
// makes a `Tuple` without one. A single name is an `Ident` even for `None`, since syntax alone
// cannot tell a binding from a constant, but `self`, `Self` and a name with generic arguments are
// a `Path`. `&&mut x` gives two references, with the `mut` on the inner one.
TEST(PatternShape, KindsAreTheGrammars) {
  const ShapeCase kCases[] = {
      {.source = "(p)", .shape = "Paren(Ident(p))"},
      {.source = "(p,)", .shape = "Tuple(Ident(p))"},
      {.source = "(..)", .shape = "Tuple(Rest(..))"},
      {.source = "()", .shape = "Tuple()"},
      {.source = "(a | b)", .shape = "Paren(Or(Ident(a), Ident(b)))"},
      {.source = "None", .shape = "Ident(None)"},
      {.source = "x", .shape = "Ident(x)"},
      {.source = "ref x", .shape = "Ident(ref x)"},
      {.source = "x @ Some(_)",
       .shape = "Ident(x @ TupleStruct(Some; Wild(_)))"},
      {.source = "self", .shape = "Path(self)"},
      {.source = "Self", .shape = "Path(Self)"},
      {.source = "a::B", .shape = "Path(a :: B)"},
      {.source = "<T>::C", .shape = "Path(< T >:: C)"},
      {.source = "None::<u8>", .shape = "Path(None ::< u8 >)"},
      {.source = "Some(x)", .shape = "TupleStruct(Some; Ident(x))"},
      {.source = "S { x }", .shape = "Struct(S; Field(Ident(x)))"},
      {.source = "m!(x)", .shape = "Macro(m ! (x))"},
      {.source = "const { 3 }", .shape = "ConstBlock(const { 3 })"},
      {.source = "-1", .shape = "Lit(- 1)"},
      {.source = "false", .shape = "Lit(false)"},
      {.source = "x..=y", .shape = "Range(x ..= y)"},
      {.source = "X..", .shape = "Range(X ..)"},
      {.source = "..", .shape = "Rest(..)"},
      {.source = "box x", .shape = "Verbatim(box x)"},
      {.source = "_", .shape = "Wild(_)"},
      {.source = "&mut x", .shape = "Reference(mut Ident(x))"},
      {.source = "&&mut x", .shape = "Reference(Reference(mut Ident(x)))"},
      {.source = "[x]", .shape = "Slice(Ident(x))"},
      {.source = "a | b", .shape = "Or(Ident(a), Ident(b))"},
      {.source = "| a", .shape = "Or(| Ident(a))"},
      {.source = "ref mut x @ [first, .., ref rest]",
       .shape = "Ident(ref mut x @ Slice(Ident(first), Rest(..), "
                "Ident(ref rest)))"},
      {.source = "P { ref mut x, y: _, #[a] 0: A | B, box z, .. }",
       .shape = "Struct(P; Field(Ident(ref mut x)), Field(y: Wild(_)), "
                "Field(# [a] 0: Or(Ident(A), Ident(B))), "
                "Field(Verbatim(box z)); ..)"},
      {.source = "S { #[cfg(all())] .. }", .shape = "Struct(S; ; # [cfg (all ())] ..)"},
      {.source = "<T as Tr>::V(a, ..)",
       .shape = "TupleStruct(< T as Tr >:: V; Ident(a), Rest(..))"},
  };
  for (const ShapeCase& c : kCases) EXPECT_EQ(shape(c.source), c.shape);
}

// Every accessor of every view on one pattern that has them all.
TEST(PatternViews, NameTheirParts) {
  TokenStream input = lex_or_die(
      "| &mut [ref mut x @ 1..=2, (y), (z, ..), "
      "T::V(a, _)] | S { #[a] f: _, ref g, .. } | C(q)");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  SyntaxTree tree;
  Result<NodeId> root = parse_pattern(cursor, tree);
  ASSERT_TRUE(root.has_value()) << root.error().message(0).text;

  auto alternatives = as<OrPat>(tree, *root);
  ASSERT_TRUE(alternatives);
  EXPECT_FALSE(as<IdentPat>(tree, *root));
  // The accessor of an optional token returns a pointer that is null when the token is absent, so
  // it is checked before it is read.
  ASSERT_NE(alternatives.leading_vert(), nullptr);
  EXPECT_TRUE(alternatives.leading_vert()->is_punct('|'));
  ASSERT_EQ(alternatives.cases().count(), 3u);

  auto reference = as<ReferencePat>(tree, alternatives.cases()[0]);
  ASSERT_TRUE(reference);
  EXPECT_TRUE(reference.ampersand().is_punct('&'));
  ASSERT_NE(reference.mutability(), nullptr);
  EXPECT_TRUE(reference.mutability()->is_keyword("mut"));

  auto slice = as<SlicePat>(tree, reference.inner());
  ASSERT_TRUE(slice);
  // Tokens 0 to 2 are `|`, `&` and `mut`, which makes the bracket group token 3 in the address
  // check below.
  EXPECT_TRUE(slice.group().is_group(Delimiter::Bracket));
  // The group as it came in, not a copy.
  EXPECT_EQ(&slice.group().group(), &input[3].group());
  NodeChildren elements = slice.elements();
  ASSERT_EQ(elements.count(), 4u);

  auto ident = as<IdentPat>(tree, elements[0]);
  ASSERT_TRUE(ident);
  EXPECT_TRUE(ident.by_ref()->is_keyword("ref"));
  EXPECT_TRUE(ident.mutability()->is_keyword("mut"));
  EXPECT_EQ(ident.name().text(), "x");
  EXPECT_TRUE(ident.at_sign()->is_punct('@'));
  ASSERT_TRUE(ident.subpattern());
  auto range = as<RangePat>(tree, *ident.subpattern());
  ASSERT_TRUE(range);
  EXPECT_EQ(to_text(range.tokens()), "1 ..= 2");

  auto paren = as<ParenPat>(tree, elements[1]);
  ASSERT_TRUE(paren);
  EXPECT_TRUE(paren.group().is_group(Delimiter::Parenthesis));
  auto plain = as<IdentPat>(tree, paren.inner());
  ASSERT_TRUE(plain);
  // `y` has none of the optional parts: missing tokens are null pointers, and the missing
  // sub-pattern is an empty result.
  EXPECT_EQ(plain.by_ref(), nullptr);
  EXPECT_EQ(plain.mutability(), nullptr);
  EXPECT_EQ(plain.at_sign(), nullptr);
  EXPECT_FALSE(plain.subpattern());

  auto tuple = as<TuplePat>(tree, elements[2]);
  ASSERT_TRUE(tuple);
  EXPECT_TRUE(tuple.group().is_group(Delimiter::Parenthesis));
  ASSERT_EQ(tuple.elements().count(), 2u);
  EXPECT_TRUE(as<RestPat>(tree, tuple.elements()[1]));

  auto tuple_struct = as<TupleStructPat>(tree, elements[3]);
  ASSERT_TRUE(tuple_struct);
  EXPECT_EQ(to_text(tuple_struct.path()), "T :: V");
  EXPECT_TRUE(tuple_struct.group().is_group(Delimiter::Parenthesis));
  ASSERT_EQ(tuple_struct.elements().count(), 2u);
  EXPECT_TRUE(as<WildPat>(tree, tuple_struct.elements()[1]));

  auto structure = as<StructPat>(tree, alternatives.cases()[1]);
  ASSERT_TRUE(structure);
  EXPECT_EQ(to_text(structure.path()), "S");
  EXPECT_TRUE(structure.group().is_group(Delimiter::Brace));
  // The `..` is reported by `rest()` and not among the fields, so the count below is 2 for `f: _,
  // ref g, ..`. In a tuple it is an element and is counted.
  EXPECT_EQ(to_text(structure.rest()), "..");
  ASSERT_EQ(structure.fields().count(), 2u);
  auto named = as<FieldPat>(tree, structure.fields()[0]);
  ASSERT_TRUE(named);
  EXPECT_EQ(to_text(named.attributes()), "# [a]");
  ASSERT_NE(named.member(), nullptr);
  EXPECT_EQ(named.member()->text(), "f");
  EXPECT_TRUE(as<WildPat>(tree, named.pattern()));
  auto shorthand = as<FieldPat>(tree, structure.fields()[1]);
  ASSERT_TRUE(shorthand);
  EXPECT_TRUE(shorthand.attributes().empty());
  // Shorthand leaves the member null; the field's name is then found in its binding, here `g`.
  EXPECT_EQ(shorthand.member(), nullptr);
  auto binding = as<IdentPat>(tree, shorthand.pattern());
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding.name().text(), "g");
  EXPECT_NE(binding.by_ref(), nullptr);

  EXPECT_TRUE(as<TupleStructPat>(tree, alternatives.cases()[2]));
}

// Success does not mean that the input was used up. The `|` is left unconsumed, so a caller can go
// on from it or refuse it.
TEST(PatternSingle, StopsBeforeTopLevelAlternatives) {
  for (const char* source : {"A | B", "Some(x) | None"}) {
    TokenStream input = lex_or_die(source);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    SyntaxTree tree;
    ASSERT_TRUE(parse_pattern_no_alternatives(cursor, tree).has_value())
        << source;
    EXPECT_TRUE(cursor.peek_punct('|')) << source;
  }
  // Inside a group the alternatives belong to the enclosing pattern.
  expect_round_trip("Some(A | B)", Grammar::Single);
  expect_round_trip("[A | B, _]", Grammar::Single);
  expect_round_trip("S { f: A | B }", Grammar::Single);
}

// Fits the parser to `expect_failure`, which is given a function of the cursor alone. The tree
// dies on return, so the id in a successful result refers to nothing and must not be used; what
// counts here is the error.
Result<NodeId> parse_single(Cursor& cursor) {
  SyntaxTree tree;
  return parse_pattern_no_alternatives(cursor, tree);
}

TEST(PatternFailure, MessagesStandAtTheOffendingToken) {
  // A null `at` stands for input that ended too soon, where there is no token to point at. `| A`
  // fails because this entry point takes no leading `|`, and `S { .., x }` fails at the comma
  // because the closing brace has to follow `..` directly.
  const FailureCase kCases[] = {
      {.source = "",
       .message = "unexpected end of input, expected pattern",
       .at = nullptr},
      {.source = "| A", .message = "expected pattern", .at = "|"},
      {.source = "ref",
       .message = "unexpected end of input, expected identifier",
       .at = nullptr},
      {.source = "ref 1", .message = "expected identifier", .at = "1"},
      {.source = "Some(x y)", .message = "expected `,`", .at = "y"},
      {.source = "S { x y }", .message = "expected `,` or `}`", .at = "y"},
      {.source = "S { .., x }", .message = "expected `}`", .at = ","},
      {.source = "1..=",
       .message = "unexpected end of input, expected end of range pattern",
       .at = nullptr},
      {.source = "fn", .message = "expected pattern", .at = "fn"},
      {.source = "m! x",
       .message = "expected `(`, `[` or `{` after `!`",
       .at = "x"},
  };
  for (const FailureCase& c : kCases) expect_failure(c, parse_single);
  // `&` takes no range: the range operator is left over for the caller.
  TokenStream input = lex_or_die("&1..=2");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  SyntaxTree tree;
  // Reads `&1` and succeeds, leaving `..=2`; without the `&`, `1..=2` would be taken whole as a
  // range.
  ASSERT_TRUE(parse_pattern(cursor, tree).has_value());
  EXPECT_TRUE(cursor.peek_op("..="));
}

// An opening of `depth` copies of `open`, an innermost `x` and the
// closings.
std::string nested(const char* open, const char* close, size_t depth) {
  // `nested("Some(", ")", 2)` gives `Some(Some(x))`. An empty `close` makes a chain of prefixes
  // instead: `nested("& ", "", 2)` gives `& & x`.
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  text += "x";
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(PatternDepth, DeepNestingIsAnErrorNotACrash) {
  struct DeepCase {
    const char* open;
    const char* close;
  };
  // The rows nest through different constructs, such as groups, prefixes, the part after `@` and a
  // field's pattern. One that escaped the depth limit would parse or run out of stack, and either
  // way the test would not pass.
  const DeepCase kCases[] = {
      {.open = "(", .close = ")"},     {.open = "[", .close = "]"},
      {.open = "Some(", .close = ")"}, {.open = "& ", .close = ""},
      {.open = "x @ ", .close = ""},   {.open = "S { f: ", .close = " }"},
      {.open = "(a | ", .close = ")"}, {.open = "box ", .close = ""},
  };
  for (const DeepCase& c : kCases) {
    TokenStream input = lex_or_die(nested(c.open, c.close, 20000));
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    SyntaxTree tree;
    Result<NodeId> pat = parse_pattern(cursor, tree);
    ASSERT_FALSE(pat.has_value()) << c.open;
    EXPECT_EQ(pat.error().message(0).text, "nesting too deep for this macro");
  }
  // Nesting that real code could have parses, and its tree is freed.
  expect_round_trip(nested("Some(", ")", 100), Grammar::Full);
}

// Builds a group without visible delimiters, as a macro argument arrives. The stream is taken by
// value, so a caller that still needs it passes a copy and one that does not moves it in.
TokenTree invisible(TokenStream inner, Span span) {
  return TokenTree::group(Delimiter::None, std::move(inner), span);
}

// An invisible group neither hides the pattern inside it nor becomes a node, yet it has to come
// back out in print. Hence the deep case checks the tree for the inner kind and the output for the
// group.
TEST(PatternInvisible, GroupsAreSeenThroughAndKept) {
  SourceMap map;
  // `«ref x»`, `Some(««ref x»»)` and `«1»..=5` as macro_rules hands them on.
  TokenStream single;
  single.push(invisible(lex_or_die("ref x", &map), Span{900}));
  TokenStream twice;
  twice.push(invisible(single, Span{901}));
  TokenStream inside = lex_or_die("Some", &map);
  inside.push(TokenTree::group(Delimiter::Parenthesis, twice, Span{902}));
  TokenStream bound;
  // The group holds just the lower bound, so the range pattern has to run on past the group's end
  // to `..=5`.
  bound.push(invisible(lex_or_die("1", &map), Span{903}));
  bound.append(lex_or_die("..=5", &map));
  TokenStream alternatives;
  alternatives.push(invisible(lex_or_die("A | B", &map), Span{904}));

  for (const TokenStream* input :
       {&single, &twice, &inside, &bound, &alternatives}) {
    SCOPED_TRACE(dump_tokens(*input));
    expect_round_trip(*input, Grammar::Full);
  }

  // A deep chain of invisible groups is no obstacle either.
  TokenStream deep = lex_or_die("ref x");
  // Moves the chain into a new group on each turn rather than copying it. Its 100000 levels are
  // five times the visible depth refused above, so reading, printing and freeing the chain must
  // not exhaust the stack.
  for (int i = 0; i < 100000; ++i) {
    TokenStream outer;
    outer.push(invisible(std::move(deep), Span{905}));
    deep = std::move(outer);
  }
  TokenBuffer buffer(deep);
  Cursor cursor = buffer.begin();
  SyntaxTree tree;
  Result<NodeId> pat = parse_pattern(cursor, tree);
  ASSERT_TRUE(pat.has_value());
  EXPECT_EQ(tree.kind(*pat), NodeKind::IdentPat);
  TokenStream output;
  print(tree, *pat, output);
  // One token and not the two of `ref x`: printing gives back the outermost group with the pattern
  // still inside.
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(&output[0].group(), &deep[0].group());
}

}  // namespace
}  // namespace quarn
