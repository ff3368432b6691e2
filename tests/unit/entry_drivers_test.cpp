/*
 * Runs the main and test drivers on lexed attribute arguments and items and compares the returned
 * tokens, spans included, with an expected stream. That stream is either the untouched item or
 * what parse_knobs gives for the parsed function, so the tests here check which configuration was
 * chosen and which error was attached, not the shape of the expansion. When an error is expected,
 * the output is split at the expected length and the rest is read as a compile_error invocation. A
 * second test hands the drivers extremely deep nesting, where what matters is that they return at
 * all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "entry/drivers.h"
#include "entry/expansion.h"
#include "entry/function_item.h"
#include "entry_test_support.h"
#include "syntax/builder.h"

namespace quarn::entry {
namespace {

// The Rt variants call the same two functions as the others but with multi-threading disabled.
enum class Driver { Main, MainRt, Test, TestRt };

// Takes the streams by value and moves them on, so the caller keeps its own copies for building
// the expected output and looking up spans.
TokenStream run(Driver driver, TokenStream args, TokenStream item) {
  switch (driver) {
    case Driver::Main: return main(std::move(args), std::move(item), true);
    case Driver::MainRt: return main(std::move(args), std::move(item), false);
    case Driver::Test: return test(std::move(args), std::move(item), true);
    case Driver::TestRt: return test(std::move(args), std::move(item), false);
  }
  // Reached by no named enumerator; it gives the function a result on the path after the switch.
  return {};
}

// Gives the for_test argument of parse_knobs, so that the expected expansion is made for the same
// kind of macro as the driver under test.
bool is_test(Driver driver) {
  return driver == Driver::Test || driver == Driver::TestRt;
}

enum class Output {
  Item,      // the item as received, then the error
  Fallback,  // the expansion with FALLBACK_CONFIG, then the error
  Resolved,  // the expansion with the resolved configuration alone
};

// A token by text and occurrence in the item or the arguments.
struct At {
  // Empty text stands for the call site, which is where errors about a missing feature are placed.
  std::string_view text = "";
  // Counts from zero: {"#", 1} is the second `#` of the stream.
  int nth = 0;
  bool in_args = false;
};

// Start and end are read for rows with an error, config for Resolved rows. A Resolved row that
// leaves config out expects the same settings as the fallback, which is what a test without
// arguments resolves to.
struct DriverCase {
  std::string_view name;
  Driver driver;
  std::string_view args;
  std::string_view item;
  Output output;
  std::string_view error = "";
  At start = {};
  At end = {};
  // Resolved: the configuration the expansion must match.
  ResolvedConfig config = FALLBACK_CONFIG;
};

TEST(Drivers, OutputsAtAGlance) {
  // What main resolves to without arguments when multi-threading is enabled. It differs from the
  // default of the config field, so such rows must name it.
  const ResolvedConfig multi{RuntimeFlavor::MultiThread, {}, {}, {}};
  // Several rows contain two mistakes to pin down which is reported. "= = =" with a struct gives
  // the item's error, so the item is parsed before the arguments. An unknown flavor next to main's
  // parameter gives the parameter error, and `foo` with a function that isn't async gives the
  // missing keyword, so checks on the function also precede the arguments. In "valid settings
  // dropped with an error" the good crate and thread count must not leak into the fallback
  // expansion.
  const DriverCase cases[] = {
      {.name = "not a function, arguments unread", .driver = Driver::Main,
       .args = "= = =", .item = "struct S;", .output = Output::Item,
       .error = "expected `fn`", .start = {"struct"}, .end = {"struct"}},
      {.name = "test on a non-function", .driver = Driver::Test,
       .args = "", .item = "fn f() {} junk", .output = Output::Item,
       .error = "unexpected token", .start = {"junk"}, .end = {"junk"}},
      {.name = "main with parameters", .driver = Driver::Main,
       .args = "flavor = \"single_thread\"",
       .item = "async fn main(x: u8) {}", .output = Output::Fallback,
       .error = "the main function cannot accept arguments",
       .start = {"main"}, .end = {"main"}},
      {.name = "main_rt with parameters", .driver = Driver::MainRt,
       .args = "", .item = "async fn main(&self) {}",
       .output = Output::Fallback,
       .error = "the main function cannot accept arguments",
       .start = {"main"}, .end = {"main"}},
      {.name = "another name may take parameters", .driver = Driver::Main,
       .args = "", .item = "async fn start(x: u8) {}",
       .output = Output::Resolved, .config = multi},
      {.name = "a test named main may take parameters", .driver = Driver::Test,
       .args = "", .item = "async fn main(x: u8) {}",
       .output = Output::Resolved},
      {.name = "plain main", .driver = Driver::Main, .args = "",
       .item = "async fn main() {}", .output = Output::Resolved,
       .config = multi},
      {.name = "trailing comma", .driver = Driver::Main,
       .args = "worker_threads = 2,", .item = "async fn main() {}",
       .output = Output::Resolved,
       .config = {RuntimeFlavor::MultiThread, 2, {}, {}}},
      {.name = "second test attribute", .driver = Driver::Test, .args = "",
       .item = "#[test] async fn t() {}", .output = Output::Fallback,
       .error = "second test attribute is supplied", .start = {"#"},
       .end = {"["}},
      {.name = "test with arguments", .driver = Driver::TestRt,
       .args = "flavor = 1",
       .item = "#[test(x)] async fn t() {}", .output = Output::Fallback,
       .error = "second test attribute is supplied", .start = {"#"},
       .end = {"["}},
      {.name = "inner test attribute", .driver = Driver::Test, .args = "",
       .item = "async fn t() { #![test] }", .output = Output::Fallback,
       .error = "second test attribute is supplied", .start = {"#"},
       .end = {"["}},
      {.name = "outer test attribute reported first", .driver = Driver::Test,
       .args = "", .item = "#[doc = \"x\"] #[test = 1] async fn t() { #![test] }",
       .output = Output::Fallback,
       .error = "second test attribute is supplied", .start = {"#", 1},
       .end = {"[", 1}},
      {.name = "paths that are not `test`", .driver = Driver::Test,
       .args = "",
       .item = "#[core::prelude::v1::test] #[::core::prelude::v1::test] "
               "#[cfg(test)] async fn t() {}",
       .output = Output::Resolved},
      {.name = "arguments no meta list", .driver = Driver::Main,
       .args = "worker_threads = 2 3", .item = "async fn main() {}",
       .output = Output::Fallback, .error = "expected `,`",
       .start = {"3", 0, true}, .end = {"3", 0, true}},
      {.name = "valid settings dropped with an error", .driver = Driver::Main,
       .args = "crate = \"quarn1\", worker_threads = 4, flavor = \"nope\"",
       .item = "async fn main() {}", .output = Output::Fallback,
       .error = "No such runtime flavor `nope`. The runtime flavors are "
                "`current_thread` and `multi_thread`.",
       .start = {"\"nope\"", 0, true}, .end = {"\"nope\"", 0, true}},
      {.name = "main_rt default flavor", .driver = Driver::MainRt,
       .args = "", .item = "async fn main() {}", .output = Output::Fallback,
       .error = "The default runtime flavor is `multi_thread`, but the "
                "`rt-multi-thread` feature is disabled."},
      {.name = "test_rt asks for multi_thread", .driver = Driver::TestRt,
       .args = "flavor = \"multi_thread\"", .item = "async fn t() {}",
       .output = Output::Fallback,
       .error = "The runtime flavor `multi_thread` requires the "
                "`rt-multi-thread` feature."},
      {.name = "test_rt defaults", .driver = Driver::TestRt, .args = "",
       .item = "async fn t() {}", .output = Output::Resolved},
      {.name = "not async", .driver = Driver::Main, .args = "foo",
       .item = "fn main() {}", .output = Output::Fallback,
       .error = "the `async` keyword is missing from the function "
                "declaration",
       .start = {"fn"}, .end = {"fn"}},
  };
  for (const DriverCase& c : cases) {
    // Arguments and item are lexed into one map, since an error may point into either and its span
    // is looked up in the stream the row names.
    SourceMap map;
    TokenStream args = lex_or_die(c.args, &map);
    TokenStream item = lex_or_die(c.item, &map);
    TokenStream out = run(c.driver, args, item);

    TokenStream expected;
    if (c.output == Output::Item) {
      expected = item;
    } else {
      // Parses the item again, independently of the driver. Rows marked Fallback or Resolved must
      // therefore hold an item that parses, even if the driver then objects to it.
      Result<ItemFn> function = ItemFn::parse(item);
      ASSERT_TRUE(function.has_value()) << c.name;
      expected = parse_knobs(*function, is_test(c.driver),
                             c.output == Output::Resolved ? c.config
                                                          : FALLBACK_CONFIG);
    }
    // Comparing the complete dump also proves that no error was appended, since extra tokens would
    // make it longer.
    if (c.output == Output::Resolved) {
      EXPECT_EQ(dump_tokens(out, true), dump_tokens(expected, true))
          << c.name;
      continue;
    }
    // The error adds exactly eight trees after the expected output. The size is asserted first
    // because the split and the fixed indexes 5 and 7 below depend on it.
    ASSERT_EQ(out.size(), expected.size() + 8) << c.name;
    TokenStream head, tail;
    // The first expected.size() trees go to head and the remaining eight to tail, so tail[0] is
    // the first token of the error.
    for (size_t i = 0; i < out.size(); ++i) {
      (i < expected.size() ? head : tail).push(out[i]);
    }
    EXPECT_EQ(dump_tokens(head, true), dump_tokens(expected, true)) << c.name;
    // Resolves a position against the stream it was written for. The same text may occur in both,
    // so in_args decides which one is searched.
    auto span = [&](At at) {
      if (at.text.empty()) return Span::call_site();
      return span_of(at.in_args ? args : item, at.text, at.nth);
    };
    EXPECT_TRUE(tail[5].is_keyword("compile_error")) << c.name;
    const TokenTree& group = tail[7];
    ASSERT_TRUE(group.is_group(Delimiter::Brace)) << c.name;
    // The message is compared in its escaped literal form, because the token's text is source
    // text: quotes inside a message appear with backslashes.
    EXPECT_EQ(group.group().stream()[0].text(),
              escape_string_literal(c.error)) << c.name;
    // The two ends of an error are carried by different tokens: the first tree of the invocation
    // has the start span and the closing brace group the end span. For `#[test]` these are `#` and
    // the bracket group.
    EXPECT_EQ(tail[0].span(), span(c.start)) << c.name;
    EXPECT_EQ(group.span(), span(c.end)) << c.name;
  }
}

// Nests `depth` groups around `core`, without recursion.
TokenStream nested(Delimiter delimiter, size_t depth, TokenStream core) {
  // Builds from the inside out: depth 2 with parentheses around `u8` gives ((u8)), and depth 0
  // returns the core unchanged. Moving the stream into its new group avoids copying what has been
  // nested so far.
  for (size_t i = 0; i < depth; ++i) {
    TokenStream outer;
    outer.push(TokenTree::group(delimiter, std::move(core), Span{1}));
    core = std::move(outer);
  }
  return core;
}

// These calls check that the drivers come back with some tokens; the content isn't compared.
TEST(Drivers, DeepInputEndsInTokens) {
  // A walk that called itself once per level would need a hundred thousand stack frames, so this
  // depth tells such a walk from one that loops or stops at a limit.
  constexpr size_t kDepth = 100000;
  // A body nested deep is carried over whole; a deep parameter type and
  // deep arguments end in a clean error beside the fallback expansion.
  TokenStream deep_body = lex_or_die("async fn main()");
  deep_body.append(nested(Delimiter::Brace, kDepth, lex_or_die("x")));
  TokenStream out = main({}, deep_body, true);
  EXPECT_FALSE(out.empty());

  // Forms `x: (((...u8...)))`, which becomes the contents of the parameter list below, so the
  // depth sits in a type that the function parser has to read.
  TokenStream parameter = lex_or_die("x:");
  parameter.append(nested(Delimiter::Parenthesis, kDepth, lex_or_die("u8")));
  TokenStream deep_type = lex_or_die("async fn f");
  deep_type.push(TokenTree::group(Delimiter::Parenthesis, parameter, Span{2}));
  deep_type.append(lex_or_die("{}"));
  EXPECT_FALSE(test({}, deep_type, true).empty());

  TokenStream deep_args = lex_or_die("flavor = ");
  // Groups without visible delimiters can wrap a literal as if they weren't there, so a reader may
  // want to look through them; here it would have to do so at every level.
  deep_args.append(nested(Delimiter::None, kDepth, lex_or_die("\"x\"")));
  EXPECT_FALSE(main(deep_args, lex_or_die("async fn main() {}"), true).empty());
  TokenStream deep_value = lex_or_die("flavor = ");
  // The same depth with real parentheses and an empty core, so no literal is to be found at the
  // bottom.
  deep_value.append(nested(Delimiter::Parenthesis, kDepth, {}));
  EXPECT_FALSE(main(deep_value, lex_or_die("async fn main() {}"), true).empty());
}

}  // namespace
}  // namespace quarn::entry
