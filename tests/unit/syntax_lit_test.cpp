/*
 * Checks how literal tokens are classified and split into value and suffix, how integer digits
 * become a 64-bit number, and how a path held in a string is turned into tokens. The literal tests
 * build a fixture from source text or a token, then query the `Lit` it provides; the integer test
 * passes that literal's digits and radix on to `parse_u64`. The path tests call `parse_path_at` on
 * text directly and, in the last one, use the lexer and path parser as the reference for the right
 * answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/cursor.h"
#include "syntax/lexer.h"
#include "syntax/lit.h"
#include "lit_support.h"
#include "syntax/path.h"
#include "test_support.h"

namespace quarn {
namespace {

// The expected reading of one literal. For quoted forms `value` is the decoded content; for
// numbers it is the digits as written, without the radix prefix but with underscores, and for
// `Verbatim` it is empty.
struct LitCase {
  std::string_view source;
  LitKind kind;
  std::string_view value;
  // Rows that leave this out still assert something: that no suffix was split off.
  std::string_view suffix = "";
};

// Several rows fix where a number ends and its suffix begins. `1_000_usize` keeps the last
// underscore in the value, `0x01_f32` has no suffix because `f`, `3` and `2` are hex digits, and
// `5f32` stays an `Int` despite its float suffix.
TEST(LitClassify, KindValueAndSuffix) {
  using namespace std::string_view_literals;
  // The `sv` on the second row keeps the text after its embedded NUL; built from a plain C string,
  // the view would end there. In the rows with a backslash before a line break, the break and the
  // blanks after it vanish, while the space before the backslash stays.
  const LitCase cases[] = {
      {.source = R"("plain")", .kind = LitKind::Str, .value = "plain"},
      {.source = R"("a\n\r\t\\\0\'\"")", .kind = LitKind::Str,
       .value = "a\n\r\t\\\0'\""sv},
      {.source = R"("\x7f\u{48}\u{1F600}\u{10_FFFF}")", .kind = LitKind::Str,
       .value = "\x7f" "H" "\xF0\x9F\x98\x80" "\xF4\x8F\xBF\xBF"},
      {.source = "\"one \\\n   \t two\"", .kind = LitKind::Str,
       .value = "one two"},
      {.source = "\"crlf \\\r\n  end\"", .kind = LitKind::Str,
       .value = "crlf end"},
      {.source = R"(r"C:\raw")", .kind = LitKind::Str, .value = R"(C:\raw)"},
      {.source = R"(r##"a "# b"##)", .kind = LitKind::Str,
       .value = R"(a "# b)"},
      {.source = R"("quarn1"suffix)", .kind = LitKind::Str,
       .value = "quarn1", .suffix = "suffix"},
      {.source = R"(b"\xff\n")", .kind = LitKind::ByteStr,
       .value = "\xff\n"},
      {.source = R"(br#"x"#)", .kind = LitKind::ByteStr, .value = "x"},
      {.source = R"(r##"a"#"##s)", .kind = LitKind::Str, .value = R"(a"#)",
       .suffix = "s"},
      {.source = R"(c"\u{e9}\xff")", .kind = LitKind::CStr,
       .value = "\xC3\xA9\xff"},
      {.source = R"(b'\x80')", .kind = LitKind::Byte, .value = "\x80"},
      {.source = R"('\'')", .kind = LitKind::Char, .value = "'"},
      {.source = "'\xC3\xA9'", .kind = LitKind::Char, .value = "\xC3\xA9"},
      {.source = "'x'c", .kind = LitKind::Char, .value = "x", .suffix = "c"},
      {.source = "4u8", .kind = LitKind::Int, .value = "4", .suffix = "u8"},
      {.source = "1_000_usize", .kind = LitKind::Int, .value = "1_000_",
       .suffix = "usize"},
      {.source = "0x1Fu8", .kind = LitKind::Int, .value = "1F",
       .suffix = "u8"},
      {.source = "0x01_f32", .kind = LitKind::Int, .value = "01_f32"},
      {.source = "0b________1", .kind = LitKind::Int, .value = "________1"},
      {.source = "5f32", .kind = LitKind::Int, .value = "5", .suffix = "f32"},
      {.source = "1.5", .kind = LitKind::Float, .value = "1.5"},
      {.source = "2.", .kind = LitKind::Float, .value = "2."},
      {.source = "12E+99_f64", .kind = LitKind::Float, .value = "12E+99_",
       .suffix = "f64"},
      {.source = "1e3", .kind = LitKind::Float, .value = "1e3"},
      // Forms the host lexer refuses stay source text.
      {.source = "0b12", .kind = LitKind::Verbatim, .value = ""},
      {.source = "0x", .kind = LitKind::Verbatim, .value = ""},
      {.source = "1e", .kind = LitKind::Verbatim, .value = ""},
      {.source = R"("\q")", .kind = LitKind::Verbatim, .value = ""},
      {.source = R"("\u{D800}")", .kind = LitKind::Verbatim, .value = ""},
      {.source = R"("\x80")", .kind = LitKind::Verbatim, .value = ""},
      {.source = R"(b"é")", .kind = LitKind::Verbatim, .value = ""},
      {.source = R"(c"\0")", .kind = LitKind::Verbatim, .value = ""},
      {.source = "'ab'", .kind = LitKind::Verbatim, .value = ""},
      {.source = R"("open)", .kind = LitKind::Verbatim, .value = ""},
      {.source = R"(r#"open")", .kind = LitKind::Verbatim, .value = ""},
      {.source = R"("x"_)", .kind = LitKind::Verbatim, .value = ""},
  };
  for (const LitCase& c : cases) {
    std::unique_ptr<LitFixture> fixture = lit_from_source(c.source, Span{5});
    Lit lit = fixture->lit();
    EXPECT_EQ(lit.kind(), c.kind) << c.source;
    EXPECT_EQ(lit.value(), c.value) << c.source;
    EXPECT_EQ(lit.suffix(), c.suffix) << c.source;
    // Must hold for every kind, `Verbatim` included, since there the source text is all that
    // remains of the literal.
    EXPECT_EQ(lit.source_text(), c.source);
    EXPECT_EQ(lit.span(), Span{5});
  }
}

// `true` and `false` arrive as identifier tokens, not literal tokens, so the fixtures are built
// from token trees here instead of from source text.
TEST(LitClassify, BooleansAreTheIdentifiersTrueAndFalse) {
  LitFixture yes(TokenTree::ident("true", Span{3}));
  EXPECT_EQ(yes.lit().kind(), LitKind::Bool);
  EXPECT_TRUE(yes.lit().bool_value());
  EXPECT_EQ(yes.lit().span(), Span{3});
  LitFixture no(TokenTree::ident("false", Span{3}));
  EXPECT_EQ(no.lit().kind(), LitKind::Bool);
  EXPECT_FALSE(no.lit().bool_value());
  LitFixture quoted(TokenTree::literal("\"true\"", Span{3}));
  EXPECT_EQ(quoted.lit().kind(), LitKind::Str);
  // Asking a string for its boolean gives false even when its content reads `true`, so callers
  // must check the kind to tell this from a real `false`.
  EXPECT_FALSE(quoted.lit().bool_value());
}

// The digits and radix of an integer literal, converted as the options
// that take an integer do.
TEST(LitInt, EveryRadixToSixtyFourBits) {
  struct IntCase {
    std::string_view source;
    uint64_t value;
    // The expected error text; empty means the conversion succeeds.
    std::string_view failure;
  };
  // The limit is tested from both sides in two radixes: 18446744073709551615 and sixteen hex `F`
  // digits are the largest value that fits, and one more, 18446744073709551616 or `0x1` followed
  // by sixteen zeros, must be refused. Smaller rows check the radix itself, as `0o17` is 8 + 7 =
  // 15.
  const IntCase cases[] = {
      {.source = "0", .value = 0, .failure = ""},
      {.source = "4u8", .value = 4, .failure = ""},
      {.source = "0x10", .value = 16, .failure = ""},
      {.source = "0o17", .value = 15, .failure = ""},
      {.source = "0b1010_1010", .value = 170, .failure = ""},
      {.source = "1_000_000i64", .value = 1000000, .failure = ""},
      {.source = "18446744073709551615", .value = UINT64_MAX, .failure = ""},
      {.source = "0xFFFF_FFFF_FFFF_FFFF", .value = UINT64_MAX, .failure = ""},
      {.source = "18446744073709551616", .value = 0,
       .failure = "number too large to fit in target type"},
      {.source = "0x1_0000_0000_0000_0000", .value = 0,
       .failure = "number too large to fit in target type"},
      {.source = "99999999999999999999999999999u8", .value = 0,
       .failure = "number too large to fit in target type"},
  };
  for (const IntCase& c : cases) {
    std::unique_ptr<LitFixture> fixture = lit_from_source(c.source, Span{9});
    Lit lit = fixture->lit();
    ASSERT_EQ(lit.kind(), LitKind::Int) << c.source;
    uint64_t value = 0;
    // The suffix is not passed on, so the range checked is that of 64 bits and not of a type such
    // as `u8`. The digits still contain their underscores, which the conversion has to skip.
    EXPECT_EQ(parse_u64(lit.value(), lit.radix(), value), c.failure)
        << c.source;
    // On failure the output number is not compared, so the zeros in those rows are only fillers.
    if (c.failure.empty()) {
      EXPECT_EQ(value, c.value) << c.source;
    }
  }
}

TEST(LitPath, EveryTokenAtTheLiteralSpan) {
  // Raw identifiers, a leading `::` and blanks around the path or its separators are all accepted.
  for (std::string_view text : {"quarn1", "::my_root::quarn", "crate::rt",
                                "r#async::x", " spaced :: out "}) {
    Result<TokenStream> path = parse_path_at(text, Span{42});
    ASSERT_TRUE(path.has_value()) << text;
    ASSERT_FALSE(path->empty());
    for (const TokenTree& tree : *path) EXPECT_EQ(tree.span(), Span{42});
  }
  Result<TokenStream> rooted = parse_path_at("::my_root::quarn", Span{42});
  // Each `::` is two colon tokens, the first marked `j` as joined to the next; a lone or wrongly
  // spaced colon would show up here.
  EXPECT_EQ(dump_tokens(*rooted), ":j : my_root :j : quarn");
}

// Some rows hold no path at all, while others, such as `a b`, `a,b` and `a::b;`, start with a good
// one. The latter must fail as well, since text left over after the path is an error.
TEST(LitPath, OnlyOneWholePath) {
  for (std::string_view text :
       {"", "1abc", "a b", "a::", "a,b", "quarn<T>", "\"x\"", "a::b;", "(a)",
        "'lifetime", "\"unterminated"}) {
    EXPECT_FALSE(parse_path_at(text, Span{42}).has_value()) << text;
  }
}

// The path of `crate = "..."` is split by a scanner of its own, not by the
// lexer; whatever the text, it must come out as the lexer's tokens read as
// one path would.
TEST(LitPath, ScannerAgreesWithTheLexer) {
  using namespace std::string_view_literals;
  // No expected outcome is listed; the lexer decides it for each row. Comments appear in many
  // forms because an ordinary one counts as blank space, while a doc comment produces tokens and
  // so cannot be part of a path. The `sv` suffix matters for the final row, whose NUL would
  // otherwise be cut off.
  for (std::string_view text :
       {"quarn"sv, "::a::b"sv, "a :: b"sv, "a: :b"sv, "a:::b"sv, ":"sv,
        "crate::x"sv, "self::x"sv, "super::super::x"sv, "Self"sv, "_"sv,
        "r#async"sv, "r#crate"sv, "r#_"sv, "r#a#"sv, "r#"sv, "r\"x\""sv,
        "b\"x\""sv, "a'b"sv, "a#b"sv, "\u00e9t\u00e9::x"sv, "a\u00a0b"sv,
        "\u2028a\u2029"sv, "a\u0085::b"sv, "\xEF\xBB\xBFquarn"sv,
        "a\xEF\xBB\xBF"sv, "a\xFF"sv, "a // note"sv, "a /* x /* y */ */ ::b"sv,
        "a /* open"sv, "a /// doc"sv, "a //// not doc"sv, "a //! inner"sv,
        "a /** doc */"sv, "a /**/ ::b"sv, "a /*** x */"sv, "a /*! x */"sv,
        "a // x\n::b"sv, "\ta\r\n::\vb"sv, "a1::_b2"sv, "1a"sv,
        "a::1"sv, "a.b"sv, "a:/**/:b"sv, "a:=b"sv, "\U0001F600"sv, "a\x00"sv}) {
    Result<TokenStream> scanned = parse_path_at(text, Span{42});
    // Stays false when lexing itself fails, so text the lexer refuses must be refused by the
    // scanner too.
    bool lexed_path = false;
    std::string lexed_tokens;
    // The fixed span puts all the lexer's tokens at the same place as the scanner's, which lets
    // the dumps be compared with spans included.
    if (Result<TokenStream> tokens = lex(text, nullptr, Span{42})) {
      TokenBuffer buffer(*tokens, Span{42});
      Cursor cursor = buffer.begin();
      SyntaxTree path;
      // `parse_path` alone is not enough, as it can succeed on a prefix: for `a#b` it may read
      // `a`, and only the end-of-input test rejects the rest.
      lexed_path = parse_path(cursor, PathStyle::Mod, path).has_value() &&
                   cursor.eof();
      lexed_tokens = dump_tokens(*tokens, true);
    }
    // Has to stop the test on a mismatch, because `*scanned` below is valid only if the scanner
    // succeeded as well.
    ASSERT_EQ(scanned.has_value(), lexed_path) << text;
    if (lexed_path) {
      EXPECT_EQ(dump_tokens(*scanned, true), lexed_tokens) << text;
    }
  }
}

}  // namespace
}  // namespace quarn
