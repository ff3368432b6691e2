#include <gtest/gtest.h>

#include "syntax/generics.h"
#include "syntax/signature.h"
#include "syntax_grammar_support.h"
#include "test_support.h"

namespace quarn {
namespace {

Result<Signature> parse_signature_whole(Cursor& cursor) {
  return parse_signature(cursor);
}
Result<Generics> generics_of(Cursor& cursor) {
  Generics generics;
  QUARN_TRY_STATUS(parse_generics(cursor, generics));
  return generics;
}
Result<WhereClause> where_clause_of(Cursor& cursor) {
  WhereClause clause;
  QUARN_TRY_STATUS(parse_where_clause(cursor, clause));
  return clause;
}

TEST(SyntaxSignature, RoundTripsRealWorldSignatures) {
  for (const char* source : {
           "fn main()",
           "async fn main() -> Result<(), Box<dyn std::error::Error>>",
           "const unsafe fn from_raw_parts<'a, T>(ptr: *const T, len: usize) "
           "-> &'a [T]",
           "async fn r#try(&self)",
           "fn f(self)",
           "fn f(mut self)",
           "fn f(&mut self, x: u8,)",
           "fn f(&'a self)",
           "fn f(&'a mut self) -> &'a mut Self",
           "fn f(self: Box<Self>)",
           "fn f(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()>",
           "fn f(#[cfg(x)] a: u8, #[allow(unused)] mut b: String)",
           "fn f((a, b): (u8, u8), [x, y]: [u8; 2], Point { x, .. }: Point)",
           "fn f(_: u8, ref r: &u8, &v: &u8, a @ 1..=3: u8)",
           "fn f(x: ::std::string::String, y: self::T)",
           "unsafe extern \"C\" fn printf(fmt: *const c_char, ...) -> c_int",
           "unsafe extern \"C\" fn vararg(n: i32, mut args: ...)",
           "extern fn f()",
           "fn f<T>(x: T) where T: Clone,",
           "fn f<'a, 'b: 'a, T: 'a + ?Sized, const N: usize>(x: &'a [T; N])",
           "fn f<I>(i: I) -> impl Iterator<Item = I::Item> + use<I> where I: "
           "IntoIterator, for<'x> &'x I: Send",
           "fn f<F: FnMut(&str) -> bool>(f: F) -> Vec<Vec<u8>>",
           "fn sum<T: Iterator<Item = u8>>(t: T)",
           "fn f(u8, &str)",  // unnamed parameters of 2015 trait methods
           "async unsafe fn f()",
           "fn f() -> !",
       }) {
    expect_round_trip(source, parse_signature_whole);
  }
}

TEST(SyntaxSignature, AnswersWhatTheExpansionAsks) {
  SourceMap map;
  TokenStream input =
      lex_or_die("async fn r#main(x: u8) -> Result<(), E> where E: Debug", &map);
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  auto signature = parse_signature(cursor);
  ASSERT_TRUE(signature.has_value());
  EXPECT_TRUE(signature->is_async());
  EXPECT_EQ(signature->fn_span(), input[1].span());
  EXPECT_EQ(signature->name().text(), "main");
  EXPECT_TRUE(signature->name().is_raw());
  EXPECT_TRUE(signature->has_parameters());
  ASSERT_NE(signature->return_type(), nullptr);
  TokenStream return_type;
  print(*signature->return_type(), return_type);
  EXPECT_EQ(to_text(return_type), "Result < () , E >");

  signature->remove_async();
  EXPECT_FALSE(signature->is_async());
  TokenStream printed;
  print(*signature, printed);
  TokenStream without_async;
  for (size_t i = 1; i < input.size(); ++i) without_async.push(input[i]);
  EXPECT_EQ(dump_tokens(printed, true), dump_tokens(without_async, true));
}

TEST(SyntaxSignature, ReadsParameterKinds) {
  TokenStream input = lex_or_die(
      "fn f(&'a mut self, #[a] (x, y): (u8, u8), u16, rest: ...)");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  auto signature = parse_signature(cursor);
  ASSERT_TRUE(signature.has_value());
  const auto& params = signature->params;
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0].kind, TypeKind::ReceiverParam);
  EXPECT_TRUE(params[0].elems.empty());
  EXPECT_EQ(params[1].kind, TypeKind::TypedParam);
  EXPECT_EQ(params[1].attributes.size(), 1u);
  EXPECT_EQ(to_text(params[1].value), "(x , y)");
  EXPECT_EQ(params[1].elems.size(), 1u);
  EXPECT_EQ(params[2].kind, TypeKind::TypedParam);
  EXPECT_TRUE(params[2].value.empty());
  EXPECT_EQ(params[3].kind, TypeKind::VariadicParam);
  EXPECT_TRUE(signature->is_variadic());

  TokenStream none = lex_or_die("fn f() {}");
  TokenBuffer none_buffer(none);
  Cursor none_cursor = none_buffer.begin();
  auto empty = parse_signature(none_cursor);
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->has_parameters());
  EXPECT_EQ(empty->return_type(), nullptr);
  EXPECT_TRUE(none_cursor.peek_group(Delimiter::Brace));
}

