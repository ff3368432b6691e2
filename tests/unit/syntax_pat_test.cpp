#include <gtest/gtest.h>

#include <string>

#include "syntax/cursor.h"
#include "syntax/pat.h"
#include "syntax_grammar_support.h"
#include "test_support.h"

namespace quarn {
namespace {

Result<Pat> parse_full(Cursor& cursor) { return parse_pattern(cursor); }
Result<Pat> parse_single(Cursor& cursor) {
  return parse_pattern_no_alternatives(cursor);
}
Result<Pat> parse_param(Cursor& cursor) {
  return parse_pattern_with_type(cursor);
}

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
  for (const char* pattern : kPatterns) expect_round_trip(pattern, parse_full);
}

TEST(PatternRoundTrip, ParametersTakeATypeAfterASingleColon) {
  for (const char* param : {"x: u32", "(a, b): (i32, &'a str)",
                            "mut v: Vec<Vec<u8>>", "Point { x, y }: Point",
                            "&(ref a, _): &(A, B)", "f: impl Fn(u8) -> u8"}) {
    expect_round_trip(param, parse_param);
  }
  SourceMap map;
  TokenStream input = lex_or_die("x: u32", &map);
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  Result<Pat> pat = parse_pattern_with_type(cursor);
  ASSERT_TRUE(pat.has_value());
  EXPECT_EQ(pat->kind, PatKind::Type);
  ASSERT_EQ(pat->subpatterns.size(), 1u);
  EXPECT_EQ(pat->subpatterns[0].kind, PatKind::Ident);
}

struct KindCase {
  const char* source;
  PatKind kind;
};

TEST(PatternShape, KindsAreTheGrammars) {
  const KindCase kCases[] = {
      {.source = "(p)", .kind = PatKind::Paren},
      {.source = "(p,)", .kind = PatKind::Tuple},
      {.source = "(..)", .kind = PatKind::Tuple},
      {.source = "()", .kind = PatKind::Tuple},
      {.source = "(a | b)", .kind = PatKind::Paren},
      {.source = "None", .kind = PatKind::Ident},
      {.source = "x", .kind = PatKind::Ident},
      {.source = "ref x", .kind = PatKind::Ident},
      {.source = "x @ Some(_)", .kind = PatKind::Ident},
      {.source = "self", .kind = PatKind::Path},
      {.source = "Self", .kind = PatKind::Path},
      {.source = "a::B", .kind = PatKind::Path},
      {.source = "<T>::C", .kind = PatKind::Path},
      {.source = "None::<u8>", .kind = PatKind::Path},
      {.source = "Some(x)", .kind = PatKind::TupleStruct},
      {.source = "S { x }", .kind = PatKind::Struct},
      {.source = "m!(x)", .kind = PatKind::Macro},
      {.source = "const { 3 }", .kind = PatKind::ConstBlock},
      {.source = "-1", .kind = PatKind::Lit},
      {.source = "false", .kind = PatKind::Lit},
      {.source = "x..=y", .kind = PatKind::Range},
      {.source = "X..", .kind = PatKind::Range},
      {.source = "..", .kind = PatKind::Rest},
      {.source = "box x", .kind = PatKind::Verbatim},
      {.source = "_", .kind = PatKind::Wild},
      {.source = "&mut x", .kind = PatKind::Reference},
      {.source = "[x]", .kind = PatKind::Slice},
      {.source = "a | b", .kind = PatKind::Or},
      {.source = "| a", .kind = PatKind::Or},
  };
  for (const KindCase& c : kCases) {
    TokenStream input = lex_or_die(c.source);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    Result<Pat> pat = parse_pattern(cursor);
    ASSERT_TRUE(pat.has_value()) << c.source;
    EXPECT_EQ(pat->kind, c.kind) << c.source;
    EXPECT_TRUE(cursor.eof()) << c.source;
  }
}

TEST(PatternShape, AmpersandPairIsTwoReferences) {
  TokenStream input = lex_or_die("&&mut x");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  Result<Pat> pat = parse_pattern(cursor);
  ASSERT_TRUE(pat.has_value());
  const Pat& outer = *pat;
  ASSERT_EQ(outer.kind, PatKind::Reference);
  EXPECT_FALSE(outer.mutability.has_value());
  ASSERT_EQ(outer.subpatterns.size(), 1u);
  const Pat& inner = outer.subpatterns[0];
  ASSERT_EQ(inner.kind, PatKind::Reference);
  EXPECT_TRUE(inner.mutability.has_value());
  ASSERT_EQ(inner.subpatterns.size(), 1u);
  EXPECT_EQ(inner.subpatterns[0].kind, PatKind::Ident);
}

TEST(PatternShape, ShorthandFieldNamesItsMember) {
  TokenStream input = lex_or_die("P { ref mut x, y: _ }");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  Result<Pat> pat = parse_pattern(cursor);
  ASSERT_TRUE(pat.has_value());
  const Pat& node = *pat;
  ASSERT_EQ(node.kind, PatKind::Struct);
  ASSERT_EQ(node.subpatterns.size(), 2u);
  const Pat& shorthand = node.subpatterns[0];
  ASSERT_EQ(shorthand.kind, PatKind::Ident);
  EXPECT_EQ(shorthand.token.text(), "x");
  EXPECT_TRUE(shorthand.field_member.empty());
  EXPECT_TRUE(shorthand.by_ref.has_value());
  const Pat& named = node.subpatterns[1];
  EXPECT_EQ(named.kind, PatKind::Wild);
  EXPECT_EQ(to_text(named.field_member), "y :");
  EXPECT_TRUE(node.rest.empty());
}

TEST(PatternSingle, StopsBeforeTopLevelAlternatives) {
  for (const char* source : {"A | B", "Some(x) | None"}) {
    TokenStream input = lex_or_die(source);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    ASSERT_TRUE(parse_pattern_no_alternatives(cursor).has_value()) << source;
    EXPECT_TRUE(cursor.peek_punct('|')) << source;
  }
  // Inside a group the alternatives belong to the enclosing pattern.
  expect_round_trip("Some(A | B)", parse_single);
  expect_round_trip("[A | B, _]", parse_single);
  expect_round_trip("S { f: A | B }", parse_single);
}

TEST(PatternFailure, MessagesStandAtTheOffendingToken) {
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
  ASSERT_TRUE(parse_pattern(cursor).has_value());
  EXPECT_TRUE(cursor.peek_op("..="));
}

// An opening of `depth` copies of `open`, an innermost `x` and the
// closings.
std::string nested(const char* open, const char* close, size_t depth) {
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
    Result<Pat> pat = parse_pattern(cursor);
    ASSERT_FALSE(pat.has_value()) << c.open;
    EXPECT_EQ(pat.error().messages()[0].text,
              "nesting too deep for this macro");
  }
  // Nesting that real code could have parses, and its tree is freed.
  expect_round_trip(nested("Some(", ")", 100), parse_full);
}

