/*
 * Checks the core's type traits against the standard library's, and its move, exchange and swaps
 * by their results. The trait checks are static assertions, so a disagreement stops the build
 * before any test can run. The tests then work on real objects: texts and arrays go through
 * std::swap and std::sort, a pointer and two sizes through the core's own helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/text.h"
#include "base/text_std.h"
#include "base/utility.h"
#include "errors/result.h"

namespace quarn {
namespace {

struct Plain {
  int value;
};
struct OwnsMemory {
  // The empty body still counts as user-provided, which makes the type neither trivially
  // destructible nor trivially copyable; `= default` would lose both.
  ~OwnsMemory() {}  // NOLINT: not trivial on purpose
};
union Either {
  int number;
  float real;
};
enum class Kind : uint8_t { One };
// Declared but not defined, so only a pointer to it can go through traits_agree: the copy and
// destroy traits need a complete type.
struct Incomplete;

// The builtins answer as the standard's traits do, over every kind of type
// (a scalar decides whether a Result is plain).
template <typename... Types>
constexpr bool traits_agree() {
  return ((quarn::is_scalar_v<Types> == std::is_scalar_v<Types>) && ...) &&
         ((quarn::is_trivially_copyable_v<Types> ==
           std::is_trivially_copyable_v<Types>) && ...) &&
         ((quarn::is_trivially_destructible_v<Types> ==
           std::is_trivially_destructible_v<Types>) && ...);
}
static_assert(traits_agree<int, const int, volatile bool, char32_t, double,
                           uint64_t, Kind, const Kind, int*, const char*,
                           Plain* const, Incomplete*, int Plain::*,
                           void (Plain::*)(), std::nullptr_t, Plain,
                           const Plain, OwnsMemory, Either, std::string,
                           int[3], const int[2], int&, const Plain&, int&&,
                           Text, Array<int>, Result<uint64_t>>());
static_assert(quarn::is_scalar_v<int()> == std::is_scalar_v<int()> &&
              quarn::is_scalar_v<void> == std::is_scalar_v<void> &&
              quarn::is_scalar_v<const void> == std::is_scalar_v<const void>);
static_assert(!quarn::is_scalar_v<Incomplete>);
// The argument is an lvalue, so the && must come from move itself.
static_assert(quarn::is_same_v<decltype(quarn::move(std::declval<Text&>())),
                               Text&&>);

// The standard's two-step swap, and the algorithms that use it, find one
// swap for the core's types: the standard's, through their move members.
TEST(Utility, TheStandardSwapsCoreTypes) {
  Text first = "first";
  Text second = "second";
  using std::swap;
  swap(first, second);
  EXPECT_EQ(first, "second");
  EXPECT_EQ(second, "first");

  Array<int> few;
  few.push_back(1);
  Array<int> more;
  // One element against a hundred, so a swap that leaves either size behind shows.
  for (int i = 0; i < 100; ++i) more.push_back(i);
  swap(few, more);
  EXPECT_EQ(few.size(), 100u);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0], 1);

  std::vector<Text> texts = {"c", "a", "b"};
  std::sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) {
    return std_view(a) < std_view(b);
  });
  EXPECT_EQ(texts[0], "a");
  EXPECT_EQ(texts[2], "c");
}

TEST(Utility, ExchangeAndSwapValues) {
  const char* pointer = "old";
  // The old pointer has to come back although the variable itself is already null.
  const char* was = quarn::exchange(pointer, nullptr);
  EXPECT_STREQ(was, "old");
  EXPECT_EQ(pointer, nullptr);

  size_t a = 1;
  size_t b = 2;
  quarn::swap_values(a, b);
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(b, 1u);
}

}  // namespace
}  // namespace quarn
