/*
 * Feeds argument lists such as `a = 1, b(2), c` to `meta_list` and checks the items found, the
 * extent of each value, the errors and the literals. Each case lexes a string, parses the tokens
 * into a `ParsedMetaList` and reads its tree by node id through typed views obtained with `as<>`.
 * A result holds either items or an error, so the tests settle `has_value()` before they index the
 * one or read the other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "entry_test_support.h"
#include "syntax/meta.h"

namespace quarn {
namespace {

// What an item's view names: its path, and the value after `=` or the
// delimited group (nothing for a word).
TokenStream path_of(const SyntaxTree& tree, NodeId item) {
  // `as<>` gives a view that tests false when the node is of another kind, so the chain finds the
  // item's form without a separate look at `kind`.
  if (MetaNameValue assignment = as<MetaNameValue>(tree, item)) {
    return as<MetaPath>(tree, assignment.path()).tokens();
  }
  if (MetaList list = as<MetaList>(tree, item)) {
    return as<MetaPath>(tree, list.path()).tokens();
  }
  return as<MetaPath>(tree, item).tokens();
}

// Stays empty for a bare path, which is why the `MetaPath` rows below expect "" as their value.
TokenStream value_of(const SyntaxTree& tree, NodeId item) {
  TokenStream value;
  if (MetaNameValue assignment = as<MetaNameValue>(tree, item)) {
    print(tree, assignment.value(), value);
  } else if (MetaList list = as<MetaList>(tree, item)) {
    // The delimiters belong to one group token, so `b[1]` yields `[ 1 ]` with its brackets rather
    // than a bare `1`.
    value.push(list.delimited());
  }
  return value;
}

// The first item's literal: an empty view when it has none.
Lit value_literal(const ParsedMetaList& items) {
  // Needs a list that parsed and has at least one item, since neither is checked here.
  MetaNameValue assignment = as<MetaNameValue>(items.tree, items[0]);
  if (!assignment) return Lit();
  return assignment.value_literal();
}

// Both texts are compared with `dump_tokens` output, where a `j` suffix marks punctuation spaced
// as joint: `::a` is written `:j : a`.
struct ItemShape {
  NodeKind kind;
  std::string_view path;   // dump of the path
  std::string_view value;  // dump of the value or group
};

struct ListCase {
  std::string_view input;
  std::vector<ItemShape> items;
};

// The hard part is telling a separating comma from one inside an expression. In `f = g::<A, B>(),
// h = 2` the comma after `A` stays in the value of `f`, while in `f = a < b, c = d > e` the signs
// are comparisons and the comma ends the item. A trailing comma adds no item, and empty input is a
// valid list of none.
TEST(MetaList, ItemsAndTheirExtents) {
  // The joint mark is kept even when the next mark is a separator outside the value: `await?, y`
  // gives `?j` although the comma is not part of `f`.
  const ListCase cases[] = {
      {.input = "", .items = {}},
      {.input = "multi_thread",
       .items = {{NodeKind::MetaPath, "multi_thread", ""}}},
      {.input = "flavor(\"multi_thread\"), b[1], c{2}",
       .items = {{NodeKind::MetaList, "flavor", "( \"multi_thread\" )"},
                 {NodeKind::MetaList, "b", "[ 1 ]"},
                 {NodeKind::MetaList, "c", "{ 2 }"}}},
      {.input = "worker_threads = 2,",
       .items = {{NodeKind::MetaNameValue, "worker_threads", "2"}}},
      {.input = "::a::b, crate = \"quarn1\"",
       .items = {{NodeKind::MetaPath, ":j : a :j : b", ""},
                 {NodeKind::MetaNameValue, "crate", "\"quarn1\""}}},
      // Commas inside one expression that no group encloses.
      {.input = "f = |a, b| a + b, g = 1",
       .items = {{NodeKind::MetaNameValue, "f", "| a , b | a + b"},
                 {NodeKind::MetaNameValue, "g", "1"}}},
      {.input = "f = g::<A, B>(), h = 2",
       .items = {{NodeKind::MetaNameValue, "f", "g :j :j < A , B > ( )"},
                 {NodeKind::MetaNameValue, "h", "2"}}},
      {.input = "f = <T as Tr<A, B>>::x, y",
       .items = {{NodeKind::MetaNameValue, "f",
                  "< T as Tr < A , B >j >j :j : x"},
                 {NodeKind::MetaPath, "y", ""}}},
      {.input = "f = x.m::<A, B>(1).await?, y",
       .items = {{NodeKind::MetaNameValue, "f",
                  "x . m :j :j < A , B > ( 1 ) . await ?j"},
                 {NodeKind::MetaPath, "y", ""}}},
      {.input = "f = |x: Vec<u8>, y| -> Vec<u8> { x }, g",
       .items = {{NodeKind::MetaNameValue, "f",
                  "| x : Vec < u8 >j , y | -j > Vec < u8 > { x }"},
                 {NodeKind::MetaPath, "g", ""}}},
      {.input = "f = move || 1, g = async move {}, h = || || 2",
       .items = {{NodeKind::MetaNameValue, "f", "move |j | 1"},
                 {NodeKind::MetaNameValue, "g", "async move { }"},
                 {NodeKind::MetaNameValue, "h", "|j | |j | 2"}}},
      // Comparisons are no generic arguments in an expression.
      {.input = "f = a < b, c = d > e",
       .items = {{NodeKind::MetaNameValue, "f", "a < b"},
                 {NodeKind::MetaNameValue, "c", "d > e"}}},
      {.input = "f = a || b && !c, g = -1, h = x as u8, i = 1..",
       .items = {{NodeKind::MetaNameValue, "f", "a |j | b &j & ! c"},
                 {NodeKind::MetaNameValue, "g", "- 1"},
                 {NodeKind::MetaNameValue, "h", "x as u8"},
                 {NodeKind::MetaNameValue, "i", "1 .j ."}}},
      {.input = "f = if a { b } else if c { d } else { e }, g = m!(x, y)",
       .items = {{NodeKind::MetaNameValue, "f",
                  "if a { b } else if c { d } else { e }"},
                 {NodeKind::MetaNameValue, "g", "m ! ( x , y )"}}},
      {.input = "f = S { a: 1, b: 2 }, g = [1, 2][0], h = 'l: loop {}",
       .items = {{NodeKind::MetaNameValue, "f", "S { a : 1 , b : 2 }"},
                 {NodeKind::MetaNameValue, "g", "[ 1 , 2 ] [ 0 ]"},
                 {NodeKind::MetaNameValue, "h", "'j l : loop { }"}}},
  };
  for (const ListCase& c : cases) {
    // The lexed stream is a temporary that dies with this statement, so the views used below rest
    // on what the result itself keeps.
    std::unique_ptr<ParsedMetaList> items = meta_list(lex_or_die(c.input));
    ASSERT_TRUE(items->has_value())
        << c.input << ": " << items->error().message(0).text;
    // Fatal on a mismatch, because the loop indexes the result by the expected count.
    ASSERT_EQ(items->size(), c.items.size()) << c.input;
    for (size_t i = 0; i < c.items.size(); ++i) {
      NodeId item = (*items)[i];
      EXPECT_EQ(items->tree.kind(item), c.items[i].kind)
          << c.input << " #" << i;
      EXPECT_EQ(dump_tokens(path_of(items->tree, item)), c.items[i].path)
          << c.input;
      EXPECT_EQ(dump_tokens(value_of(items->tree, item)), c.items[i].value)
          << c.input;
    }
  }
}

// Prints an item back to tokens and finds its first and last one through the span of an error made
// from them. For `b(1)` these are `b` and the parenthesised group.
TEST(MetaList, WholeItemSpansPathToValue) {
  SourceMap map;
  TokenStream input = lex_or_die("a = (4), b(1)", &map);
  std::unique_ptr<ParsedMetaList> items = meta_list(input);
  ASSERT_TRUE(items->has_value());
  auto item_tokens = [&](size_t n) {
    TokenStream out;
    print(items->tree, (*items)[n], out);
    return out;
  };
  Message assignment = only_message(SyntaxError::spanning(item_tokens(0), "m"));
  EXPECT_EQ(assignment.start, span_of(input, "a"));
  EXPECT_EQ(assignment.end, span_of(input, "("));
  Message list = only_message(SyntaxError::spanning(item_tokens(1), "m"));
  EXPECT_EQ(list.start, span_of(input, "b"));
  // The index counts from zero, so 1 picks the second `(`, the group of `b` and not that of `a`.
  EXPECT_EQ(list.end, span_of(input, "(", 1));
}

TEST(MetaList, RefusedAtTheOffendingToken) {
  struct ErrorCase {
    std::string_view input;
    std::string_view message;
    std::string_view at;  // token text, or "" for the call site
    // Zero-based occurrence of `at`: in `a, , b` the value 1 means the second comma, where an item
    // should have begun.
    int nth = 0;
  };
  // A wrong token is reported at that token, while input that stops early has none to point at. In
  // `a == 1` the first `=` is refused, so `==` is not taken for an assignment whose value starts
  // with `=`.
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
    std::unique_ptr<ParsedMetaList> items = meta_list(input);
    ASSERT_FALSE(items->has_value()) << c.input;
    Message message = only_message(items->error());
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
  // `true` and `false` count as literals although they are spelled as words, whereas `-1` is an
  // operator with a literal after it and `(4)` is a group, so neither yields one.
  const LiteralCase cases[] = {
      {"a = 1", "1"},          {"a = \"x\"", "\"x\""},
      {"a = true", "true"},    {"a = false", "false"},
      {"a = -1", ""},          {"a = (4)", ""},
      {"a = current_thread", ""}, {"a = 1 + 2", ""},
      {"a", ""},               {"a(1)", ""},
  };
  for (const LiteralCase& c : cases) {
    std::unique_ptr<ParsedMetaList> items = meta_list(lex_or_die(c.input));
    ASSERT_TRUE(items->has_value()) << c.input;
    Lit literal = value_literal(*items);
    if (c.literal.empty()) {
      EXPECT_FALSE(literal) << c.input;
    } else {
      ASSERT_TRUE(literal) << c.input;
      EXPECT_EQ(literal.source_text(), c.literal);
    }
  }
  // A literal handed over by a declarative macro arrives in an invisible
  // group and still counts.
  TokenStream wrapped;
  // The literal and its group get different spans, so the check for `Span{8}` below proves that
  // the view reached the inner token and not the wrapper.
  wrapped.push(TokenTree::literal("4", Span{8}));
  TokenStream input = lex_or_die("worker_threads =");
  input.push(TokenTree::group(Delimiter::None, wrapped, Span{9}));
  std::unique_ptr<ParsedMetaList> items = meta_list(input);
  ASSERT_TRUE(items->has_value());
  Lit literal = value_literal(*items);
  ASSERT_TRUE(literal);
  EXPECT_EQ(literal.span(), Span{8});
  EXPECT_EQ(literal.kind(), LitKind::Int);
}

TEST(MetaList, PathIdent) {
  struct IdentCase {
    std::string_view input;
    bool single;
  };
  for (IdentCase c : {IdentCase{"flavor", true}, IdentCase{"crate", true},
                      IdentCase{"::flavor", false},
                      IdentCase{"a::flavor", false}}) {
    std::unique_ptr<ParsedMetaList> items = meta_list(lex_or_die(c.input));
    ASSERT_TRUE(items->has_value()) << c.input;
    // A keyword such as `crate` counts as a single name, while a leading `::` or a second segment
    // leaves no value.
    EXPECT_EQ(as<MetaPath>(items->tree, (*items)[0]).ident().has_value(),
              c.single)
        << c.input;
  }
}

TEST(MetaList, DeepValueEndsInTokensOrAnError) {
  // Prefix operators and closure heads are read without recursion.
  std::string deep = "a = ";
  // Each turn adds a closure head and a minus sign, so the value is one chain of 100000 prefixes
  // ending in `1`, and the comma after it must still start the second item `b`.
  for (int i = 0; i < 50000; ++i) deep += "|x| -";
  deep += "1, b";
  std::unique_ptr<ParsedMetaList> items = meta_list(lex_or_die(deep));
  ASSERT_TRUE(items->has_value());
  EXPECT_EQ(items->size(), 2u);

  // Deep generic arguments and types: a clean result either way.
  auto repeat = [](std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
  };
  // These shapes may parse or be refused, but the call has to return: running out of stack would
  // end the whole test program.
  const std::string shapes[] = {
      "a = f::<" + repeat("Vec<", 20000) + "u8" + repeat(">", 20000) + ">()",
      "a = x.m::<" + repeat("Vec<", 20000) + "u8" + repeat(">", 20000) + ">()",
      "a = x as " + repeat("&", 20000) + "u8",
      "a = " + repeat("<T as ", 20000) + "X" + repeat(">::f", 20000),
      "a = " + repeat("(", 20000) + repeat(")", 20000),
  };
  for (const std::string& shape : shapes) {
    std::unique_ptr<ParsedMetaList> result = meta_list(lex_or_die(shape));
    if (!result->has_value()) {
      EXPECT_EQ(result->error().message_count(), 1u);
    }
  }
}

}  // namespace
}  // namespace quarn
