/*
 * Checks how build_config turns a parsed argument list and a parsed function into a runtime
 * configuration or an error, and how to_lower folds names. Most of it is one table: each row is
 * lexed and parsed afresh, then either the configuration or the single message is compared.
 * Expected spans are written as token texts and looked up in the lexed input, so the rows hold no
 * positions. The crate path gets a test of its own, because its tokens come out of a string
 * literal.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "entry/attribute_args.h"
#include "entry_test_support.h"

namespace quarn::entry {
namespace {

// A token in the arguments, by text and occurrence; an empty text is the
// call site.
struct At {
  std::string_view text = "";
  // Counted from zero: {"4", 1} is the second `4` in the arguments.
  int nth = 0;
};

// An empty `error` marks a row that must succeed, and `start` and `end` are then ignored;
// otherwise the expected configuration is. The defaults describe an async function under the main
// attribute with multi-threading enabled. Rows use designated initializers, which must follow the
// order of declaration, so moving a field can break them.
struct ArgsCase {
  std::string_view args;
  bool for_test = false;
  bool multi_thread_enabled = true;
  std::string_view item = "async fn f() {}";
  // Success:
  RuntimeFlavor flavor = RuntimeFlavor::CurrentThread;
  // Compared in every successful row, so leaving it out means that the configuration must hold no
  // value either.
  Optional<uint64_t> worker_threads = {};
  Optional<bool> start_paused = {};
  // Says only whether a path is set; its tokens and spans are checked in
  // CratePathAtTheStringLiteral.
  bool crate_name = false;
  // Failure:
  std::string_view error = "";
  At start = {};
  At end = {};
};

constexpr std::string_view kUnknown =
    " is specified; expected one of: `flavor`, `worker_threads`, "
    "`start_paused`, `crate`";

// The key is given in lower case, as the message shows it even when the source does not: `Foo = 1`
// is reported as `foo`.
std::string unknown(std::string_view key) {
  return "Unknown attribute " + std::string(key) + std::string(kUnknown);
}

TEST(BuildConfig, MessagesAndSpans) {
  // These strings need names because a row keeps only a view of its error text; a temporary would
  // be gone before the loop reads it.
  const std::string unknown_single_thread = unknown("single_thread");
  const std::string unknown_crate = unknown("crate");
  const std::string unknown_foo = unknown("foo");
  const std::string unknown_core_threads = unknown("core_threads");
  // The Greek key in the table begins and ends with the same capital, yet its lower-case form ends
  // in different bytes, since a sigma that closes a word has its own shape.
  const std::string unknown_greek = unknown("\xCF\x83\xCE\xB5\xCE\xB9\xCF\x82");
  // Some rows pin down which error wins. `foo` on a function without `async` reports the missing
  // keyword, not the unknown name, and `foo, bar` reports only `foo`. Others pin down the span: an
  // unknown `Foo = 1` is marked from key to value, but a value that is no literal is marked alone,
  // so `worker_threads = -1` runs from `-` to `1`. With no flavor given, main takes the
  // multi-thread runtime and test the current-thread one, which is why `worker_threads = 2` fails
  // for a test.
  const ArgsCase cases[] = {
      {.args = "", .flavor = RuntimeFlavor::MultiThread},
      {.args = "", .for_test = true},
      {.args = "", .multi_thread_enabled = false,
       .error = "The default runtime flavor is `multi_thread`, but the "
                "`rt-multi-thread` feature is disabled."},
      {.args = "flavor = \"current_thread\", start_paused = true,",
       .start_paused = true},
      {.args = "Worker_Threads = 4", .flavor = RuntimeFlavor::MultiThread,
       .worker_threads = 4},
      {.args = "crate = \"quarn1\"", .flavor = RuntimeFlavor::MultiThread,
       .crate_name = true},
      {.args = "foo", .item = "fn f() {}",
       .error = "the `async` keyword is missing from the function "
                "declaration",
       .start = {"fn"}, .end = {"fn"}},
      {.args = "multi_thread",
       .error = "Set the runtime flavor with #[quarn::main(flavor = "
                "\"multi_thread\")].",
       .start = {"multi_thread"}, .end = {"multi_thread"}},
      {.args = "threaded_scheduler", .for_test = true,
       .error = "Set the runtime flavor with #[quarn::test(flavor = "
                "\"multi_thread\")].",
       .start = {"threaded_scheduler"}, .end = {"threaded_scheduler"}},
      {.args = "basic_scheduler", .for_test = true,
       .error = "Set the runtime flavor with #[quarn::test(flavor = "
                "\"current_thread\")].",
       .start = {"basic_scheduler"}, .end = {"basic_scheduler"}},
      {.args = "Single_Threaded",
       .error = "Set the runtime flavor with #[quarn::main(flavor = "
                "\"current_thread\")].",
       .start = {"Single_Threaded"}, .end = {"Single_Threaded"}},
      {.args = "single_thread", .error = unknown_single_thread,
       .start = {"single_thread"}, .end = {"single_thread"}},
      {.args = "FLAVOR",
       .error = "The `flavor` attribute requires an argument.",
       .start = {"FLAVOR"}, .end = {"FLAVOR"}},
      {.args = "worker_threads",
       .error = "The `worker_threads` attribute requires an argument.",
       .start = {"worker_threads"}, .end = {"worker_threads"}},
      {.args = "crate", .error = unknown_crate, .start = {"crate"},
       .end = {"crate"}},
      {.args = "core_threads", .error = unknown_core_threads,
       .start = {"core_threads"}, .end = {"core_threads"}},
      {.args = "Foo = 1", .error = unknown_foo, .start = {"Foo"},
       .end = {"1"}},
      {.args = "\xCE\xA3\xCE\x95\xCE\x99\xCE\xA3 = 1", .error = unknown_greek,
       .start = {"\xCE\xA3\xCE\x95\xCE\x99\xCE\xA3"}, .end = {"1"}},
      {.args = "foo = bar", .error = "Must be a literal", .start = {"bar"},
       .end = {"bar"}},
      {.args = "core_threads = 4",
       .error = "Attribute `core_threads` is renamed to `worker_threads`",
       .start = {"core_threads"}, .end = {"4"}},
      {.args = "flavor = current_thread", .error = "Must be a literal",
       .start = {"current_thread"}, .end = {"current_thread"}},
      {.args = "worker_threads = (4)", .error = "Must be a literal",
       .start = {"("}, .end = {"("}},
      {.args = "worker_threads = -1", .error = "Must be a literal",
       .start = {"-"}, .end = {"1"}},
      {.args = "worker_threads = 1 + 2", .error = "Must be a literal",
       .start = {"1"}, .end = {"2"}},
      {.args = "a::flavor = \"multi_thread\"",
       .error = "Must have specified ident", .start = {"a"},
       .end = {"\"multi_thread\""}},
      {.args = "::flavor", .error = "Must have specified ident",
       .start = {":"}, .end = {"flavor"}},
      {.args = "flavor(\"multi_thread\")",
       .error = "Unknown attribute inside the macro", .start = {"flavor"},
       .end = {"("}},
      {.args = "foo, bar", .error = unknown_foo, .start = {"foo"},
       .end = {"foo"}},
      {.args = "worker_threads = 4, worker_threads = 4",
       .error = "`worker_threads` set multiple times.", .start = {"4", 1},
       .end = {"4", 1}},
      {.args = "worker_threads = 0", .error = "`worker_threads` may not be 0.",
       .start = {"0"}, .end = {"0"}},
      {.args = "flavor = \"multi_thread\"", .multi_thread_enabled = false,
       .error = "The runtime flavor `multi_thread` requires the "
                "`rt-multi-thread` feature."},
      {.args = "worker_threads = 2", .for_test = true,
       .error = "The `worker_threads` option requires the `multi_thread` "
                "runtime flavor. Use `#[quarn::test(flavor = "
                "\"multi_thread\")]`",
       .start = {"2"}, .end = {"2"}},
      {.args = "start_paused = false",
       .error = "The `start_paused` option requires the `current_thread` "
                "runtime flavor. Use `#[quarn::main(flavor = "
                "\"current_thread\")]`",
       .start = {"false"}, .end = {"false"}},
  };
  for (const ArgsCase& c : cases) {
    SourceMap map;
    TokenStream args = lex_or_die(c.args, &map);
    TokenStream item = lex_or_die(c.item, &map);
    Result<ItemFn> function = ItemFn::parse(item);
    ASSERT_TRUE(function.has_value()) << c.item;
    std::unique_ptr<ParsedMetaList> items = meta_list(args);
    // Every row has to parse as a list, so that the errors compared below come from build_config
    // and not from the parser.
    ASSERT_TRUE(items->has_value()) << c.args;
    Result<ResolvedConfig> config = build_config(
        *function, items->list(), c.for_test, c.multi_thread_enabled);
    // On success the message is printed only if the assertion fails, which is also the only time
    // there is an error to read.
    if (c.error.empty()) {
      ASSERT_TRUE(config.has_value())
          << c.args << ": " << config.error().message(0).text;
      EXPECT_EQ(config->flavor, c.flavor) << c.args;
      EXPECT_EQ(config->worker_threads, c.worker_threads) << c.args;
      EXPECT_EQ(config->start_paused, c.start_paused) << c.args;
      EXPECT_EQ(!config->crate_name.empty(), c.crate_name) << c.args;
      continue;
    }
    ASSERT_FALSE(config.has_value()) << c.args;
    Message message = only_message(config.error());
    EXPECT_EQ(message.text, c.error) << c.args;
    // `fn` is looked up in the item, everything else in the arguments.
    const TokenStream& where = c.start.text == "fn" ? item : args;
    // The stream was chosen by the start alone, so a row can't start in the item and end in the
    // arguments. An empty text never reaches the lookup.
    auto span = [&](At at) {
      return at.text.empty() ? Span::call_site()
                             : span_of(where, at.text, at.nth);
    };
    EXPECT_EQ(message.start, span(c.start)) << c.args;
    EXPECT_EQ(message.end, span(c.end)) << c.args;
  }
}

TEST(BuildConfig, CratePathAtTheStringLiteral) {
  SourceMap map;
  TokenStream args = lex_or_die("crate = \"::my_root::quarn\"", &map);
  Result<ItemFn> function = ItemFn::parse(lex_or_die("async fn f() {}", &map));
  ASSERT_TRUE(function.has_value());
  // The parsed list is a temporary that lives to the end of this statement, long enough for the
  // call itself.
  Result<ResolvedConfig> config =
      build_config(*function, meta_list(args)->list(), false, true);
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(dump_tokens(config->crate_name), ":j : my_root :j : quarn");
  // Each token of the path, colons included, must point at the whole string literal, as the pieces
  // have no place of their own in the source.
  for (const TokenTree& tree : config->crate_name) {
    EXPECT_EQ(tree.span(), span_of(args, "\"::my_root::quarn\""));
  }
}

TEST(BuildConfig, LowerCasing) {
  struct Case {
    std::string_view in, out;
  };
  // Lower-casing has to go beyond ASCII and look at context: Σ becomes σ at the start of a word
  // but ς at its end. The length may change too: the two bytes of İ turn into three, an `i`
  // followed by a combining dot. Digits and underscores stay as they are.
  const Case cases[] = {
      {"Worker_THREADS", "worker_threads"},
      {"\xC3\x84pfel", "\xC3\xA4pfel"},                       // Äpfel
      {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80"},  // МИР
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ: Σ opens the word
      {"\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x82"},  // ΑΣ: final ς
      {"\xC4\xB0", "i\xCC\x87"},                  // İ
      {"snake_case_1", "snake_case_1"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quarn::entry
