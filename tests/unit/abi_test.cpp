#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../boundary/fake_bridge.h"
#include "macros/abi.h"
#include "macros/abi_streams.h"
#include "macros/macros.h"
#include "syntax/lexer.h"
#include "test_support.h"

// Allocation can be made to fail from a chosen point on, to show that the
// C interface answers out-of-memory instead of letting it escape. Disarmed
// (-1), this is plain malloc for every other test in the binary.
namespace {
std::atomic<long> allocations_left{-1};
}  // namespace

void* operator new(std::size_t size) {
  long left = allocations_left.load();
  while (left > 0 && !allocations_left.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace quarn {
namespace {

using abi::FlatStream;

// Stands in for the bridge: keeps the contents of lazy groups and hands
// them out by handle, counting the fetches.
struct FakeHost {
  std::vector<FlatStream> groups;  // handle N is groups[N - 1]
  int fetches = 0;
  bool refuse = false;

  QuarnHost host() {
    return QuarnHost{this, &FakeHost::fetch, nullptr, nullptr};
  }

  static int fetch(void* context, uint32_t handle, QuarnStreamView* out) {
    auto* self = static_cast<FakeHost*>(context);
    ++self->fetches;
    if (self->refuse || handle == 0 || handle > self->groups.size()) return 1;
    *out = self->groups[handle - 1].view();
    return 0;
  }
};

FlatStream write_or_die(const TokenStream& stream) {
  FlatStream flat;
  Text failure;
  EXPECT_TRUE(abi::write_stream(stream, flat, failure)) << failure;
  return flat;
}

// The records the bridge sends for `stream`: every group and literal with a
// handle of its own. With a host, each group goes lazily and its contents
// (laid out the same way) wait in the host.
FlatStream as_host_sends(const TokenStream& stream, FakeHost* lazy = nullptr) {
  FlatStream flat;
  uint32_t next_literal = 1000;
  auto append = [&flat](const FlatStream& piece) {
    for (QuarnToken record : piece.tokens) {
      if (record.kind == QUARN_TOKEN_IDENT || record.kind == QUARN_TOKEN_LITERAL) {
        record.a += static_cast<uint32_t>(flat.text.size());
      }
      flat.tokens.push_back(record);
    }
    flat.text += piece.text;
  };
  if (lazy == nullptr) {
    flat = write_or_die(stream);
    uint32_t next_group = 1;
    for (QuarnToken& record : flat.tokens) {
      if (record.kind == QUARN_TOKEN_GROUP) record.handle = next_group++;
      if (record.kind == QUARN_TOKEN_LITERAL) record.handle = next_literal++;
    }
    return flat;
  }
  for (const TokenTree& tree : stream) {
    if (!tree.is_group()) {
      TokenStream single;
      single.push(tree);
      FlatStream piece = write_or_die(single);
      if (tree.is_literal()) piece.tokens[0].handle = next_literal++;
      append(piece);
      continue;
    }
    const Group& group = tree.group();
    FlatStream contents = as_host_sends(group.stream(), lazy);
    lazy->groups.push_back(std::move(contents));
    QuarnToken record{};
    record.kind = QUARN_TOKEN_GROUP;
    record.delimiter = static_cast<uint8_t>(group.delimiter());
    record.flags = QUARN_FLAG_LAZY;
    record.span = group.span().id;
    record.b = group.span_open().id;
    record.c = group.span_close().id;
    record.handle = static_cast<uint32_t>(lazy->groups.size());
    flat.tokens.push_back(record);
  }
  return flat;
}

// The trees read keep pointing into `flat`'s text, as into a host's buffers.
TokenStream read_or_die(const FlatStream& flat, const GroupSource* source) {
  TokenStream out;
  Text failure;
  EXPECT_TRUE(abi::read_stream(flat.view(), source, out, failure)) << failure;
  return out;
}
TokenStream read_or_die(FlatStream&& flat, const GroupSource* source) = delete;

constexpr const char* kSource =
    "/// Docs.\n"
    "#[inline] pub(crate) async fn r#f<'a>(x: &'a [u8; 4], y: ()) -> "
    "Vec<u8> where u8: Copy { let s = r#\"raw\"#; x.len() >= 2 && b'c' != 0 }";

TEST(AbiStreams, HostStreamKeepsEverySpanAndHandle) {
  SourceMap map;
  const TokenStream lexed = lex_or_die(kSource, &map);
  const FlatStream sent = as_host_sends(lexed);
  const TokenStream received = read_or_die(sent, nullptr);
  EXPECT_EQ(dump_tokens(received, true), dump_tokens(lexed, true));

  // What goes back: the top-level trees, each group and literal as a
  // reference to the host's original, at its own span.
  const FlatStream back = write_or_die(received);
  ASSERT_EQ(back.tokens.size(), lexed.size());
  for (size_t i = 0; i < lexed.size(); ++i) {
    const QuarnToken& record = back.tokens[i];
    EXPECT_EQ(record.span, lexed[i].span().id) << i;
    if (lexed[i].is_group()) {
      EXPECT_NE(record.handle, 0u) << i;
      EXPECT_EQ(record.a, 0u) << "a reference has no contents, " << i;
      EXPECT_EQ(record.b, lexed[i].group().span_open().id) << i;
      EXPECT_EQ(record.c, lexed[i].group().span_close().id) << i;
    }
    if (lexed[i].is_literal()) {
      EXPECT_NE(record.handle, 0u) << i;
      EXPECT_EQ(record.b, 0u) << "a reference has no text, " << i;
    }
  }
}

TEST(AbiStreams, CoreMadeStreamsAreWrittenInFull) {
  SourceMap map;
  TokenStream made = lex_or_die(kSource, &map);
  TokenStream invisible;
  invisible.push(TokenTree::ident("type", Span{3}, /*raw=*/true));
  invisible.push(TokenTree::punct('\'', Spacing::Joint, Span{4}));
  invisible.push(TokenTree::ident("a", Span{5}));
  made.push(TokenTree::group(Delimiter::None, invisible, Span{6}));
  made.push(TokenTree::group(Delimiter::Brace, TokenStream(), Span{7}));

  const FlatStream first = write_or_die(made);
  const TokenStream again = read_or_die(first, nullptr);
  EXPECT_EQ(dump_tokens(again, true), dump_tokens(made, true));
  const FlatStream second = write_or_die(again);
  ASSERT_EQ(second.tokens.size(), first.tokens.size());
  EXPECT_EQ(std::memcmp(second.tokens.data(), first.tokens.data(),
                        first.tokens.size() * sizeof(QuarnToken)),
            0);
  EXPECT_EQ(second.text, first.text);
}

TEST(AbiStreams, LazyGroupsAreFetchedOnFirstUseOnly) {
  SourceMap map;
  const TokenStream lexed = lex_or_die("f(a, [b, {c}]) { d } e", &map);
  FakeHost fake;
  const QuarnHost host = fake.host();
  abi::HostGroupSource source(&host);
  const FlatStream sent = as_host_sends(lexed, &fake);
  ASSERT_EQ(sent.tokens.size(), lexed.size()) << "only the top level is sent";

  const TokenStream received = read_or_die(sent, &source);
  EXPECT_FALSE(received[1].group().is_loaded());
  // Passing groups through untouched reads none of them.
  EXPECT_EQ(write_or_die(received).tokens.size(), lexed.size());
  EXPECT_EQ(fake.fetches, 0);

  EXPECT_EQ(received[1].group().stream().size(), 3u);
  EXPECT_EQ(fake.fetches, 1);
  EXPECT_FALSE(received[1].group().stream()[2].group().is_loaded());
  EXPECT_EQ(fake.fetches, 1) << "a loaded group is not fetched again";

  EXPECT_EQ(dump_tokens(received, true), dump_tokens(lexed, true));
  EXPECT_EQ(fake.fetches, 4);
  EXPECT_TRUE(source.failure().empty());
}

// One group nested `depth` deep around an identifier, as eager records.
FlatStream nested_records(size_t depth) {
  FlatStream flat;
  flat.text = "x";
  for (size_t i = 0; i < depth; ++i) {
    QuarnToken record{};
    record.kind = QUARN_TOKEN_GROUP;
    record.delimiter = static_cast<uint8_t>(i % 4);
    record.span = static_cast<uint32_t>(i + 1);
    record.a = static_cast<uint32_t>(depth - i);
    flat.tokens.push_back(record);
  }
  QuarnToken ident{};
  ident.kind = QUARN_TOKEN_IDENT;
  ident.b = 1;
  flat.tokens.push_back(ident);
  return flat;
}

TEST(AbiStreams, DeepNestingCostsNoStack) {
  constexpr size_t kDepth = 100'000;
  const FlatStream sent = nested_records(kDepth);
  const TokenStream received = read_or_die(sent, nullptr);
  const FlatStream back = write_or_die(received);
  ASSERT_EQ(back.tokens.size(), sent.tokens.size());
  EXPECT_EQ(back.tokens[kDepth - 1].a, 1u);
  EXPECT_EQ(back.tokens[kDepth].kind, QUARN_TOKEN_IDENT);

  const QuarnStreamView view = sent.view();
  QuarnOutput* output = quarn_expand(5, &view, &view, nullptr);
  size_t length = 0;
  EXPECT_EQ(quarn_output_abandon_message(output, &length), nullptr);
  EXPECT_EQ(quarn_output_tokens(output).count, 9u);
  quarn_output_free(output);
}

std::string abandon_message(QuarnOutput* output) {
  size_t length = 0;
  const char* text = quarn_output_abandon_message(output, &length);
  std::string message = text == nullptr ? "" : std::string(text, length);
  quarn_output_free(output);
  return message;
}

TEST(AbiExpand, AlwaysFailingAttributeOpensNoGroup) {
  SourceMap map;
  FakeHost fake;
  const QuarnHost host = fake.host();
  const FlatStream args = as_host_sends(lex_or_die("(x)", &map), &fake);
  const FlatStream item = as_host_sends(lex_or_die(kSource, &map), &fake);
  const QuarnStreamView args_view = args.view();
  const QuarnStreamView item_view = item.view();
  QuarnOutput* output = quarn_expand(4, &args_view, &item_view, &host);
  const QuarnStreamView tokens = quarn_output_tokens(output);
  ASSERT_EQ(tokens.count, 9u);  // eight trees, the brace group holding one
  EXPECT_EQ(tokens.tokens[7].kind, QUARN_TOKEN_GROUP);
  EXPECT_EQ(tokens.tokens[7].handle, 0u);
  EXPECT_EQ(tokens.tokens[7].a, 1u);
  const QuarnToken& literal = tokens.tokens[8];
  EXPECT_EQ(std::string(tokens.text + literal.a, literal.b),
            "\"The #[quarn::main] macro requires rt or rt-multi-thread.\"");
  EXPECT_EQ(abandon_message(output), "");
  EXPECT_EQ(fake.fetches, 0);
}

TEST(AbiExpand, FetchFailureAbandonsTheCall) {
  SourceMap map;
  struct Case {
    const char* name;
    bool refuse;
    bool malformed_contents;
    const char* message;  // empty: the expansion succeeds
  };
  const Case cases[] = {
      {.name = "delivered", .refuse = false, .malformed_contents = false,
       .message = ""},
      {.name = "refused", .refuse = true, .malformed_contents = false,
       .message = "the compiler could not deliver the contents of a group"},
      {.name = "malformed", .refuse = false, .malformed_contents = true,
       .message = "malformed token buffer: record 1: unknown token kind"},
  };
  for (const Case& c : cases) {
    FakeHost fake;
    fake.refuse = c.refuse;
    const QuarnHost host = fake.host();
    const FlatStream input = as_host_sends(lex_or_die("(a, b, c)", &map), &fake);
    if (c.malformed_contents) fake.groups[0].tokens[1].kind = 9;
    const QuarnStreamView view = input.view();
    // The output enum counts the group's contents, so it must fetch them;
    // a group it cannot read must not pass for an empty one.
    QuarnOutput* output = quarn_expand(6, &view, nullptr, &host);
    EXPECT_EQ(abandon_message(output), c.message) << c.name;
    EXPECT_EQ(fake.fetches, 1) << c.name;
  }
}

TEST(AbiExpand, MalformedBuffersAbandonCleanly) {
  auto group = [](uint8_t delimiter, uint32_t contents, uint8_t flags = 0,
                  uint32_t handle = 0) {
    return QuarnToken{QUARN_TOKEN_GROUP, delimiter, flags, 0, 0, contents, 0, 0,
                      handle};
  };
  auto ident = [](uint32_t offset, uint32_t length, uint8_t flags = 0) {
    return QuarnToken{QUARN_TOKEN_IDENT, 0, flags, 0, 0, offset, length, 0, 0};
  };
  auto punct = [](uint32_t ch, uint8_t flags = 0) {
    return QuarnToken{QUARN_TOKEN_PUNCT, 0, flags, 0, 0, ch, 0, 0, 0};
  };
  auto literal = [](uint32_t offset, uint32_t length, uint8_t flags = 0) {
    return QuarnToken{QUARN_TOKEN_LITERAL, 0, flags, 0, 0, offset, length, 0, 1};
  };
  // Opaque tokens answer only a shape fetch; the top level is never one.
  auto opaque = [](uint8_t kind) {
    return QuarnToken{kind, 0, QUARN_FLAG_OPAQUE, 0, 0, 0, 0, 0, 1};
  };
  constexpr const char* kBadOpaque =
      "record 0: opaque token outside a shape fetch, without handle, or with text";
  struct Case {
    std::vector<QuarnToken> records;
    const char* message;
  };
  const Case cases[] = {
      {{{7, 0, 0, 0, 0, 0, 0, 0, 0}}, "record 0: unknown token kind"},
      {{group(4, 0)}, "record 0: unknown delimiter"},
      {{group(0, 2), ident(0, 1)}, "record 0: group contents overrun its parent"},
      {{group(0, 2), group(1, 2), ident(0, 1), ident(0, 1)},
       "record 1: group contents overrun its parent"},
      {{group(0, 0, QUARN_FLAG_JOINT)}, "record 0: flags not valid on a group"},
      {{group(0, 0, QUARN_FLAG_LAZY, 1)},
       "record 0: lazy group without handle, host, or with contents"},
      {{ident(0, 0)}, "record 0: identifier text out of range"},
      {{ident(1, 3)}, "record 0: identifier text out of range"},
      {{ident(UINT32_MAX, 2)}, "record 0: identifier text out of range"},
      {{ident(0, 1, QUARN_FLAG_LAZY)}, "record 0: flags not valid on an identifier"},
      {{punct('a')}, "record 0: not a punctuation character"},
      {{punct(0)}, "record 0: not a punctuation character"},
      {{punct(':' + 256)}, "record 0: not a punctuation character"},
      {{punct(':', QUARN_FLAG_RAW)}, "record 0: flags not valid on punctuation"},
      {{literal(2, 9)}, "record 0: literal text out of range"},
      {{literal(0, 1, QUARN_FLAG_JOINT)}, "record 0: flags not valid on a literal"},
      {{opaque(QUARN_TOKEN_IDENT)}, kBadOpaque},
      {{opaque(QUARN_TOKEN_LITERAL)}, kBadOpaque},
      // A record wrong in several ways is reported by its first check.
      {{group(4, 0, QUARN_FLAG_JOINT)}, "record 0: unknown delimiter"},
      {{group(0, 1, QUARN_FLAG_LAZY | QUARN_FLAG_JOINT)},
       "record 0: flags not valid on a group"},
      {{ident(2, 9, QUARN_FLAG_JOINT)}, "record 0: flags not valid on an identifier"},
      {{ident(0, 1, QUARN_FLAG_OPAQUE | QUARN_FLAG_RAW)}, kBadOpaque},
      {{punct('a', QUARN_FLAG_RAW)}, "record 0: flags not valid on punctuation"},
      {{literal(2, 9, QUARN_FLAG_RAW)}, "record 0: flags not valid on a literal"},
      {{literal(0, 1, QUARN_FLAG_OPAQUE | QUARN_FLAG_JOINT)}, kBadOpaque},
  };
  const std::string text = "abc";
  const QuarnStreamView empty{nullptr, 0, nullptr, 0};
  for (const Case& c : cases) {
    const QuarnStreamView view{c.records.data(), c.records.size(), text.data(),
                               text.size()};
    const std::string expected =
        std::string("malformed token buffer: ") + c.message;
    EXPECT_EQ(abandon_message(quarn_expand(4, &view, &empty, nullptr)), expected);
    EXPECT_EQ(abandon_message(quarn_expand(5, &empty, &view, nullptr)), expected);
  }
  const QuarnStreamView no_records{nullptr, 3, nullptr, 0};
  EXPECT_EQ(abandon_message(quarn_expand(7, &no_records, nullptr, nullptr)),
            "malformed token buffer: records missing");
  const QuarnStreamView no_text{nullptr, 0, nullptr, 3};
  EXPECT_EQ(abandon_message(quarn_expand(7, &no_text, nullptr, nullptr)),
            "malformed token buffer: text missing");
  EXPECT_EQ(abandon_message(quarn_expand(99, nullptr, nullptr, nullptr)),
            "no macro number 99");
  // The number is written out digit by digit: most significant first, zeros
  // kept, up to the largest index.
  EXPECT_EQ(abandon_message(quarn_expand(4096, nullptr, nullptr, nullptr)),
            "no macro number 4096");
  EXPECT_EQ(abandon_message(quarn_expand(UINT32_MAX, nullptr, nullptr, nullptr)),
            "no macro number 4294967295");
}

// Kind, delimiter, span and contents count of every record: what an
// expansion is, apart from how its leaves are spelled.
std::vector<std::vector<uint32_t>> record_shapes(const QuarnToken* tokens,
                                                 size_t count) {
  std::vector<std::vector<uint32_t>> shapes;
  for (size_t i = 0; i < count; ++i) {
    const QuarnToken& record = tokens[i];
    const bool group = record.kind == QUARN_TOKEN_GROUP;
    shapes.push_back({record.kind, record.delimiter, record.span,
                      group ? record.a : 0,
                      record.kind == QUARN_TOKEN_PUNCT ? record.a : 0});
  }
  return shapes;
}

TEST(AbiExpand, BodyCrossesAsItsShape) {
  // Of the body's top level only its outline crosses; with an inner
  // attribute to lift out, the level is fetched as its shape: identifiers
  // and literals without text, and the statements go back in a new group,
  // their leaves as references to the host's own. The expansion is the one
  // of the fully spelled input.
  for (const char* source :
       {"async fn f() { #![allow(x)] let r#v = 1; v }",
        "async fn f() -> u8 { let v = 1; v }"}) {
    SourceMap map;
    const TokenStream item = lex_or_die(source, &map);
    // Expected: the same input spelled out in full, with the same handles
    // on its groups, so that both answers refer to the same host groups.
    const FlatStream sent_in_full = as_host_sends(item);
    const TokenStream spelled = read_or_die(sent_in_full, nullptr);
    FlatStream expected;
    Text failure;
    ASSERT_TRUE(abi::write_stream(expand(MacroId::Test, {}, spelled).tokens,
                                  expected, failure));

    quarn::testing::FakeBridge bridge;
    const FlatStream sent = bridge.send(item);
    const QuarnStreamView view = sent.view();
    const QuarnStreamView empty{nullptr, 0, nullptr, 0};
    const QuarnHost host = bridge.host();
    const quarn::testing::Answer answer = quarn::testing::take_answer(
        quarn_expand(2, &empty, &view, &host));
    ASSERT_FALSE(answer.abandoned) << answer.message;
    // The generated function's braces and the async block's, the host's
    // own group or not, all stand at the whole body's span.
    const uint32_t body_span = item[item.size() - 1].span().id;
    size_t braces_at_body = 0;
    for (const QuarnToken& record : answer.tokens) {
      if (record.kind != QUARN_TOKEN_GROUP || record.span != body_span) continue;
      EXPECT_EQ(record.b, body_span) << source;
      EXPECT_EQ(record.c, body_span) << source;
      ++braces_at_body;
    }
    EXPECT_EQ(braces_at_body, 2u) << source;
    if (std::string_view(source).find("#!") == std::string_view::npos) {
      // The body went back as the host's own group, unopened.
      EXPECT_EQ(record_shapes(answer.tokens.data(), answer.tokens.size()),
                record_shapes(expected.tokens.data(), expected.tokens.size()));
      continue;
    }
    EXPECT_EQ(record_shapes(answer.tokens.data(), answer.tokens.size()),
              record_shapes(expected.tokens.data(), expected.tokens.size()));
    size_t references = 0;
    for (const QuarnToken& record : answer.tokens) {
      if (record.kind == QUARN_TOKEN_IDENT && record.handle != 0) {
        EXPECT_EQ(record.flags, QUARN_FLAG_OPAQUE);
        EXPECT_EQ(record.b, 0u);
        ++references;
      }
      if (record.kind == QUARN_TOKEN_LITERAL && record.handle != 0) {
        EXPECT_EQ(record.b, 0u);
        ++references;
      }
    }
    EXPECT_EQ(references, 4u) << "`let`, `r#v`, `1` and `v` of the body";
  }
}

TEST(AbiStreams, OutlinesAgreeWhoeverAnswers) {
  // The host's outline of a group, the one the core computes from the
  // group's shape when the host answers none, and the one of the trees
  // themselves.
  for (const char* body :
       {"", "a", ";", "a;", ";;", "a; b", "a; b;", "# ! [x] y", "#![x]",
        "f(a); [1; 2]; {c;} \"s\" 4", "x; #![allow(warnings)] y"}) {
    SourceMap map;
    const TokenStream contents = lex_or_die(body, &map);
    TokenStream item;
    item.push(TokenTree::group(Delimiter::Brace, contents, Span{9000}));
    quarn::testing::FakeBridge bridge;
    const FlatStream sent = bridge.send(item);
    const QuarnHost answering = bridge.host();
    QuarnHost shape_only = answering;
    shape_only.outline_group = nullptr;
    const GroupOutline expected = outline_of(contents, ';');
    const QuarnHost* hosts[] = {&answering, &shape_only};
    for (const QuarnHost* host : hosts) {
      abi::HostGroupSource source(host);
      const TokenStream received = read_or_die(sent, &source);
      EXPECT_TRUE(received[0].group().outline(';') == expected) << body;
      EXPECT_TRUE(source.failure().empty()) << body;
    }
  }
}

// Outlines that do not hold together, and a refusal to give any.
int malformed_outline(void*, uint32_t, uint32_t, QuarnGroupOutline* out) {
  *out = QuarnGroupOutline{};
  out->tree_count = 2;
  out->lead_count = 1;  // two trees: two leading records
  out->after_mark_position = 2;
  return 0;
}
int refused_outline(void*, uint32_t, uint32_t, QuarnGroupOutline*) {
  return 1;
}

TEST(AbiStreams, AnOutlineTheHostCannotGiveAbandonsTheCall) {
  TokenStream item = lex_or_die("async fn f()");
  item.push(TokenTree::group(Delimiter::Brace, lex_or_die("x"), Span{9000}));
  quarn::testing::FakeBridge bridge;
  const FlatStream sent = bridge.send(item);
  const QuarnStreamView view = sent.view();
  const QuarnStreamView empty{nullptr, 0, nullptr, 0};
  struct Case {
    decltype(QuarnHost::outline_group) outline;
    const char* message;
  };
  const Case cases[] = {
      {&malformed_outline, "malformed group outline"},
      {&refused_outline,
       "the compiler could not deliver the outline of a group"},
  };
  for (const Case& c : cases) {
    QuarnHost host = bridge.host();
    host.outline_group = c.outline;
    EXPECT_EQ(abandon_message(quarn_expand(2, &empty, &view, &host)),
              c.message);
  }
}

TEST(AbiExpand, OutOfMemoryIsAnAbandonNotACrash) {
  SourceMap map;
  const FlatStream args = write_or_die(lex_or_die("flavor = 1", &map));
  const FlatStream item = write_or_die(lex_or_die("struct S;", &map));
  const QuarnStreamView args_view = args.view();
  const QuarnStreamView item_view = item.view();
  // Fail every allocation from the n-th on, for each n until the call
  // no longer runs out.
  for (long n = 0;; ++n) {
    allocations_left.store(n);
    QuarnOutput* output = quarn_expand(4, &args_view, &item_view, nullptr);
    const bool ran_out = allocations_left.load() == 0;
    allocations_left.store(-1);
    ASSERT_NE(output, nullptr);
    size_t length = 0;
    const char* message = quarn_output_abandon_message(output, &length);
    if (message != nullptr) {
      EXPECT_EQ(std::string(message, length), "out of memory") << n;
      EXPECT_EQ(quarn_output_tokens(output).count, 0u) << n;
    } else {
      EXPECT_EQ(quarn_output_tokens(output).count, 9u) << n;
    }
    quarn_output_free(output);
    if (!ran_out) break;
  }
}

}  // namespace
}  // namespace quarn
