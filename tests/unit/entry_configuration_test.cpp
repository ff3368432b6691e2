/*
 * Feeds option literals to a Configuration one setter at a time, then calls build and compares
 * either the resolved settings or the reported message and its position. The main test is a table:
 * a row lists its steps in order, the loop stops at the first setter that refuses, and build runs
 * when none did. Literals get made-up spans derived from the step index, so a failed row shows
 * which literal the error stands at. The shorter tests after it cover what the table can't: state
 * after a refused setter, spans of the crate tokens, and the macro name.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "entry/configuration.h"
#include "entry_test_support.h"
#include "lit_support.h"

namespace quarn::entry {
namespace {

// Steps are applied in the order listed, and that order matters: a step's index fixes its span,
// and a repeated option is refused at the later step.
struct Step {
  Option option;
  std::string_view literal;  // source text; `true` / `false` are booleans
};

// The literal of step i stands at Span{100 + i}.
Span step_span(size_t i) { return Span{static_cast<uint32_t>(100 + i)}; }

// The fixture is held in a local so that the literal it hands out is still alive while set reads
// it. The literal and the option get the same span, so the table can't tell which of the two an
// error was placed at.
Status apply(Configuration& config, const Step& step, Span span) {
  std::unique_ptr<LitFixture> fixture = lit_from_source(step.literal, span);
  return config.set(step.option, fixture->lit(), span);
}

// Negative, so it can't equal a step index. It has to be tested for before error_step is cast to
// size_t.
constexpr int kCallSite = -1;

// A row describes success when error is empty and failure otherwise, and the other group of
// expectations is then ignored. The defaults describe main with multi-threading enabled and no
// options, so a row names just what differs.
struct ConfigCase {
  std::string_view name;
  bool for_test = false;
  bool multi_thread_enabled = true;
  std::vector<Step> steps = {};
  // Success:
  RuntimeFlavor flavor = RuntimeFlavor::CurrentThread;
  // An empty Optional expects that the setting stays unset. That is distinct from a set value: the
  // paused row expects start_paused to hold false, not to be missing.
  Optional<uint64_t> worker_threads = {};
  Optional<bool> start_paused = {};
  std::string_view crate_name = "";
  // Failure: the message, the step whose literal it stands at (or
  // kCallSite), and whether a setter (not `build`) refused.
  std::string_view error = "";
  // Zero fits the common failing row, where the first or sole literal is at fault. Rows that fail
  // in build for want of a feature name kCallSite instead.
  int error_step = 0;
};

// Covers the setters and build together, because some mistakes show up in one literal while others
// depend on the combination of settings, such as worker_threads with the current_thread flavor.
TEST(Configuration, SettersAndBuild) {
  using S = Option;
  // The expected flavor defaults to CurrentThread, so successful rows that end up multi-threaded
  // must say so. In "every option" the literals are a raw string and a hexadecimal number:
  // r"multi_thread" must read like the plain string, and 0x10 must give 16. The last row sets
  // start_paused first, yet its error stands at step 1, which shows that build checks in a fixed
  // order rather than in the order of the steps.
  const ConfigCase cases[] = {
      {.name = "main defaults", .flavor = RuntimeFlavor::MultiThread},
      {.name = "test defaults", .for_test = true},
      {.name = "main_rt defaults", .multi_thread_enabled = false,
       .error = "The default runtime flavor is `multi_thread`, but the "
                "`rt-multi-thread` feature is disabled.",
       .error_step = kCallSite},
      {.name = "main_rt asks for multi_thread", .multi_thread_enabled = false,
       .steps = {{S::Flavor, "\"multi_thread\""}},
       .error = "The runtime flavor `multi_thread` requires the "
                "`rt-multi-thread` feature.",
       .error_step = kCallSite},
      {.name = "main_rt current_thread", .multi_thread_enabled = false,
       .steps = {{S::Flavor, "\"current_thread\""}}},
      {.name = "test_rt defaults", .for_test = true,
       .multi_thread_enabled = false},
      {.name = "main_rt start_paused without flavor",
       .multi_thread_enabled = false, .steps = {{S::StartPaused, "true"}},
       .error = "The default runtime flavor is `multi_thread`, but the "
                "`rt-multi-thread` feature is disabled.",
       .error_step = kCallSite},
      {.name = "every option",
       .steps = {{S::Flavor, "r\"multi_thread\""},
                 {S::WorkerThreads, "0x10"},
                 {S::Crate, "\"::my_root::quarn\""}},
       .flavor = RuntimeFlavor::MultiThread, .worker_threads = 16,
       .crate_name = ":j : my_root :j : quarn"},
      {.name = "paused current thread",
       .steps = {{S::Flavor, "\"current_thread\""},
                 {S::StartPaused, "false"}},
       .start_paused = false},
      {.name = "worker_threads zero", .steps = {{S::WorkerThreads, "0"}},
       .error = "`worker_threads` may not be 0."},
      {.name = "worker_threads beyond 64 bits",
       .steps = {{S::WorkerThreads, "18446744073709551616"}},
       .error = "Failed to parse value of `worker_threads` as integer: "
                "number too large to fit in target type"},
      {.name = "worker_threads string", .steps = {{S::WorkerThreads, "\"4\""}},
       .error = "Failed to parse value of `worker_threads` as integer."},
      {.name = "worker_threads float", .steps = {{S::WorkerThreads, "4.0"}},
       .error = "Failed to parse value of `worker_threads` as integer."},
      {.name = "second worker_threads, even invalid",
       .steps = {{S::WorkerThreads, "2"}, {S::WorkerThreads, "\"x\""}},
       .error = "`worker_threads` set multiple times.", .error_step = 1},
      {.name = "second flavor",
       .steps = {{S::Flavor, "\"multi_thread\""}, {S::Flavor, "1"}},
       .error = "`flavor` set multiple times.", .error_step = 1},
      {.name = "second start_paused",
       .steps = {{S::StartPaused, "true"}, {S::StartPaused, "true"}},
       .error = "`start_paused` set multiple times.", .error_step = 1},
      {.name = "second crate",
       .steps = {{S::Crate, "\"a\""}, {S::Crate, "\"b\""}},
       .error = "`crate` set multiple times.", .error_step = 1},
      {.name = "flavor case matters",
       .steps = {{S::Flavor, "\"Multi_Thread\""}},
       .error = "No such runtime flavor `Multi_Thread`. The runtime flavors "
                "are `current_thread` and `multi_thread`."},
      {.name = "single_thread hint", .steps = {{S::Flavor, "\"single_thread\""}},
       .error = "The single threaded runtime flavor is called "
                "`current_thread`."},
      {.name = "single_threaded is no flavor",
       .steps = {{S::Flavor, "\"single_threaded\""}},
       .error = "No such runtime flavor `single_threaded`. The runtime "
                "flavors are `current_thread` and `multi_thread`."},
      {.name = "basic_scheduler", .steps = {{S::Flavor, "\"basic_scheduler\""}},
       .error = "The `basic_scheduler` runtime flavor has been renamed to "
                "`current_thread`."},
      {.name = "threaded_scheduler",
       .steps = {{S::Flavor, "\"threaded_scheduler\""}},
       .error = "The `threaded_scheduler` runtime flavor has been renamed to "
                "`multi_thread`."},
      {.name = "flavor with escapes resolved",
       .steps = {{S::Flavor, "\"multi\\x5fthread\""}},
       .flavor = RuntimeFlavor::MultiThread},
      {.name = "flavor not a string", .steps = {{S::Flavor, "1"}},
       .error = "Failed to parse value of `flavor` as string."},
      {.name = "flavor unclassified literal kept as written",
       .steps = {{S::Flavor, "0b2"}},
       .error = "No such runtime flavor `0b2`. The runtime flavors are "
                "`current_thread` and `multi_thread`."},
      {.name = "start_paused not a bool", .steps = {{S::StartPaused, "1"}},
       .error = "Failed to parse value of `start_paused` as bool."},
      {.name = "start_paused string",
       .steps = {{S::StartPaused, "\"true\""}},
       .error = "Failed to parse value of `start_paused` as bool."},
      {.name = "crate not a path", .steps = {{S::Crate, "\"1abc\""}},
       .error = "Failed to parse value of `crate` as path: \"1abc\""},
      {.name = "crate with a suffix", .steps = {{S::Crate, "\"quarn1\"x"}},
       .error = "Failed to parse value of `crate` as path: \"quarn1\""},
      // The value is lexed with the compiler's identifier rules; a symbol
      // it would refuse as an identifier never reaches it.
      {.name = "crate naming a symbol", .steps = {{S::Crate, "\"\u2100\""}},
       .error = "Failed to parse value of `crate` as path: \"\u2100\""},
      {.name = "crate not a string", .steps = {{S::Crate, "5"}},
       .error = "Failed to parse value of `crate` as path."},
      {.name = "worker_threads on current thread", .for_test = true,
       .steps = {{S::WorkerThreads, "2"}},
       .error = "The `worker_threads` option requires the `multi_thread` "
                "runtime flavor. Use `#[quarn::test(flavor = "
                "\"multi_thread\")]`"},
      {.name = "start_paused on multi thread",
       .steps = {{S::StartPaused, "false"}},
       .error = "The `start_paused` option requires the `current_thread` "
                "runtime flavor. Use `#[quarn::main(flavor = "
                "\"current_thread\")]`"},
      {.name = "worker_threads checked before start_paused",
       .steps = {{S::StartPaused, "true"}, {S::WorkerThreads, "2"},
                 {S::Flavor, "\"current_thread\""}},
       .error = "The `worker_threads` option requires the `multi_thread` "
                "runtime flavor. Use `#[quarn::main(flavor = "
                "\"multi_thread\")]`",
       .error_step = 1},
  };
  // The configuration is built afresh for a row, so options set by one row can't count as
  // duplicates in the next.
  for (const ConfigCase& c : cases) {
    Configuration config(c.for_test, c.multi_thread_enabled);
    // Has to start out as success: the loop below tests it before the first step, and a row
    // without steps goes straight on to build.
    Status status;
    // Stops at the first refusal and keeps its status. With steps "2" and "\"x\"" for
    // worker_threads, i = 0 succeeds and i = 1 fails with the duplicate message at Span{101}; the
    // bad type of the second literal isn't reported.
    for (size_t i = 0; i < c.steps.size() && status; ++i) {
      status = apply(config, c.steps[i], step_span(i));
    }
    // A setter's error is wrapped in the same Result type that build returns, so the checks below
    // handle both kinds of failure alike. After a refused setter, build isn't called.
    Result<ResolvedConfig> built =
        status ? config.build() : Result<ResolvedConfig>(status.error());
    if (c.error.empty()) {
      // An ASSERT leaves the whole test, so rows after a failing one don't run. It is needed here
      // because the lines below read through built.
      ASSERT_TRUE(built.has_value())
          << c.name << ": " << built.error().message(0).text;
      EXPECT_EQ(built->flavor, c.flavor) << c.name;
      EXPECT_EQ(built->worker_threads, c.worker_threads) << c.name;
      EXPECT_EQ(built->start_paused, c.start_paused) << c.name;
      // Compares presence first, so a crate path that is missing or unexpected is reported even
      // though the token comparison below is skipped for an empty stream.
      EXPECT_EQ(!built->crate_name.empty(), !c.crate_name.empty())
          << c.name;
      if (!built->crate_name.empty()) {
        EXPECT_EQ(dump_tokens(built->crate_name), c.crate_name) << c.name;
      }
      // A successful row has no error to read, so it must not fall through to the failure checks.
      continue;
    }
    ASSERT_FALSE(built.has_value()) << c.name;
    Message message = only_message(built.error());
    EXPECT_EQ(message.text, c.error) << c.name;
    // Turns the row's step number into a span: error_step 1 becomes Span{101}, while kCallSite
    // becomes the call site. The comparison comes first so that -1 isn't cast to an unsigned
    // index.
    Span at = c.error_step == kCallSite
                  ? Span::call_site()
                  : step_span(static_cast<size_t>(c.error_step));
    // Start and end are both compared with one span, because these errors point at a single
    // literal or at the call site, not at a range.
    EXPECT_EQ(message.start, at) << c.name;
    EXPECT_EQ(message.end, at) << c.name;
  }
}

// A refused call must neither overwrite an earlier value nor mark its option as set. Both are
// checked, with a duplicate and with an invalid first value.
TEST(Configuration, FailedSetterLeavesTheRecordUnchanged) {
  Configuration config(false, true);
  // The fixture is a temporary that lives until the end of the full expression, which is long
  // enough for set to read the literal from it.
  ASSERT_TRUE(config.set(Option::WorkerThreads,
                         lit_from_source("3", Span{1})->lit(), Span{1}));
  EXPECT_FALSE(config.set(Option::WorkerThreads,
                          lit_from_source("4", Span{2})->lit(), Span{2}));
  // A well-formed string that names no flavor. If the setter recorded the option before checking
  // the name, the valid flavor below would be refused as a duplicate.
  EXPECT_FALSE(config.set(
      Option::Flavor, lit_from_source("\"nope\"", Span{3})->lit(), Span{3}));
  // The flavor stays unset: a later valid one is accepted, and the first
  // count survived the second call.
  ASSERT_TRUE(config.set(Option::Flavor,
                         lit_from_source("\"multi_thread\"", Span{4})->lit(),
                         Span{4}));
  Result<ResolvedConfig> built = config.build();
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->worker_threads, 3u);
}

// The crate path is lexed out of the string's contents, so its tokens have no position of their
// own in the source and take the literal's span.
TEST(Configuration, CratePathTokensStandAtTheLiteral) {
  Configuration config(false, true);
  ASSERT_TRUE(config.set(
      Option::Crate, lit_from_source("\"quarn1\"", Span{7})->lit(), Span{7}));
  Result<ResolvedConfig> built = config.build();
  ASSERT_TRUE(built.has_value());
  // "quarn1" is a single identifier, so one token is expected. The size is asserted before index 0
  // is read.
  ASSERT_EQ(built->crate_name.size(), 1u);
  EXPECT_EQ(built->crate_name[0].span(), Span{7});
}

// The name follows the first flag alone; the feature flag varies here to show that it has no
// influence.
TEST(Configuration, MacroName) {
  EXPECT_EQ(Configuration(false, true).macro_name(), "quarn::main");
  EXPECT_EQ(Configuration(false, false).macro_name(), "quarn::main");
  EXPECT_EQ(Configuration(true, true).macro_name(), "quarn::test");
  EXPECT_EQ(Configuration(true, false).macro_name(), "quarn::test");
}

}  // namespace
}  // namespace quarn::entry
