// Failures injected inside the core while it expands: whatever throws,
// wherever, the C interface answers (an abandon message, or the very answer
// an undisturbed call gives), never aborts, and leaks nothing (the
// sanitizer builds check that at exit).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_bridge.h"
#include "macros/abi.h"
#include "syntax/lexer.h"

namespace {

enum class Fault : int {
  None,
  // Every allocation from the chosen one on fails, as when memory is gone.
  OutOfMemory,
  // The chosen allocation throws something that is not bad_alloc, once.
  OtherException,
};

std::atomic<Fault> fault{Fault::None};
std::atomic<long> allocations_before_fault{0};
std::atomic<bool> fault_fired{false};

void arm(Fault kind, long allocations) {
  fault_fired.store(false);
  allocations_before_fault.store(allocations);
  fault.store(kind);
}

// Disarms and tells whether the fault was injected.
bool disarm() {
  fault.store(Fault::None);
  return fault_fired.load();
}

}  // namespace

void* operator new(std::size_t size) {
  const Fault kind = fault.load();
  if (kind != Fault::None && allocations_before_fault.fetch_sub(1) <= 0) {
    fault_fired.store(true);
    if (kind == Fault::OutOfMemory) throw std::bad_alloc();
    fault.store(Fault::None);
    throw std::runtime_error("injected failure");
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace quarn {
namespace {

using testing::Answer;
using testing::FakeBridge;
using testing::take_answer;

struct Case {
  const char* name;
  uint32_t macro;
  std::string arguments;
  std::string item;
};

std::string nested(const std::string& open, const std::string& middle,
                   const std::string& close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += middle;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// Each macro on input that takes it down its longer roads: a generated
// function, the fallback with its error, an abandon, a rewrite, and nesting
// deep enough that unwinding takes deep trees apart.
std::vector<Case> cases() {
  const std::string deep_body =
      "async fn main() { let x = " + nested("(", "1", ")", 300) + "; x }";
  return {
      {"main", 0, "flavor = \"multi_thread\", worker_threads = 2",
       "#[inline] pub async fn f(a: u8) -> u8 { let b = [a; 2]; b[0] }"},
      {"main_rt_refuses_multi_thread", 1, "flavor = \"multi_thread\"",
       "async fn main() { println!(\"{}\", 1); }"},
      {"test_with_bad_option", 2, "worker_threads = \"x\", crate = \"::q\"",
       "async fn t() { assert!(true); }"},
      {"test_rt_deep_body", 3, "", deep_body},
      {"main_not_a_function", 0, "", "struct S { a: (u8, [u16; 3]) }"},
      {"main_fail", 4, "a", "fn f() {}"},
      {"test_fail", 5, "", "fn f() {}"},
      {"declare_output_enum", 6, "(a, b, (c d), [e])", ""},
      {"declare_output_enum_abandons", 6, "x ()", ""},
      {"clean_pattern", 7, "Some((ref a, [mut b, ..], &mut C { ref d, .. }))",
       ""},
      {"clean_pattern_too_deep", 7, nested("(", "ref x", ",)", 300), ""},
  };
}

struct Sent {
  FakeBridge bridge;
  abi::FlatStream arguments;
  abi::FlatStream item;
};

void send(const Case& c, Sent& sent) {
  SourceMap map;
  Result<TokenStream> arguments = lex(c.arguments, &map);
  Result<TokenStream> item = lex(c.item, &map);
  ASSERT_TRUE(arguments && item) << c.name;
  sent.arguments = sent.bridge.send(*arguments);
  sent.item = sent.bridge.send(*item);
}

// Runs the call with `kind` armed at allocation `n` for the call alone;
// `fired` tells whether the fault was injected.
Answer run(const Sent& sent, uint32_t macro, Fault kind = Fault::None,
           long n = 0, bool* fired = nullptr) {
  const QuarnStreamView arguments = sent.arguments.view();
  const QuarnStreamView item = sent.item.view();
  const QuarnHost host = sent.bridge.host();
  arm(kind, n);
  QuarnOutput* output = quarn_expand(macro, &arguments, &item, &host);
  const bool injected = disarm();
  if (fired != nullptr) *fired = injected;
  EXPECT_NE(output, nullptr);
  return take_answer(output);
}

// Injects `kind` at every allocation of the call in turn, from the first
// until the call no longer reaches the fault, and checks each answer.
void inject_everywhere(Fault kind, const std::vector<std::string>& messages) {
  for (const Case& c : cases()) {
    Sent sent;
    send(c, sent);
    const Answer undisturbed = run(sent, c.macro);
    long injected = 0;
    for (long n = 0;; ++n) {
      bool fired = false;
      const Answer answer = run(sent, c.macro, kind, n, &fired);
      if (!fired) {
        EXPECT_EQ(answer, undisturbed) << c.name;
        break;
      }
      ++injected;
      if (answer == undisturbed) continue;  // the failure was recovered
      ASSERT_TRUE(answer.abandoned) << c.name << " at allocation " << n;
      EXPECT_TRUE(answer.tokens.empty()) << c.name;
      bool known = false;
      for (const std::string& message : messages) known |= answer.message == message;
      EXPECT_TRUE(known) << c.name << " at allocation " << n << ": "
                         << answer.message;
    }
    EXPECT_GT(injected, 0) << c.name;
  }
}

TEST(Boundary, OutOfMemoryAnywhereIsAnAbandon) {
  inject_everywhere(Fault::OutOfMemory, {"out of memory"});
}

TEST(Boundary, AnyOtherExceptionIsAnAbandon) {
  inject_everywhere(Fault::OtherException,
                    {"internal error in the macro core",
                     "internal error while reading a group"});
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Regression: taking a deep tree apart used to grow a vector, so running
// out of memory while an earlier failure unwound ended in std::terminate.
TEST(Boundary, DeepTreeComesApartWithNoMemoryLeft) {
  constexpr int kDepth = 100'000;
  TokenStream stream;
  stream.push(TokenTree::ident("x", Span::call_site()));
  for (int i = 0; i < kDepth; ++i) {
    TokenStream outer;
    outer.push(TokenTree::group(Delimiter::Parenthesis, std::move(stream),
                                Span::call_site()));
    stream = std::move(outer);
  }
  arm(Fault::OutOfMemory, 0);
  stream = TokenStream();
  EXPECT_FALSE(disarm());
}

}  // namespace
}  // namespace quarn