TokenTree invisible(TokenStream inner, Span span) {
  return TokenTree::group(Delimiter::None, std::move(inner), span);
}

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
  bound.push(invisible(lex_or_die("1", &map), Span{903}));
  bound.append(lex_or_die("..=5", &map));
  TokenStream alternatives;
  alternatives.push(invisible(lex_or_die("A | B", &map), Span{904}));

  for (const TokenStream* input :
       {&single, &twice, &inside, &bound, &alternatives}) {
    TokenBuffer buffer(*input);
    Cursor cursor = buffer.begin();
    Result<Pat> pat = parse_pattern(cursor);
    ASSERT_TRUE(pat.has_value()) << dump_tokens(*input);
    EXPECT_TRUE(cursor.eof());
    TokenStream output;
    print(*pat, output);
    EXPECT_EQ(dump_tokens(output, true), dump_tokens(*input, true));
  }

  // A deep chain of invisible groups is no obstacle either.
  TokenStream deep = lex_or_die("ref x");
  for (int i = 0; i < 100000; ++i) {
    TokenStream outer;
    outer.push(invisible(std::move(deep), Span{905}));
    deep = std::move(outer);
  }
  TokenBuffer buffer(deep);
  Cursor cursor = buffer.begin();
  Result<Pat> pat = parse_pattern(cursor);
  ASSERT_TRUE(pat.has_value());
  EXPECT_EQ(pat->kind, PatKind::Ident);
  EXPECT_EQ(pat->invisible.size(), 100000u);
}

}  // namespace
}  // namespace quarn
