/*
 * Checks the text that `print_tokens` makes of a token stream, in its default layout and in the
 * others. The exact spacing is pinned by tables, and the round trip test asks for what matters
 * more: printed text must lex back to the same trees with the same jointness.
 */
#include "syntax/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/builder.h"
#include "test_support.h"

namespace quarn {
namespace {

TEST(Printer, WritesReadableRust) {
  struct Case {
    const char* source;
    const char* printed;
  };
  // Joint marks are glued and other trees get one space between them, so `->` survives and `::` is
  // set apart from the names. Parentheses and brackets hug their contents, and braces are padded
  // unless empty.
  static constexpr Case kCases[] = {
      {.source = "fn main() {}", .printed = "fn main () {}"},
      {.source = "let x = a::b(1, 2);", .printed = "let x = a :: b (1 , 2) ;"},
      {.source = "{ x }", .printed = "{ x }"},
      {.source = "[ x ]", .printed = "[x]"},
      {.source = "&'a T", .printed = "& 'a T"},
      {.source = "x->y", .printed = "x -> y"},
      {.source = "a..=b", .printed = "a ..= b"},
      {.source = "r#type r\"raw\" b'x'", .printed = "r#type r\"raw\" b'x'"},
      {.source = "/// d", .printed = "# [doc = \" d\"]"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(print_tokens(lex_or_die(c.source)), c.printed) << c.source;
  }
}

TEST(Printer, LineLayoutBreaksAfterStatementsAttributesAndBlocks) {
  TokenStream tokens = lex_or_die(
      "#[test] fn f() { let v = vec![1]; if a { b; } else { c } g(|| { d; }); "
      "struct S { x: u8 } } fn g() {}");
  // Each open brace adds four spaces. `else`, `)` and `;` stay on the line of a closing brace, and
  // an empty `{}` is not broken.
  EXPECT_EQ(print_tokens(tokens, Layout::Lines),
            "# [test]\n"
            "fn f () {\n"
            "    let v = vec ! [1] ;\n"
            "    if a {\n"
            "        b ;\n"
            "    } else {\n"
            "        c\n"
            "    }\n"
            "    g (|| {\n"
            "        d ;\n"
            "    }) ;\n"
            "    struct S {\n"
            "        x : u8\n"
            "    }\n"
            "}\n"
            "fn g () {}");
}

TEST(Printer, InvisibleGroupsShowOnlyTheirContents) {
  TokenStream inner = lex_or_die("a + b");
  TokenStream outer;
  // The empty invisible group must leave no trace, not even a second space before `y`.
  TokenBuilder(outer)
      .ident("x", Span{})
      .punct('*', Span{})
      .group(Delimiter::None, std::move(inner), Span{})
      .group(Delimiter::None, TokenStream(), Span{})
      .ident("y", Span{});
  EXPECT_EQ(print_tokens(outer), "x * a + b y");
}

TEST(Printer, JointSlashesDoNotBecomeComments) {
  // Tokens the core builds may put `/` joint before `/` or `*`; written
  // glued they would read back as a comment.
  TokenStream tokens;
  TokenBuilder(tokens).joint('/', Span{}).joint('/', Span{}).punct('*', Span{});
  std::string printed = print_tokens(tokens);
  EXPECT_EQ(printed, "/ / *");
  // Read back, these are three marks that stand alone; the jointness is given up to keep them
  // apart.
  EXPECT_EQ(dump_tokens(lex_or_die(printed)), "/ / *");
}

TEST(Printer, PrintedTokensLexBackToTheSameTokens) {
  const char* const kSources[] = {
      "#![allow(dead_code)]\n"
      "/// Doc with \"quotes\" and a \\ backslash.\n"
      "#[quarn::main(flavor = \"current_thread\", worker_threads = 0x10)]\n"
      "pub(crate) async fn r#async<'a, T: ?Sized + 'a>(x: &'a mut T) -> "
      "Result<Vec<u8>, Box<dyn std::error::Error>> where T: Send {\n"
      "    let _ = x.0.1 + 1. + 1..2 + 'c' as u32 + b'\\n' as u32;\n"
      "    'outer: loop { break 'outer; }\n"
      "    let s = r#\"raw \"quoted\"\"# ; let c = c\"c\"; let b = br\"b\";\n"
      "    x <<= 2; y >>= 3; z ||= !w; a != b && c == d; f::<T>()?;\n"
      "    macro_rules! m { ($($t:tt)*) => { $($t)* }; }\n"
      "    Ok(vec![1u8, 2_u8, 0b11, 1e-3f64 as u8])\n"
      "}\n",
      "select_priv_declare_output_enum!( _ _ _ )",
      "Some(ref mut x @ 1..=5) | None",
      "fn f() { a;; b }",
  };
  for (const char* source : kSources) {
    // The doc comment is already an attribute here, so the comparison is between trees, not with
    // the source.
    TokenStream first = lex_or_die(source);
    for (Layout layout : {Layout::OneLine, Layout::Lines, Layout::Readable}) {
      std::string printed = print_tokens(first, layout);
      TokenStream second = lex_or_die(printed);
      // The dump shows jointness, so a mark wrongly glued or split fails here.
      EXPECT_EQ(dump_tokens(second), dump_tokens(first)) << printed;
      // Printing the reread tokens gives the same text, so the layout depends on nothing that
      // lexing loses.
      EXPECT_EQ(print_tokens(second, layout), printed);
    }
  }
}

TEST(Printer, DeepNestingPrintsWithoutRecursion) {
  constexpr size_t kDepth = 100000;
  std::string source(kDepth, '[');
  source.append(kDepth, ']');
  // Brackets take no inner spaces, so the output equals the input character for character.
  std::string printed = print_tokens(lex_or_die(source));
  EXPECT_EQ(printed, source);
}

}  // namespace
}  // namespace quarn
