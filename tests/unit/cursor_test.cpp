#include "syntax/cursor.h"

#include <gtest/gtest.h>

#include <string>

#include "tokens/token_stream.h"

namespace quarn {
namespace {

// Many sibling groups, each entered twice: every entry must find the level
// of its own group, also after the table of entered groups has grown.
TEST(CursorTest, EachGroupEnteredAgainSeesItsOwnContents) {
  constexpr int kGroups = 300;
  TokenStream stream;
  for (int i = 0; i < kGroups; ++i) {
    TokenStream inner;
    inner.push(TokenTree::ident("g" + std::to_string(i), Span::call_site()));
    stream.push(TokenTree::group(Delimiter::Bracket, std::move(inner),
                                 Span::call_site()));
  }
  TokenBuffer buffer(stream);
  for (int pass = 0; pass < 2; ++pass) {
    Cursor cursor = buffer.begin();
    for (int i = 0; i < kGroups; ++i) {
      Cursor inside = cursor.enter();
      const TokenTree* first = inside.peek();
      ASSERT_NE(first, nullptr) << "group " << i << ", pass " << pass;
      EXPECT_EQ(first->text(), "g" + std::to_string(i)) << "pass " << pass;
      ASSERT_NE(cursor.advance_tree(), nullptr);
    }
    EXPECT_TRUE(cursor.eof());
  }
}

}  // namespace
}  // namespace quarn
