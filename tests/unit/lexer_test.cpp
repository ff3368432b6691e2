/*
 * Runs `lex` over short texts and checks the trees, the spans and the errors that come back. The
 * tables of good text go through `expect_dumps`, which lexes without a source map and compares a
 * flat dump in which `j` after a punctuation mark means that it is joint to the next one. Tests
 * about positions pass a `SourceMap`, since that is where a span id is turned into lines, columns
 * and byte offsets. The last tests feed very deep nesting and text cut off at each byte, where
 * ending without a crash matters as much as the result.
 */
#include "syntax/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/unicode_xid.h"
#include "test_support.h"

namespace quarn {
namespace {

// A text and the dump expected of it, one space between trees. Spans are left out, so a row says
// nothing about positions.
struct DumpCase {
  const char* source;
  const char* dump;
};

// A text that fails to lex ends the whole table, because `ASSERT_TRUE` returns from this helper,
// and the error must not be dereferenced as a stream. A wrong dump is only recorded and the next
// row still runs.
void expect_dumps(const DumpCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Result<TokenStream> tokens = lex(cases[i].source, nullptr);
    ASSERT_TRUE(tokens) << cases[i].source << ": "
                        << tokens.error().message(0).text;
    EXPECT_EQ(dump_tokens(*tokens), cases[i].dump) << cases[i].source;
  }
}

TEST(Lexer, LiteralsKeepTheirWholeSourceText) {
  // Source and dump are the same text in each row, so decoding, folding or normalising would show.
  // `0xff_u8` keeps its base, underscore and suffix, and the backslash before a line break stays
  // with the indentation after it. `0x1f32` is one hexadecimal integer because `f32` are digits
  // there, whereas `1f32` is a number with a suffix.
  static constexpr DumpCase kCases[] = {
      {.source = R"("a\n\"b\\" "" "\u{1F600}" "\x7f" "tab	and
newline" "line \
   continued")",
       .dump = R"("a\n\"b\\" "" "\u{1F600}" "\x7f" "tab	and
newline" "line \
   continued")"},
      {.source = R"(r"raw\n" r#"has "quotes""# r###"a "## b"### r"")",
       .dump = R"(r"raw\n" r#"has "quotes""# r###"a "## b"### r"")"},
      {.source = R"(b"bytes\xff" br"raw" br#"x"# b"")",
       .dump = R"(b"bytes\xff" br"raw" br#"x"# b"")"},
      {.source = R"(c"cstr\u{e9}" cr"raw" cr#"x"#)",
       .dump = R"(c"cstr\u{e9}" cr"raw" cr#"x"#)"},
      {.source = R"('a' '\n' '\'' '"' '\u{1F600}' 'é' '\x41' '\\')",
       .dump = R"('a' '\n' '\'' '"' '\u{1F600}' 'é' '\x41' '\\')"},
      {.source = R"(b'a' b'\xff' b'\'' b'\0')",
       .dump = R"(b'a' b'\xff' b'\'' b'\0')"},
      {.source = "\"suffixed\"sfx 'c'x b'a'u8",
       .dump = "\"suffixed\"sfx 'c'x b'a'u8"},
      {.source = "0 42 1_000 0x1F 0xff_u8 0o17 0b1010_1010 7usize 3i128 "
                 "0x1f32 1_u8",
       .dump = "0 42 1_000 0x1F 0xff_u8 0o17 0b1010_1010 7usize 3i128 "
               "0x1f32 1_u8"},
      {.source = "1.0 1e10 1E+3 1.5e-3f64 1f32 2.5_f32 1e_5 0.1",
       .dump = "1.0 1e10 1E+3 1.5e-3f64 1f32 2.5_f32 1e_5 0.1"},
  };
  expect_dumps(kCases, std::size(kCases));
}

TEST(Lexer, DotsAfterNumbersFollowTheCompiler) {
  // A dot joins the number before it unless another dot or the start of a name follows. So `1.` is
  // one literal, `1..2` is `1`, a joint dot, a dot and `2`, and `2.e3` is `2`, a dot and the name
  // `e3` rather than an exponent. After `tuple.` the text `0.1` is a single literal, so whoever
  // reads tuple fields has to split it.
  static constexpr DumpCase kCases[] = {
      {.source = "1.", .dump = "1."},
      {.source = "(1.)", .dump = "( 1. )"},
      {.source = "1..2", .dump = "1 .j . 2"},
      {.source = "1..=2", .dump = "1 .j .j = 2"},
      {.source = "1.foo()", .dump = "1 . foo ( )"},
      {.source = "1._x", .dump = "1 . _x"},
      {.source = "1.0.max(x)", .dump = "1.0 . max ( x )"},
      {.source = "tuple.0.1", .dump = "tuple . 0.1"},
      {.source = "tuple.0 .1", .dump = "tuple . 0 . 1"},
      {.source = "x.0", .dump = "x . 0"},
      {.source = "2.e3", .dump = "2 . e3"},
  };
  expect_dumps(kCases, std::size(kCases));
}

TEST(Lexer, PunctuationIsJointOnlyBeforeGluedPunctuation) {
  // A mark is joint only when the very next character begins another punctuation mark. In `->()`
  // the `-` is joint and the `>` is not, because a group follows. In `;///d` the `;` stands alone
  // although a `/` touches it and the comment turns into a `#`.
  static constexpr DumpCase kCases[] = {
      {.source = "a::b", .dump = "a :j : b"},
      {.source = "a.b", .dump = "a . b"},
      {.source = "->()", .dump = "-j > ( )"},
      {.source = "x += 1", .dump = "x +j = 1"},
      {.source = "..=", .dump = ".j .j ="},
      {.source = "a , ;", .dump = "a , ;"},
      {.source = "#![x]", .dump = "#j ! [ x ]"},
      {.source = "$x ?", .dump = "$ x ?"},
      {.source = "@~^%|&", .dump = "@j ~j ^j %j |j &"},
      // A comment or a lifetime right after punctuation leaves it alone.
      {.source = "=// c\n=", .dump = "= ="},
      {.source = "=/* c */=", .dump = "= ="},
      {.source = "&'a", .dump = "& 'j a"},
      {.source = "='x'", .dump = "= 'x'"},
      {.source = ";///d", .dump = "; # [ doc = \"d\" ]"},
  };
  expect_dumps(kCases, std::size(kCases));
}

TEST(Lexer, IdentifiersLifetimesAndRawIdentifiers) {
  // A lifetime is two trees, a joint `'` and an identifier, so `'a` dumps as `'j a`. The `r#` of a
  // raw name stays part of the name, after the quote too. The combining mark in the last row
  // continues the identifier and is not composed with the letter before it.
  static constexpr DumpCase kCases[] = {
      {.source = "fn _ _x x1 self Self", .dump = "fn _ _x x1 self Self"},
      {.source = "r#fn r#type r#match", .dump = "r#fn r#type r#match"},
      {.source = "'a 'static '_ 'label: loop", .dump = "'j a 'j static 'j _ 'j label : loop"},
      {.source = "<'a, 'b>", .dump = "< 'j a , 'j b >"},
      {.source = "'r#loop", .dump = "'j r#loop"},
      {.source = "größe naïve 日本 Ωμέγα", .dump = "größe naïve 日本 Ωμέγα"},
      {.source = "a\u0301b", .dump = "a\u0301b"},
  };
  expect_dumps(kCases, std::size(kCases));
}

// The identifier tables are packed bounds; their first and last ranges and
// the edges of ranges show a bound read from the wrong bytes.
TEST(Lexer, IdentifierTablesHoldTheirRangeEdges) {
  // What the two lookups must say of one code point: whether it may begin an identifier, and
  // whether it may stand later in one.
  struct CodePointCase {
    uint32_t code_point;
    bool start;
    bool continues;
  };
  // Neighbours on both sides of a bound catch a range that is off by one: `0x2FA1D` is in and
  // `0x2FA1E` is out, and `0xAA` is a range of its own between two refusals. `0x300` and the
  // `0xE01EF` row may continue a name but not start one. `0x10FFFF` is the highest code point
  // there is, so its lookup runs beyond the last range.
  static constexpr CodePointCase kCases[] = {
      {0xA9, false, false},    {0xAA, true, true},     {0xAB, false, false},
      {0x300, false, true},    {0x1EE9B, true, true},  {0x2FA1D, true, true},
      {0x2FA1E, false, false}, {0x3134A, true, true},  {0x3134B, false, false},
      {0xE0100, false, true},  {0xE01EF, false, true}, {0xE01F0, false, false},
      {0x10FFFF, false, false},
  };
  for (const CodePointCase& c : kCases) {
    EXPECT_EQ(is_xid_start(c.code_point), c.start) << std::hex << c.code_point;
    EXPECT_EQ(is_xid_continue(c.code_point), c.continues)
        << std::hex << c.code_point;
  }
}

TEST(Lexer, CommentsVanishAndDocCommentsBecomeAttributes) {
  // A doc comment becomes `#`, a `!` for the inner forms, and a bracket group holding `doc =
  // "..."`. The string is all that stands between the comment marks, leading space included: `///
  // text` gives `" text"`. A line break inside a block is written as `\n`, while the carriage
  // return of a CRLF line end is not part of the text.
  static constexpr DumpCase kCases[] = {
      {.source = "a // line\nb /* block */ c /* outer /* nested */ still */ d",
       .dump = "a b c d"},
      {.source = "/// text\nfn", .dump = "# [ doc = \" text\" ] fn"},
      {.source = "//! inner", .dump = "# ! [ doc = \" inner\" ]"},
      {.source = "/** block */", .dump = "# [ doc = \" block \" ]"},
      {.source = "/*! inner */", .dump = "# ! [ doc = \" inner \" ]"},
      {.source = "/** a /* b */ c */", .dump = "# [ doc = \" a /* b */ c \" ]"},
      {.source = "/** two\n  lines */", .dump = "# [ doc = \" two\\n  lines \" ]"},
      {.source = "///", .dump = "# [ doc = \"\" ]"},
      {.source = "/// crlf\r\nx", .dump = "# [ doc = \" crlf\" ] x"},
      // The text is escaped as the compiler escapes it: quotes of both
      // kinds, backslashes, tabs and invisible characters; other
      // characters stay as they are.
      {.source = "/// \"hi\"# it's a\\b\tc",
       .dump = "# [ doc = \" \\\"hi\\\"# it\\'s a\\\\b\\tc\" ]"},
      {.source = "/// é 😀 zw\u200Bx \x7F", .dump = "# [ doc = \" é 😀 zw\\u{200b}x \\u{7f}\" ]"},
      {.source = "///\u0301x", .dump = "# [ doc = \"\\u{301}x\" ]"},
      // Four slashes, `/***` and `/**/` are ordinary comments.
      {.source = "//// plain\n/*** plain */ /**/ /***/ x", .dump = "x"},
  };
  expect_dumps(kCases, std::size(kCases));
}

TEST(Lexer, DocCommentTokensShareTheCommentSpan) {
  SourceMap map;
  TokenStream tokens = lex_or_die("x //! d\n", &map);
  // The number after `@` is the span id. A group shows three: one after its opening delimiter,
  // then those of the closing delimiter and of the whole group. Here all are 2, as one comment
  // made all these trees.
  EXPECT_EQ(dump_tokens(tokens, true),
            "x@1 #@2 !@2 [@2 doc@2 =@2 \" d\"@2 ]@2@2");
  // The comment `//! d` covers bytes 2 to 7, end exclusive, so the line break at byte 7 is
  // outside.
  const SpanInfo* doc = map.find(tokens[1].span());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->begin_offset, 2u);
  EXPECT_EQ(doc->end_offset, 7u);
}

TEST(Lexer, SpansRecordLinesColumnsAndOffsets) {
  SourceMap map;
  TokenStream tokens = lex_or_die("fn é(\n  'a) {}", &map);
  // Ids are handed out in the order in which trees are completed: `(` is 3, its contents 4 and 5,
  // `)` is 6, and the whole group 7 comes only once it is closed.
  EXPECT_EQ(dump_tokens(tokens, true),
            "fn@1 é@2 (@3 'j@4 a@5 )@6@7 {@8 }@9@10");
  struct Expected {
    uint32_t id, line, column, end_line, end_column, begin_offset, end_offset;
  };
  static constexpr Expected kSpans[] = {
      {.id = 2, .line = 1, .column = 3, .end_line = 1, .end_column = 4,
       .begin_offset = 3, .end_offset = 5},
      {.id = 3, .line = 1, .column = 4, .end_line = 1, .end_column = 5,
       .begin_offset = 5, .end_offset = 6},
      {.id = 4, .line = 2, .column = 2, .end_line = 2, .end_column = 3,
       .begin_offset = 9, .end_offset = 10},
      {.id = 5, .line = 2, .column = 3, .end_line = 2, .end_column = 4,
       .begin_offset = 10, .end_offset = 11},
      {.id = 7, .line = 1, .column = 4, .end_line = 2, .end_column = 5,
       .begin_offset = 5, .end_offset = 12},
  };
  for (const Expected& e : kSpans) {
    const SpanInfo* info = map.find(Span{e.id});
    ASSERT_NE(info, nullptr) << e.id;
    EXPECT_EQ(info->begin.line, e.line) << e.id;
    EXPECT_EQ(info->begin.column, e.column) << e.id;
    EXPECT_EQ(info->end.line, e.end_line) << e.id;
    EXPECT_EQ(info->end.column, e.end_column) << e.id;
    EXPECT_EQ(info->begin_offset, e.begin_offset) << e.id;
    EXPECT_EQ(info->end_offset, e.end_offset) << e.id;
  }
  EXPECT_EQ(map.find(Span::call_site()), nullptr);
  EXPECT_EQ(map.find(Span{99}), nullptr);
}

TEST(Lexer, MapIsSharedBetweenTextsAndFixedSpanWithoutOne) {
  // The second text goes on from the ids of the first, so spans from both stay distinct within one
  // map.
  SourceMap map;
  TokenStream first = lex_or_die("a", &map);
  TokenStream second = lex_or_die("b", &map);
  EXPECT_EQ(first[0].span(), Span{1});
  EXPECT_EQ(second[0].span(), Span{2});
  EXPECT_EQ(map.size(), 3u);

  // Without a map each tree, both delimiters and the two halves of the lifetime included, gets the
  // one span passed in.
  Result<TokenStream> fixed = lex("x::y [z] 'a", nullptr, Span{42});
  ASSERT_TRUE(fixed);
  EXPECT_EQ(dump_tokens(*fixed, true),
            "x@42 :j@42 :@42 y@42 [@42 z@42 ]@42@42 'j@42 a@42");
}

// The first message expected for a bad text and where it starts, with lines from 1 and columns
// from 0.
struct ErrorCase {
  const char* source;
  const char* message;
  uint32_t line;
  uint32_t column;
};

TEST(Lexer, MalformedTextFailsAtThePlace) {
  static constexpr ErrorCase kCases[] = {
      {"x \"open", "unterminated double quote string", 1, 2},
      {"b\"open", "unterminated double quote byte string", 1, 0},
      {"r#\"open\"", "unterminated raw string", 1, 0},
      {"r#x\"", "prefix `r#x` is unknown", 1, 0},
      {"r##a\"\"##", "found invalid character; only `#` is allowed in raw string delimitation: a", 1, 3},
      {"a /* open /* */", "unterminated block comment", 1, 2},
      {"/** open", "unterminated block doc-comment", 1, 0},
      {"'\\n", "unterminated character literal", 1, 0},
      {"b'a", "unterminated byte constant", 1, 0},
      {"''", "empty character literal", 1, 1},
      {"'ab'", "character literal may only contain one codepoint", 1, 1},
      {"'0a", "lifetimes cannot start with a number", 1, 0},
      {"  \\", "unknown start of token: \\", 1, 2},
      {"a `b`", "unknown start of token: `", 1, 2},
      {"x\n\x01", "unknown start of token: \\u{1}", 2, 0},
      {"\xc2\xa0", "unknown start of token: \xc2\xa0", 1, 0},
      // Symbols beyond ASCII are no identifiers: the compiler would refuse
      // an identifier made of them when the tokens go back.
      {"a \u2100", "unknown start of token: \u2100", 1, 2},
      {"a\u00D7", "unknown start of token: \u00D7", 1, 1},
      {"ok\n  \xff", "source text is not valid UTF-8", 2, 2},
      {"(a]", "mismatched closing delimiter: `]`", 1, 2},
      {"a)", "unexpected closing delimiter: `)`", 1, 1},
      {"{ (\n", "this file contains an unclosed delimiter", 1, 2},
      {"r#crate", "`crate` cannot be a raw identifier", 1, 0},
      {"r#_ ", "`_` cannot be a raw identifier", 1, 0},
      {"r#self r#super r#Self", "`self` cannot be a raw identifier", 1, 0},
      {"foo\"x\"", "prefix `foo` is unknown", 1, 0},
      {"k#x", "prefix `k` is unknown", 1, 0},
      {"0x", "no valid digits found for number", 1, 0},
      {"0b102", "invalid digit for a base 2 literal", 1, 4},
      {"0o8", "invalid digit for a base 8 literal", 1, 2},
      {"0x1.5", "hexadecimal float literal is not supported", 1, 0},
      {"1e", "expected at least one digit in exponent", 1, 0},
      {"1.0e+", "expected at least one digit in exponent", 1, 0},
      {"\"\\q\"", "unknown character escape: `q`", 1, 1},
      {"\"\\x80\"", "out of range hex escape", 1, 1},
      {"\"\\x4\"", "numeric character escape is too short", 1, 1},
      {"\"\\u{110000}\"", "invalid unicode character escape", 1, 1},
      {"\"\\u{D800}\"", "invalid unicode character escape", 1, 1},
      {"\"\\u{1234567}\"", "overlong unicode escape", 1, 1},
      {"\"\\u{_1}\"", "invalid start of unicode escape: `_`", 1, 4},
      {"\"\\u12\"", "incorrect unicode escape sequence", 1, 1},
      {"\"\\u{12\"", "unterminated unicode escape", 1, 1},
      {"b\"\\u{41}\"", "unicode escape in byte string", 1, 2},
      {"b\"é\"", "non-ASCII character in byte string literal", 1, 2},
      {"b'é'", "non-ASCII character in byte literal", 1, 2},
      {"br\"é\"", "non-ASCII character in raw byte string literal", 1, 3},
      {"c\"\\0\"", "null characters in C string literals are not supported", 1, 2},
      {"\"a\rb\"", "bare CR not allowed in string, use \\r instead", 1, 2},
      {"r\"a\rb\"", "bare CR not allowed in raw string", 1, 3},
      {"'\t'", "character constant must be escaped: `\\t`", 1, 1},
      {"'r#_", "`_` cannot be a raw lifetime", 1, 0},
      {"\"\\u{}\"", "empty unicode escape", 1, 1},
      {"\"\\u{12g}\"", "invalid character in unicode escape: `g`", 1, 6},
      {"/// a\rb", "bare CR not allowed in doc-comment", 1, 5},
  };
  for (const ErrorCase& c : kCases) {
    // A fresh map for each row. The map is needed to turn the start of the message back into a
    // line and column.
    SourceMap map;
    Result<TokenStream> tokens = lex(c.source, &map);
    ASSERT_FALSE(tokens) << c.source;
    const ErrorMessage message = tokens.error().message(0);
    EXPECT_EQ(message.text, c.message) << c.source;
    const SpanInfo* at = map.find(message.start);
    ASSERT_NE(at, nullptr) << c.source;
    EXPECT_EQ(at->begin.line, c.line) << c.source;
    EXPECT_EQ(at->begin.column, c.column) << c.source;
  }
}

TEST(Lexer, ErrorWithoutMapStandsAtTheFixedSpan) {
  Result<TokenStream> tokens = lex("\"open", nullptr, Span{9});
  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error().message(0).start, Span{9});
  EXPECT_EQ(tokens.error().message(0).end, Span{9});
}

TEST(Lexer, DeepNestingNeitherRecursesNorCrashes) {
  // A stack frame per level would be liable to exhaust the stack at this depth.
  constexpr size_t kDepth = 100000;
  std::string source(kDepth, '(');
  source += "x";
  source.append(kDepth, ')');
  Result<TokenStream> tokens = lex(source, nullptr);
  ASSERT_TRUE(tokens);
  const TokenStream* level = &*tokens;
  size_t depth = 0;
  // Goes down one group at a time and stops at the level that holds `x`, which is no group.
  while (level->size() == 1 && (*level)[0].is_group()) {
    level = &(*level)[0].group().stream();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  ASSERT_EQ(level->size(), 1u);
  EXPECT_TRUE((*level)[0].is_keyword("x"));

  // Unclosed at the same depth: the half-built levels go away cleanly.
  source.resize(kDepth + 1);
  // The cut at `kDepth + 1` leaves all the opening parentheses and the `x`, but not one closing
  // parenthesis.
  EXPECT_FALSE(lex(source, nullptr));
  // Deep block comments nest without recursion too.
  std::string comment;
  // The closing marks match the opening ones exactly, so `y` is seen only if each level was
  // counted.
  for (size_t i = 0; i < kDepth; ++i) comment += "/*";
  for (size_t i = 0; i < kDepth; ++i) comment += "*/";
  Result<TokenStream> none = lex(comment + " y", nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(dump_tokens(*none), "y");
}

TEST(Lexer, NoInputReadsPastItsEnd) {
  // Every prefix of text rich in multi-character forms ends in tokens or an
  // error; run under the sanitizers this catches reads past the buffer.
  const std::string text =
      "r##\"a\"## br#\"b\"# c\"c\" b'\\x00' '\\u{1F600}' 'a /*! d */ ///e\n"
      "0x1f 1.5e-3 r#x \"\\\n\" /* /* */ */ 'r#a é\xe6\x97\xa5";
  // Runs from the empty text to the full one, both included. Some cuts fall inside a multi-byte
  // character, which leaves invalid UTF-8 at the end.
  for (size_t length = 0; length <= text.size(); ++length) {
    // An exact-size heap copy, so that the sanitizers see any overread.
    std::vector<char> copy(text.begin(), text.begin() + length);
    // The view has no terminating zero after it, so the lexer has only the length to stop at.
    std::string_view prefix(copy.data(), copy.size());
    (void)lex(prefix, nullptr);
    // The second run also records positions for the same prefix.
    SourceMap map;
    (void)lex(prefix, &map);
  }
}

}  // namespace
}  // namespace quarn
