#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/array.h"
#include "base/text.h"
#include "base/text_std.h"
#include "errors/syntax_error.h"

namespace quarn {
namespace {

TEST(Text, AppendsTextAndNumbers) {
  Text text = "record ";
  text.append_decimal(0);
  text += ", ";
  text.append_decimal(UINT64_MAX);
  text += '!';
  EXPECT_EQ(text, "record 0, 18446744073709551615!");
}

TEST(Text, AppendsAPartOfItselfWhileGrowing) {
  // Every append of the whole doubles it past its room, so the block moves
  // while the piece appended still points into the old one.
  Text text = "ab";
  std::string expected = "ab";
  for (int i = 0; i < 12; ++i) {
    text.append(text.view().substr(0, text.size()));
    expected += expected;
  }
  EXPECT_EQ(std_view(text), expected);
}

TEST(Text, CopiesAreIndependent) {
  Text original = "one";
  Text copy = original;
  copy += " two";
  Text moved = std::move(copy);
  EXPECT_EQ(original, "one");
  EXPECT_EQ(moved, "one two");
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
}

TEST(Array, GrowsInsertsAndTruncates) {
  Array<uint32_t> values;
  for (uint32_t i = 0; i < 1000; ++i) values.push_back(i * 2);
  values.insert(0, 7);
  values.insert(500, 9);
  values.insert(values.size(), 11);
  ASSERT_EQ(values.size(), 1003u);
  EXPECT_EQ(values[0], 7u);
  EXPECT_EQ(values[1], 0u);
  EXPECT_EQ(values[499], 2u * 498);
  EXPECT_EQ(values[500], 9u);
  EXPECT_EQ(values[501], 2u * 499);
  EXPECT_EQ(values.back(), 11u);

  Array<uint32_t> copy = values;
  copy.truncate(2);
  copy.push_back(5);
  EXPECT_EQ(values.size(), 1003u);
  EXPECT_EQ(values[2], 2u);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[2], 5u);
}

TEST(SyntaxError, CombinedMessagesKeepTheirTextsAndSpans) {
  SyntaxError error = SyntaxError::spanning(Span{1}, Span{2}, "first");
  SyntaxError more = SyntaxError::at(Span{3}, "");
  more.combine(SyntaxError::spanning(Span{4}, Span{5}, "third"));
  error.combine(more);
  const SyntaxError copy = error;
  ASSERT_EQ(copy.message_count(), 3u);
  EXPECT_EQ(more.message_count(), 2u);
  const struct {
    const char* text;
    uint32_t start, end;
  } expected[] = {{"first", 1, 2}, {"", 3, 3}, {"third", 4, 5}};
  for (size_t i = 0; i < 3; ++i) {
    const ErrorMessage message = copy.message(i);
    EXPECT_EQ(message.text, expected[i].text) << i;
    EXPECT_EQ(message.start.id, expected[i].start) << i;
    EXPECT_EQ(message.end.id, expected[i].end) << i;
  }
}

// Errors are handles into the arena: a copy that is combined with more
// must not show through the copies it was made from, and the message keeps
// its own copy of the text it was made from.
TEST(SyntaxError, CopiesStayApartAndKeepTheirText) {
  Text text = "first";
  SyntaxError error = SyntaxError::at(Span{1}, text);
  text = "changed";
  const SyntaxError before = error;
  SyntaxError grown = error;
  grown.combine(SyntaxError::at(Span{2}, "second"));
  error.combine(SyntaxError::at(Span{3}, "third"));
  EXPECT_EQ(before.message_count(), 1u);
  EXPECT_EQ(before.message(0).text, "first");
  ASSERT_EQ(grown.message_count(), 2u);
  EXPECT_EQ(grown.message(1).text, "second");
  ASSERT_EQ(error.message_count(), 2u);
  EXPECT_EQ(error.message(0).text, "first");
  EXPECT_EQ(error.message(1).text, "third");
  EXPECT_EQ(error.message(1).start, Span{3});
}

}  // namespace
}  // namespace quarn
