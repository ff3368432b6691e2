#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "entry_test_support.h"
#include "syntax/meta.h"

namespace quarn {
namespace {

struct ItemShape {
  MetaKind kind;
  std::string_view path;   // dump of the path
  std::string_view value;  // dump of the value or group
};

struct ListCase {
  std::string_view input;
  std::vector<ItemShape> items;
};

TEST(MetaList, ItemsAndTheirExtents) {
  const ListCase cases[] = {
      {.input = "", .items = {}},
      {.input = "multi_thread",
       .items = {{MetaKind::Word, "multi_thread", ""}}},
      {.input = "flavor(\"multi_thread\"), b[1], c{2}",
       .items = {{MetaKind::List, "flavor", "( \"multi_thread\" )"},
                 {MetaKind::List, "b", "[ 1 ]"},
                 {MetaKind::List, "c", "{ 2 }"}}},
      {.input = "worker_threads = 2,",
       .items = {{MetaKind::Assignment, "worker_threads", "2"}}},
      {.input = "::a::b, crate = \"quarn1\"",
       .items = {{MetaKind::Word, ":j : a :j : b", ""},
                 {MetaKind::Assignment, "crate", "\"quarn1\""}}},
      // Commas inside one expression that no group encloses.
      {.input = "f = |a, b| a + b, g = 1",
       .items = {{MetaKind::Assignment, "f", "| a , b | a + b"},
                 {MetaKind::Assignment, "g", "1"}}},
      {.input = "f = g::<A, B>(), h = 2",
       .items = {{MetaKind::Assignment, "f", "g :j :j < A , B > ( )"},
                 {MetaKind::Assignment, "h", "2"}}},
      {.input = "f = <T as Tr<A, B>>::x, y",
       .items = {{MetaKind::Assignment, "f",
                  "< T as Tr < A , B >j >j :j : x"},
                 {MetaKind::Word, "y", ""}}},
      {.input = "f = x.m::<A, B>(1).await?, y",
       .items = {{MetaKind::Assignment, "f",
                  "x . m :j :j < A , B > ( 1 ) . await ?j"},
                 {MetaKind::Word, "y", ""}}},
      {.input = "f = |x: Vec<u8>, y| -> Vec<u8> { x }, g",
       .items = {{MetaKind::Assignment, "f",
                  "| x : Vec < u8 >j , y | -j > Vec < u8 > { x }"},
                 {MetaKind::Word, "g", ""}}},
      {.input = "f = move || 1, g = async move {}, h = || || 2",
       .items = {{MetaKind::Assignment, "f", "move |j | 1"},
                 {MetaKind::Assignment, "g", "async move { }"},
                 {MetaKind::Assignment, "h", "|j | |j | 2"}}},
      // Comparisons are no generic arguments in an expression.
      {.input = "f = a < b, c = d > e",
       .items = {{MetaKind::Assignment, "f", "a < b"},
                 {MetaKind::Assignment, "c", "d > e"}}},
      {.input = "f = a || b && !c, g = -1, h = x as u8, i = 1..",
       .items = {{MetaKind::Assignment, "f", "a |j | b &j & ! c"},
                 {MetaKind::Assignment, "g", "- 1"},
                 {MetaKind::Assignment, "h", "x as u8"},
                 {MetaKind::Assignment, "i", "1 .j ."}}},
      {.input = "f = if a { b } else if c { d } else { e }, g = m!(x, y)",
       .items = {{MetaKind::Assignment, "f",
                  "if a { b } else if c { d } else { e }"},
                 {MetaKind::Assignment, "g", "m ! ( x , y )"}}},
      {.input = "f = S { a: 1, b: 2 }, g = [1, 2][0], h = 'l: loop {}",
       .items = {{MetaKind::Assignment, "f", "S { a : 1 , b : 2 }"},
                 {MetaKind::Assignment, "g", "[ 1 , 2 ] [ 0 ]"},
                 {MetaKind::Assignment, "h", "'j l : loop { }"}}},
  };
  for (const ListCase& c : cases) {
    Result<std::vector<MetaItem>> items = meta_list(lex_or_die(c.input));
    ASSERT_TRUE(items.has_value())
        << c.input << ": " << items.error().messages()[0].text;
    ASSERT_EQ(items->size(), c.items.size()) << c.input;
    for (size_t i = 0; i < c.items.size(); ++i) {
      const MetaItem& item = (*items)[i];
      EXPECT_EQ(item.kind, c.items[i].kind) << c.input << " #" << i;
      EXPECT_EQ(dump_tokens(item.path), c.items[i].path) << c.input;
      EXPECT_EQ(dump_tokens(item.value), c.items[i].value) << c.input;
    }
  }
}

TEST(MetaList, WholeItemSpansPathToValue) {
  SourceMap map;
  TokenStream input = lex_or_die("a = (4), b(1)", &map);
  Result<std::vector<MetaItem>> items = meta_list(input);
  ASSERT_TRUE(items.has_value());
  Message assignment = only_message(
      SyntaxError::spanning((*items)[0].tokens, "m"));
  EXPECT_EQ(assignment.start, span_of(input, "a"));
  EXPECT_EQ(assignment.end, span_of(input, "("));
  Message list = only_message(SyntaxError::spanning((*items)[1].tokens, "m"));
  EXPECT_EQ(list.start, span_of(input, "b"));
  EXPECT_EQ(list.end, span_of(input, "(", 1));
}

TEST(MetaList, RefusedAtTheOffendingToken) {
  struct ErrorCase {
    std::string_view input;
    std::string_view message;
    std::string_view at;  // token text, or "" for the call site
    int nth = 0;
  };
  const ErrorCase cases[] = {
      {.input = "a b", .message = "expected `,`", .at = "b"},
      {.input = "a = 1 2", .message = "expected `,`", .at = "2"},
      {.input = "a = \"x\" \"y\"", .message = "expected `,`", .at = "\"y\""},
      {.input = "= 1", .message = "expected identifier", .at = "="},
      {.input = "a, , b", .message = "expected identifier", .at = ",",
       .nth = 1},
      {.input = "a =", .message = "unexpected end of input, expected an "
                                  "expression", .at = ""},
      {.input = "a = , b", .message = "expected an expression", .at = ","},
      {.input = "a::", .message = "unexpected end of input, expected "
                                  "identifier", .at = ""},
      {.input = "a = |x x", .message = "unexpected end of input, expected "
                                       "`|`", .at = ""},
      {.input = "a(1) = 2", .message = "expected `,`", .at = "="},
      {.input = "a == 1", .message = "expected `,`", .at = "="},
      {.input = "1", .message = "expected identifier", .at = "1"},
  };
  for (const ErrorCase& c : cases) {
    SourceMap map;
    TokenStream input = lex_or_die(c.input, &map);
    Result<std::vector<MetaItem>> items = meta_list(input);
    ASSERT_FALSE(items.has_value()) << c.input;
    Message message = only_message(items.error());
    EXPECT_EQ(message.text, c.message) << c.input;
    Span at = c.at.empty() ? Span::call_site() : span_of(input, c.at, c.nth);
    EXPECT_EQ(message.start, at) << c.input;
  }
}

TEST(MetaList, ValueIsOneLiteral) {
  struct LiteralCase {
    std::string_view input;
    std::string_view literal;  // "" when the value is no single literal
  };
  const LiteralCase cases[] = {
      {"a = 1", "1"},          {"a = \"x\"", "\"x\""},
      {"a = true", "true"},    {"a = false", "false"},
      {"a = -1", ""},          {"a = (4)", ""},
      {"a = current_thread", ""}, {"a = 1 + 2", ""},
      {"a", ""},               {"a(1)", ""},
  };
  for (const LiteralCase& c : cases) {
    Result<std::vector<MetaItem>> items = meta_list(lex_or_die(c.input));
    ASSERT_TRUE(items.has_value()) << c.input;
    const TokenTree* literal = (*items)[0].value_literal();
    if (c.literal.empty()) {
      EXPECT_EQ(literal, nullptr) << c.input;
    } else {
      ASSERT_NE(literal, nullptr) << c.input;
      EXPECT_EQ(literal->text(), c.literal);
    }
  }
  // A literal handed over by a declarative macro arrives in an invisible
  // group and still counts.
  TokenStream wrapped;
  wrapped.push(TokenTree::literal("4", Span{8}));
  TokenStream input = lex_or_die("worker_threads =");
  input.push(TokenTree::group(Delimiter::None, wrapped, Span{9}));
  Result<std::vector<MetaItem>> items = meta_list(input);
  ASSERT_TRUE(items.has_value());
  const TokenTree* literal = (*items)[0].value_literal();
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(literal->span(), Span{8});
}

TEST(MetaList, PathIdent) {
  struct IdentCase {
    std::string_view input;
    bool single;
  };
  for (IdentCase c : {IdentCase{"flavor", true}, IdentCase{"crate", true},
                      IdentCase{"::flavor", false},
                      IdentCase{"a::flavor", false}}) {
    Result<std::vector<MetaItem>> items = meta_list(lex_or_die(c.input));
    ASSERT_TRUE(items.has_value()) << c.input;
    EXPECT_EQ((*items)[0].ident() != nullptr, c.single) << c.input;
  }
}

TEST(MetaList, DeepValueEndsInTokensOrAnError) {
  // Prefix operators and closure heads are read without recursion.
  std::string deep = "a = ";
  for (int i = 0; i < 50000; ++i) deep += "|x| -";
  deep += "1, b";
  Result<std::vector<MetaItem>> items = meta_list(lex_or_die(deep));
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(items->size(), 2u);

  // Deep generic arguments and types: a clean result either way.
  auto repeat = [](std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
  };
  const std::string shapes[] = {
      "a = f::<" + repeat("Vec<", 20000) + "u8" + repeat(">", 20000) + ">()",
      "a = x.m::<" + repeat("Vec<", 20000) + "u8" + repeat(">", 20000) + ">()",
      "a = x as " + repeat("&", 20000) + "u8",
      "a = " + repeat("<T as ", 20000) + "X" + repeat(">::f", 20000),
      "a = " + repeat("(", 20000) + repeat(")", 20000),
  };
  for (const std::string& shape : shapes) {
    Result<std::vector<MetaItem>> result = meta_list(lex_or_die(shape));
    if (!result) {
      EXPECT_EQ(result.error().messages().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace quarn
