/*
 * Checks the tokens a SyntaxError turns into: for each message, eight trees that spell
 * ::core::compile_error!{"text"}. The first seven carry the span where the message starts, the
 * brace group and the literal inside it the span where it ends. One helper checks such a run at a
 * given offset, and the tests vary where the spans come from. The last two tests cover the
 * escaping of the text and the macros that answer with nothing but this form.
 */
#include <gtest/gtest.h>

#include "macros/macros.h"
#include "errors/syntax_error.h"
#include "syntax/builder.h"

namespace quarn {
namespace {

// Checks one message's eight trees starting at `at`.
void expect_error_form(const TokenStream& out, size_t at,
                       std::string_view literal, Span start, Span end) {
  // A fatal failure leaves only this helper, not the calling test; here it keeps the indexing
  // below inside the stream.
  ASSERT_GE(out.size(), at + 8);
  const char* puncts = "::";
  // The two `::` begin at offsets 0 and 3. The first colon of each is Joint, so that the pair
  // reads as one path separator.
  for (size_t i : {size_t{0}, size_t{3}}) {
    EXPECT_TRUE(out[at + i].is_punct(puncts[0]));
    EXPECT_EQ(out[at + i].spacing(), Spacing::Joint);
    EXPECT_TRUE(out[at + i + 1].is_punct(':'));
    EXPECT_EQ(out[at + i + 1].spacing(), Spacing::Alone);
  }
  EXPECT_TRUE(out[at + 2].is_keyword("core"));
  EXPECT_TRUE(out[at + 5].is_keyword("compile_error"));
  EXPECT_TRUE(out[at + 6].is_punct('!'));
  EXPECT_EQ(out[at + 6].spacing(), Spacing::Alone);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(out[at + i].span(), start) << i;
  const TokenTree& group = out[at + 7];
  ASSERT_TRUE(group.is_group(Delimiter::Brace));
  EXPECT_EQ(group.span(), end);
  EXPECT_EQ(group.group().span_open(), end);
  EXPECT_EQ(group.group().span_close(), end);
  ASSERT_EQ(group.group().stream().size(), 1u);
  const TokenTree& text = group.group().stream()[0];
  EXPECT_TRUE(text.is_literal());
  // The literal is compared as source text, with its quotes and escapes.
  EXPECT_EQ(text.text(), literal);
  EXPECT_EQ(text.span(), end);
}

TEST(CompileErrorForm, SingleIdentifierPutsEverythingAtItsSpan) {
  TokenStream ident;
  ident.push(TokenTree::ident("flavor", Span{7}));
  TokenStream out = SyntaxError::spanning(ident, "bad").to_compile_error();
  // The helper accepts longer streams, so the exact count is asked for here.
  ASSERT_EQ(out.size(), 8u);
  expect_error_form(out, 0, "\"bad\"", Span{7}, Span{7});
}

TEST(CompileErrorForm, AttributeSpansFromPoundToBrackets) {
  TokenStream inner;
  inner.push(TokenTree::ident("test", Span{3}));
  TokenStream attribute;
  attribute.push(TokenTree::punct('#', Spacing::Alone, Span{1}));
  // The message ends at the group's own span, 2; the span 3 of the token inside the brackets must
  // not turn up.
  attribute.push(TokenTree::group(Delimiter::Bracket, inner, Span{2}));
  TokenStream out =
      SyntaxError::spanning(attribute, "second test attribute is supplied")
          .to_compile_error();
  expect_error_form(out, 0, "\"second test attribute is supplied\"", Span{1},
                    Span{2});
}

TEST(CompileErrorForm, TwoMessagesGiveSixteenTrees) {
  SyntaxError error = SyntaxError::at(Span{4}, "first");
  error.combine(SyntaxError::at(Span{5}, "second"));
  TokenStream out = error.to_compile_error();
  ASSERT_EQ(out.size(), 16u);
  expect_error_form(out, 0, "\"first\"", Span{4}, Span{4});
  expect_error_form(out, 8, "\"second\"", Span{5}, Span{5});
}

TEST(CompileErrorForm, EmptySequenceStandsAtTheCallSite) {
  TokenStream out = SyntaxError::spanning(TokenStream(), "x").to_compile_error();
  expect_error_form(out, 0, "\"x\"", Span::call_site(), Span::call_site());
}

TEST(CompileErrorForm, MessageIsEscapedAsRustSource) {
  EXPECT_EQ(escape_string_literal("Use `#[quarn::main(flavor = \"x\")]`"),
            "\"Use `#[quarn::main(flavor = \\\"x\\\")]`\"");
  EXPECT_EQ(escape_string_literal("a\\b\n\x01"), "\"a\\\\b\\n\\u{1}\"");
  // The length is passed because the third byte is a NUL, where a C string would end after two.
  EXPECT_EQ(escape_string_literal(TextView("\t\r\0\x1f\x7f", 5)),
            "\"\\t\\r\\0\\u{1f}\\u{7f}\"");
}

TEST(AlwaysFailingAttributes, AnswerOneErrorAndDropTheItem) {
  struct Case {
    MacroId id;
    const char* message;
  };
  const Case cases[] = {
      {MacroId::MainFail,
       "\"The #[quarn::main] macro requires rt or rt-multi-thread.\""},
      {MacroId::TestFail,
       "\"The #[quarn::test] macro requires rt or rt-multi-thread.\""},
  };
  // A lone `fn` is no complete function, and the spans 8 and 9 must not show in the answer:
  // neither input has a say in it.
  TokenStream item;
  item.push(TokenTree::ident("fn", Span{9}));
  TokenStream arguments;
  arguments.push(TokenTree::ident("flavor", Span{8}));
  for (const Case& c : cases) {
    for (const TokenStream& args : {TokenStream(), arguments}) {
      Expansion out = expand(c.id, args, item);
      ASSERT_FALSE(out.abandoned);
      ASSERT_EQ(out.tokens.size(), 8u);
      expect_error_form(out.tokens, 0, c.message, Span::call_site(),
                        Span::call_site());
    }
  }
}

}  // namespace
}  // namespace quarn
