// The compiler may expand several invocations at once. All eight macros,
// called from many threads on the same input records and the same host,
// answer exactly as one thread alone does (and ThreadSanitizer, in the
// `tsan` preset, sees no race doing it).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../boundary/fake_bridge.h"
#include "macros/abi.h"
#include "macros/macros.h"
#include "syntax/lexer.h"
#include "test_support.h"

namespace quarn {
namespace {

using quarn::testing::Answer;
using quarn::testing::FakeBridge;
using quarn::testing::take_answer;

struct Invocation {
  uint32_t macro;
  const char* arguments;
  const char* item;
};

// Each macro on the roads that matter: success, the fallback with an error,
// an abandon, a rewrite.
constexpr Invocation kInvocations[] = {
    {0, "flavor = \"multi_thread\", worker_threads = 4",
     "#[inline] pub async fn main() { let (a, b) = (1, [2; 3]); a }"},
    {0, "flavor = \"nope\"", "async fn main() {}"},
    {1, "", "async fn main() -> Result<(), ()> { Ok(()) }"},
    {1, "flavor = \"multi_thread\"", "async fn main() {}"},
    {2, "start_paused = true, crate = \"::quarn\"",
     "async fn t() { assert_eq!(1, 1); }"},
    {2, "", "#[test] async fn t() {}"},
    {3, "flavor = \"current_thread\"", "async fn t(x: u8) {}"},
    {3, "", "struct NotAFunction;"},
    {4, "x", "fn f() {}"},
    {5, "", "async fn t() {}"},
    {6, "(a, b, c, d, e, f, g, h, i)", ""},
    {6, "x", ""},
    {7, "Some((ref a, [mut b, ..], &mut C { ref d, .. }))", ""},
    {7, "A(ref x) | B(ref x)", ""},
};

struct Sent {
  abi::FlatStream arguments;
  abi::FlatStream item;
};

Answer expand_once(const Invocation& invocation, const Sent& sent,
                   const QuarnHost& host) {
  const QuarnStreamView arguments = sent.arguments.view();
  const QuarnStreamView item = sent.item.view();
  return take_answer(quarn_expand(invocation.macro, &arguments, &item, &host));
}

TEST(Concurrency, ThreadsOnSharedInputAnswerAsOneThreadDoes) {
  // One bridge and one set of records shared by every thread.
  FakeBridge bridge;
  std::vector<Sent> sent;
  SourceMap map;
  for (const Invocation& invocation : kInvocations) {
    sent.push_back(Sent{bridge.send(lex_or_die(invocation.arguments, &map)),
                        bridge.send(lex_or_die(invocation.item, &map))});
  }
  const QuarnHost host = bridge.host();
  std::vector<Answer> alone;
  for (size_t i = 0; i < std::size(kInvocations); ++i) {
    alone.push_back(expand_once(kInvocations[i], sent[i], host));
  }

  constexpr int kThreads = 16;
  constexpr int kRounds = 20;
  std::atomic<int> mismatches{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        // Each thread walks the invocations from its own starting point, so
        // that different macros run side by side.
        for (size_t k = 0; k < std::size(kInvocations); ++k) {
          const size_t i = (k + static_cast<size_t>(t)) % std::size(kInvocations);
          if (!(expand_once(kInvocations[i], sent[i], host) == alone[i])) {
            ++mismatches;
          }
        }
      }
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// The core's own entry, on copies of one stream: copies share their groups,
// so every thread reads the very same trees.
TEST(Concurrency, ThreadsOnCopiesOfOneStreamAnswerAlike) {
  SourceMap map;
  const TokenStream arguments = lex_or_die("worker_threads = 2", &map);
  const TokenStream item = lex_or_die(
      "async fn main() { let v = vec![(1, 2), (3, 4)]; { v.len() } }", &map);
  const TokenStream pattern = lex_or_die("(ref a, Some([mut b, ..]))", &map);
  const std::string main_alone =
      dump_tokens(expand(MacroId::Main, arguments, item).tokens, true);
  const std::string pattern_alone = dump_tokens(
      expand(MacroId::SelectPrivCleanPattern, pattern, {}).tokens, true);

  constexpr int kThreads = 8;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        const TokenStream main_tokens =
            expand(MacroId::Main, arguments, item).tokens;
        const TokenStream pattern_tokens =
            expand(MacroId::SelectPrivCleanPattern, pattern, {}).tokens;
        if (dump_tokens(main_tokens, true) != main_alone ||
            dump_tokens(pattern_tokens, true) != pattern_alone) {
          ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace quarn
