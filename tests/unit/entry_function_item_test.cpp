/*
 * Parses functions with ItemFn and checks what the expansion relies on: the bounds of the last
 * statement, the attributes lifted out of the body, the printed parts, and the errors for items
 * that aren't a function with a body. The body is treated as a flat row of trees, so statements
 * are told apart by top-level semicolons and not by real parsing. Printing takes two calls, first
 * everything but the body and then the body, both appending to one stream. Expected spans are
 * looked up in the source item by token text and occurrence.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entry/function_item.h"
#include "entry_test_support.h"

namespace quarn::entry {
namespace {

// A tree by its text and occurrence, as span_of finds it; no text for none.
struct TreeAt {
  std::string_view text;
  int nth = 0;
};

// The last statement starts after the last semicolon that still has a tree behind it. A semicolon
// at the very end belongs to the statement: `a; b;` gives `b` to the second `;`, not an empty
// statement.
TEST(ItemFnBody, LastStatementFollowsTheLastTopLevelSemicolon) {
  struct LastStatementCase {
    std::string_view item;
    TreeAt first, last;
  };
  // Occurrences count nested tokens although the search for the statement doesn't: in `let a = [1;
  // 3]; (a, b);` the semicolon in the brackets is number 0, so the final one is number 2. In `if c
  // { x; y; } z` no semicolon is at top level, so the statement starts at `if`. Inner attributes
  // are skipped at the start of the body, but one after `x;` is an ordinary part of what follows,
  // and its `#` is the first tree.
  const LastStatementCase cases[] = {
      {"async fn f() {}", {}, {}},
      {"async fn f() { a; b }", {"b"}, {"b"}},
      {"async fn f() { a; }", {"a"}, {";"}},
      {"async fn f() { ; }", {";"}, {";"}},
      {"async fn f() { ;; }", {";", 1}, {";", 1}},
      {"async fn f() { a; b; }", {"b"}, {";", 1}},
      {"async fn f() { if c { x; y; } z }", {"if"}, {"z"}},
      {"async fn f() { fn g() {} let v = 1; v }", {"v", 1}, {"v", 1}},
      {"async fn f() { let a = [1; 3]; (a, b); }", {"("}, {";", 2}},
      {"async fn f() { x; #![allow(warnings)] y }", {"#"}, {"y"}},
      {"async fn f() { #![a] }", {}, {}},
      {"async fn f() { #![a] #![b] x; y }", {"y"}, {"y"}},
      {"async fn f() { #![a] x; }", {"x"}, {";"}},
  };
  for (const LastStatementCase& c : cases) {
    const TokenStream item = lex_or_die(c.item);
    Result<ItemFn> function = ItemFn::parse(item);
    ASSERT_TRUE(function.has_value()) << c.item;
    Optional<StatementBounds> last = function->last_statement();
    // Rows without a first token expect no statement at all, as for an empty body or one that
    // holds just inner attributes.
    ASSERT_EQ(last.has_value(), !c.first.text.empty()) << c.item;
    if (!last) continue;
    EXPECT_EQ(last->first, span_of(item, c.first.text, c.first.nth)) << c.item;
    EXPECT_EQ(last->last, span_of(item, c.last.text, c.last.nth)) << c.item;
  }
}

// The body is `a`, an invisible group holding `;`, and `b`. If that semicolon counted, the
// statement would start at `b`; it must start at `a`.
TEST(ItemFnBody, InvisibleGroupIsOneTreeAndNoSemicolon) {
  TokenStream semicolon;
  semicolon.push(TokenTree::punct(';', Spacing::Alone, Span{1}));
  TokenStream body = lex_or_die("a");
  // Built by hand, since an invisible group has no spelling in source text that could be lexed.
  body.push(TokenTree::group(Delimiter::None, semicolon, Span{2}));
  body.append(lex_or_die("b"));
  TokenStream item = lex_or_die("async fn f()");
  item.push(TokenTree::group(Delimiter::Brace, body, Span{3}));
  Result<ItemFn> function = ItemFn::parse(item);
  ASSERT_TRUE(function.has_value());
  ASSERT_TRUE(function->last_statement().has_value());
  EXPECT_EQ(function->last_statement()->first, body[0].span());
  EXPECT_EQ(function->last_statement()->last, body[2].span());
}

// Counts the groups whose contents anything asked for.
class CountingSource : public GroupSource {
 public:
  // Supplies a semicolon rather than nothing, so the contents would look like a statement end to
  // code that did open the group.
  bool fetch(uint32_t, TokenStream& out) const override {
    ++fetches;
    out.push(TokenTree::punct(';', Spacing::Alone, Span{1}));
    return true;
  }
  // Mutable because fetch is const but has to count its calls.
  mutable int fetches = 0;
};

TEST(ItemFnBody, NestedGroupsAreNeverOpened) {
  // Declared before the streams, so it outlives the groups that hold a pointer to it.
  CountingSource source;
  TokenStream body;
  for (Delimiter delimiter : {Delimiter::Brace, Delimiter::Parenthesis,
                              Delimiter::Bracket, Delimiter::None}) {
    // The groups' contents come from the source when asked for. The four kinds of delimiter are
    // covered, and each group is followed by a semicolon, so the last statement is the invisible
    // group at Span{4} with its `;` at Span{5}.
    body.push(TokenTree::group(make_group(delimiter, TokenStream(), Span{4},
                                          Span{4}, Span{4}, 7, &source)));
    body.push(TokenTree::punct(';', Spacing::Alone, Span{5}));
  }
  TokenStream item = lex_or_die("async fn f()");
  item.push(TokenTree::group(Delimiter::Brace, body, Span{6}));
  Result<ItemFn> function = ItemFn::parse(item);
  ASSERT_TRUE(function.has_value());
  ASSERT_TRUE(function->last_statement().has_value());
  EXPECT_EQ(function->last_statement()->first, Span{4});
  EXPECT_EQ(function->last_statement()->last, Span{5});
  TokenStream printed;
  // Printing is included in the count: the body must be passed on without reading what its nested
  // groups contain.
  function->print_body(printed);
  EXPECT_EQ(source.fetches, 0);
}

// An inner attribute isn't valid in front of a function, so on its way out of the body it loses
// its `!`. Doc comments take part as well, since they arrive as `doc` attributes.
TEST(ItemFnAttributes, InnerAttributesAreLiftedInOuterForm) {
  SourceMap map;
  TokenStream item = lex_or_die(
      "#[a] /// doc\n pub async fn f() { #![allow(warnings)] //! inner\n x }",
      &map);
  Result<ItemFn> function = ItemFn::parse(item);
  ASSERT_TRUE(function.has_value());
  ASSERT_EQ(function->outer_attributes().count(), 2u);
  ASSERT_EQ(function->inner_attributes().count(), 2u);
  ASSERT_TRUE(function->last_statement().has_value());
  EXPECT_EQ(function->last_statement()->first, span_of(item, "x"));
  EXPECT_EQ(function->last_statement()->last, span_of(item, "x"));
  // Outer then inner, each in source order, each of its own style.
  std::vector<Span> pounds;
  for (NodeId id : function->outer_attributes()) {
    Attribute attribute = as<Attribute>(function->tree(), id);
    EXPECT_EQ(attribute.style(), AttrStyle::Outer);
    pounds.push_back(attribute.pound().span());
  }
  // Inner attributes live in a syntax tree of their own. An id must be looked up in the tree its
  // list belongs to; in the other tree it would name an unrelated node or none.
  for (NodeId id : function->inner_attributes()) {
    Attribute attribute = as<Attribute>(function->inner_attribute_tree(), id);
    EXPECT_EQ(attribute.style(), AttrStyle::Inner);
    pounds.push_back(attribute.pound().span());
  }
  EXPECT_EQ(pounds, (std::vector<Span>{span_of(item, "#", 0),
                                        span_of(item, "#", 1),
                                        span_of(item, "#", 2),
                                        span_of(item, "#", 3)}));

  TokenStream out;
  // The order of the two calls is the order in the output: attributes and signature have to come
  // before the body.
  function->print_without_body(out);
  function->print_body(out);
  // The lifted `#` stands alone, as it would in an outer attribute.
  EXPECT_EQ(dump_tokens(out),
            "# [ a ] # [ doc = \" doc\" ] # [ allow ( warnings ) ] "
            "# [ doc = \" inner\" ] pub fn f ( ) { x }");
  // Every tree keeps its span: the lifted attribute's `#` and brackets are
  // those of the source.
  EXPECT_EQ(out[4].span(), span_of(item, "#", 2));
  // Attributes take two trees apiece, `#` and a bracket group, so indexes 4 and 5 are the third
  // attribute, the first one lifted out of the body.
  EXPECT_TRUE(out[5].is_group(Delimiter::Bracket));
  EXPECT_EQ(out[5].span(), span_of(item, "[", 2));
  // With the attributes lifted out, the statements get a new group at the
  // body's whole span; a body holding only statements is passed on as the
  // very group it came as.
  ASSERT_TRUE(out.back().is_group(Delimiter::Brace));
  const Group& rebuilt = out.back().group();
  // For a brace group, span_of gives the span of the whole group. The rebuilt group has it on both
  // delimiters, where the original had a separate span for each.
  EXPECT_EQ(rebuilt.span_open(), span_of(item, "{"));
  EXPECT_EQ(rebuilt.span_close(), span_of(item, "{"));
  TokenStream plain = lex_or_die("async fn g() { x }");
  Result<ItemFn> plain_function = ItemFn::parse(plain);
  ASSERT_TRUE(plain_function.has_value());
  TokenStream plain_setup;
  plain_function->print_body(plain_setup);
  // Compares addresses, not contents: an equal copy would fail. Passing on the same group keeps
  // its separate brace spans, which the expansion test expects to find.
  EXPECT_EQ(&plain_setup[0].group(), &plain.back().group());
}

TEST(ItemFnAttributes, PrintWithoutBodyOrder) {
  Result<ItemFn> function =
      ItemFn::parse(lex_or_die("#[a] pub async fn f() { #![b] x }"));
  ASSERT_TRUE(function.has_value());
  // Starts with a token already present, to show that printing appends to the stream and doesn't
  // replace it.
  TokenStream out = lex_or_die("#[p]");
  function->print_without_body(out);
  EXPECT_EQ(dump_tokens(out), "# [ p ] # [ a ] # [ b ] pub fn f ( )");
  // Without `async`, attributes or visibility there is nothing to drop or move, so the signature
  // comes out as written.
  Result<ItemFn> plain = ItemFn::parse(lex_or_die("fn f() { x }"));
  ASSERT_TRUE(plain.has_value());
  TokenStream plain_out;
  plain->print_without_body(plain_out);
  EXPECT_EQ(dump_tokens(plain_out), "fn f ( )");
}

// Parsing must fail with one message at the first tree that doesn't fit, or at the call site when
// the input ends too early and there is no tree to point at.
TEST(ItemFnRead, ErrorsAndWhereTheyStand) {
  struct ErrorCase {
    std::string_view item;
    std::string_view message;
    std::string_view at;  // token text, "" for the call site
    // Set for rows whose offending tree is a group, because its span then has to be narrowed
    // before comparing.
    bool open_delimiter = false;
  };
  const ErrorCase cases[] = {
      {.item = "struct S;", .message = "expected `fn`", .at = "struct"},
      {.item = "async fn f();", .message = "expected curly braces",
       .at = ";"},
      {.item = "async fn f() -> u8 [x]",
       .message = "expected curly braces", .at = "[",
       .open_delimiter = true},
      {.item = "async fn f()",
       .message = "unexpected end of input, expected curly braces",
       .at = ""},
      {.item = "async fn f() {} x", .message = "unexpected token",
       .at = "x"},
      {.item = "async fn f() {} {}", .message = "unexpected token",
       .at = "{", .open_delimiter = true},
  };
  for (const ErrorCase& c : cases) {
    SourceMap map;
    TokenStream item = lex_or_die(c.item, &map);
    Result<ItemFn> function = ItemFn::parse(item);
    ASSERT_FALSE(function.has_value()) << c.item;
    Message message = only_message(function.error());
    EXPECT_EQ(message.text, c.message) << c.item;
    Span at = Span::call_site();
    if (!c.at.empty()) {
      // The one row that points at `{` has a body before the offending group, so the second
      // occurrence is wanted; the other rows want the first.
      at = span_of(item, c.at, c.at == "{" ? 1 : 0);
      // A group is pointed at by its opening delimiter.
      if (c.open_delimiter) {
        // The lookup gives the group's whole span, so the tree with that span is searched for at
        // top level and its opening delimiter's span is used. For `-> u8 [x]` the error must stand
        // at `[`, not at `[x]`.
        for (const TokenTree& tree : item) {
          if (tree.is_group() && tree.span() == at) {
            at = tree.group().span_open();
          }
        }
      }
    }
    EXPECT_EQ(message.start, at) << c.item;
    EXPECT_EQ(message.end, at) << c.item;
  }
}

}  // namespace
}  // namespace quarn::entry
