// Token trees live in the current arena: streams that share it must never
// share their trees, a scope must give back all it took and leave the arena
// before it current, and memory must stay bounded over many calls.

#include <gtest/gtest.h>

#include <string>

#include "../boundary/fake_bridge.h"
#include "macros/abi.h"
#include "syntax/lexer.h"
#include "test_support.h"
#include "tokens/token_arena.h"
#include "tokens/token_stream.h"

namespace quarn {
namespace {

TEST(TokenArena, StreamsNeverShareTheirTrees) {
  TokenArenaScope scope;
  // `original` is the arena's last allocation, so it grows in place; its
  // copies, made in between, must not see what it gains nor it theirs.
  TokenStream original;
  original.push(TokenTree::ident("a", Span{1}));
  TokenStream copy = original;
  original.push(TokenTree::ident("b", Span{2}));
  copy.push(TokenTree::ident("c", Span{3}));
  TokenStream grown = original;
  for (int i = 0; i < 100; ++i) {
    grown.push(TokenTree::punct(',', Spacing::Alone, Span{4}));
  }
  grown.append(grown);
  original.append(copy);

  EXPECT_EQ(dump_tokens(original), "a b a c");
  EXPECT_EQ(dump_tokens(copy), "a c");
  EXPECT_EQ(grown.size(), 204u);
  EXPECT_EQ(grown[102].text(), "a");
  EXPECT_EQ(grown[103].text(), "b");
}

TEST(TokenArena, TextMadeAtRunTimeOutlivesItsSource) {
  TokenArenaScope scope;
  TokenStream stream;
  {
    std::string made = "4usize";
    stream.push(TokenTree::literal(made, Span{1}));
    made = "identifier";
    stream.push(TokenTree::ident(made, Span{2}));
    made.assign(made.size(), 'x');
  }
  EXPECT_EQ(stream[0].text(), "4usize");
  EXPECT_EQ(stream[1].text(), "identifier");
}

TEST(TokenArena, ScopesNestAndGiveBackWhatTheyTook) {
  TokenArena& outer = current_token_arena();
  {
    TokenArenaScope scope;
    EXPECT_EQ(&current_token_arena(), &scope.arena());
    {
      TokenArenaScope inner;
      EXPECT_EQ(&current_token_arena(), &inner.arena());
    }
    EXPECT_EQ(&current_token_arena(), &scope.arena());
    // One allocation larger than any chunk so far gets a chunk of its own.
    void* large = scope.arena().allocate(1 << 20);
    EXPECT_NE(large, nullptr);
    EXPECT_GE(scope.arena().reserved_bytes(), size_t{1} << 20);
  }
  EXPECT_EQ(&current_token_arena(), &outer);
}

TEST(TokenArena, RepeatedCallsDoNotGrowTheThreadsArena) {
  const TokenStream item = lex_or_die(
      "async fn f() { let x = [1, 2, 3]; { (x, \"text\") }; f(x).await }");
  quarn::testing::FakeBridge bridge;
  const abi::FlatStream sent = bridge.send(item);
  const QuarnStreamView view = sent.view();
  const QuarnStreamView empty{nullptr, 0, nullptr, 0};
  const QuarnHost host = bridge.host();
  const size_t reserved_before = current_token_arena().reserved_bytes();
  for (int i = 0; i < 200; ++i) {
    QuarnOutput* output = quarn_expand(2, &empty, &view, &host);
    ASSERT_EQ(quarn_output_abandon_message(output, nullptr), nullptr);
    quarn_output_free(output);
  }
  EXPECT_EQ(current_token_arena().reserved_bytes(), reserved_before);
}

}  // namespace
}  // namespace quarn