TEST(SyntaxSignature, StopsWithAClearMessage) {
  const FailureCase cases[] = {
      {.source = "struct S;", .message = "expected `fn`", .at = "struct"},
      {.source = "pub fn f()", .message = "expected `fn`", .at = "pub"},
      {.source = "async unsafe", .message = "unexpected end of input, expected `fn`",
       .at = nullptr},
      {.source = "", .message = "unexpected end of input, expected `fn`",
       .at = nullptr},
      {.source = "extern crate x;", .message = "expected `fn`", .at = "crate"},
      {.source = "fn", .message = "unexpected end of input, expected identifier",
       .at = nullptr},
      {.source = "fn match()", .message = "expected identifier", .at = "match"},
      {.source = "fn f[]", .message = "expected `(`", .at = "["},
      {.source = "fn f(x u8)", .message = "expected `,` or `)`", .at = "u8"},
      {.source = "fn f(: u8)", .message = "expected pattern", .at = ":"},
      {.source = "fn f(..., x: u8)", .message = "expected `)`", .at = "x"},
      {.source = "fn f() ->", .message = "unexpected end of input, expected type",
       .at = nullptr},
      {.source = "fn f<T", .message = "unexpected end of input, expected `,` or `>`",
       .at = nullptr},
      {.source = "fn f() where T", .message = "unexpected end of input, expected `:`",
       .at = nullptr},
  };
  for (const FailureCase& c : cases) expect_failure(c, parse_signature_whole);
}

TEST(SyntaxGenerics, RoundTripsParametersAndWhereClauses) {
  for (const char* source : {
           "<>",
           "<T>",
           "<'a, 'b: 'a + 'c, T: 'a + Clone + ?Sized, U = Vec<T>,>",
           "<T: Iterator<Item = Vec<u8>>>",
           "<T: Fn(u8) -> u8 + Send = fn(u8) -> u8>",
           "<const N: usize, const M: i32 = -1, const B: bool = { 1 + 1 == 2 }>",
           "<const N: usize = DEFAULT>",
           "<#[cfg(x)] T, #[may_dangle] 'a>",
           "<T: for<'a> Fn(&'a T) -> &'a T>",
           "<T:>",
       }) {
    expect_round_trip(source, generics_of);
  }
  for (const char* source : {
           "where",
           "where T: Clone",
           "where T: Clone, 'a: 'b + 'c,",
           "where for<'a> &'a T: IntoIterator<Item = &'a u8>, Vec<T>: Send",
           "where <T as Tr>::A: Copy, [T; 2]: Sized, (): Eq",
           "where T: ?Sized + ~const Drop",
           "where T::Assoc<'a>: 'a",
       }) {
    expect_round_trip(source, where_clause_of);
  }
}

TEST(SyntaxGenerics, WhereClauseEndsBeforeTheBody) {
  TokenStream input = lex_or_die("where T: A<B>, U: C {}");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  auto clause = where_clause_of(cursor);
  ASSERT_TRUE(clause.has_value());
  EXPECT_EQ(clause->predicates.size(), 2u);
  EXPECT_TRUE(cursor.peek_group(Delimiter::Brace));

  TokenStream kinds = lex_or_die("where 'a: 'b, for<'c> &'c T: Send {}");
  TokenBuffer kinds_buffer(kinds);
  Cursor kinds_cursor = kinds_buffer.begin();
  auto both = where_clause_of(kinds_cursor);
  ASSERT_TRUE(both.has_value());
  ASSERT_EQ(both->predicates.size(), 2u);
  EXPECT_EQ(both->predicates[0].kind, TypeKind::LifetimePredicate);
  EXPECT_TRUE(both->predicates[0].elems.empty());
  EXPECT_EQ(both->predicates[1].kind, TypeKind::TypePredicate);
  ASSERT_EQ(both->predicates[1].elems.size(), 1u);
  EXPECT_EQ(both->predicates[1].elems[0].kind, TypeKind::Reference);
  EXPECT_EQ(to_text(both->predicates[1].bounds.tokens), "Send");
  EXPECT_EQ(to_text(both->predicates[1].tokens), "for < 'c > & 'c T : Send");

  TokenStream none = lex_or_die("{}");
  TokenBuffer none_buffer(none);
  Cursor none_cursor = none_buffer.begin();
  auto empty = where_clause_of(none_cursor);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  auto no_generics = generics_of(none_cursor);
  ASSERT_TRUE(no_generics.has_value());
  EXPECT_TRUE(no_generics->empty());
}

TEST(SyntaxGenerics, ReadsParameterKinds) {
  TokenStream input = lex_or_die("<'a: 'b, T: Copy = u8, const N: usize = 3>");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  auto generics = generics_of(cursor);
  ASSERT_TRUE(generics.has_value());
  const auto& params = generics->params;
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].kind, TypeKind::LifetimeParam);
  EXPECT_EQ(params[0].name->text(), "a");
  EXPECT_EQ(params[0].bounds.bounds.size(), 1u);
  EXPECT_EQ(params[1].kind, TypeKind::TypeParam);
  EXPECT_EQ(to_text(params[1].value), "u8");
  EXPECT_EQ(params[2].kind, TypeKind::ConstParam);
  EXPECT_EQ(params[2].elems.size(), 1u);
  EXPECT_EQ(to_text(params[2].value), "3");
}

TEST(SyntaxSignature, DeepNestingEndsInTheDepthError) {
  const int kDepth = 100000;
  std::string nested = "fn f(x: ";
  nested += std::string(kDepth, '[');
  nested += "u8";
  nested += std::string(kDepth, ']');
  nested += ")";
  std::string bounds = "fn f<T: ";
  for (int i = 0; i < kDepth; ++i) bounds += "A<dyn B<";
  for (const std::string* source : {&nested, &bounds}) {
    TokenStream tokens = lex_or_die(*source);
    TokenBuffer buffer(tokens);
    Cursor cursor = buffer.begin();
    auto signature = parse_signature(cursor);
    ASSERT_FALSE(signature.has_value());
    EXPECT_EQ(signature.error().messages()[0].text,
              "nesting too deep for this macro");
  }
}

}  // namespace
}  // namespace quarn
