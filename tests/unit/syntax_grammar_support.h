#ifndef QUARN_TESTS_UNIT_SYNTAX_GRAMMAR_SUPPORT_H_
#define QUARN_TESTS_UNIT_SYNTAX_GRAMMAR_SUPPORT_H_

// Round-trip and failure checks shared by the grammar tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/cursor.h"
#include "test_support.h"

namespace quarn {

// Parses `input` whole with `parse` (Cursor& -> Result<Node>) and prints
// the node back: the printed tokens, spacings and spans must be exactly
// those read. The text form lexes with a span per token first.
template <typename Parse>
void expect_round_trip(const TokenStream& input, Parse parse) {
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  auto node = parse(cursor);
  ASSERT_TRUE(node.has_value()) << node.error().message(0).text;
  EXPECT_TRUE(cursor.eof()) << "left: " << to_text(cursor.rest());
  TokenStream output;
  print(*node, output);
  EXPECT_EQ(dump_tokens(output, true), dump_tokens(input, true));
}

template <typename Parse>
void expect_round_trip(std::string_view source, Parse parse) {
  SCOPED_TRACE(std::string(source));
  SourceMap map;
  expect_round_trip(lex_or_die(source, &map), parse);
}

// The span of the first token whose text is `text`, searching groups too
// (a group matches by a delimiter: "(" its opening one, ")" its closing).
inline Span span_of(const TokenStream& tokens, std::string_view text) {
  for (const TokenTree& tree : tokens) {
    if (tree.is_group()) {
      const char* open = "({[";  // in Delimiter order
      Delimiter d = tree.group().delimiter();
      if (d != Delimiter::None &&
          text == std::string_view(&open[static_cast<int>(d)], 1)) {
        return tree.group().span_open();
      }
      const char* close = ")}]";
      if (d != Delimiter::None &&
          text == std::string_view(&close[static_cast<int>(d)], 1)) {
        return tree.group().span_close();
      }
      Span inner = span_of(tree.group().stream(), text);
      if (inner != Span::call_site()) return inner;
    } else if (tree.text() == text ||
               (tree.is_punct() && text.size() == 1 &&
                tree.punct_char() == text[0])) {
      return tree.span();
    }
  }
  return Span::call_site();
}

struct FailureCase {
  const char* source;
  const char* message;
  // The token the message stands at; null for the end of the input.
  const char* at;
};

// Parsing `c.source` fails with exactly `c.message` at `c.at`.
template <typename Parse>
void expect_failure(const FailureCase& c, Parse parse) {
  SCOPED_TRACE(c.source);
  SourceMap map;
  TokenStream input = lex_or_die(c.source, &map);
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  auto node = parse(cursor);
  ASSERT_FALSE(node.has_value());
  ASSERT_EQ(node.error().message_count(), 1u);
  const ErrorMessage message = node.error().message(0);
  EXPECT_EQ(message.text, c.message);
  Span expected = c.at ? span_of(input, c.at) : Span::call_site();
  EXPECT_EQ(message.start.id, expected.id);
}

}  // namespace quarn

#endif  // QUARN_TESTS_UNIT_SYNTAX_GRAMMAR_SUPPORT_H_
