// Input far deeper and larger than real code, through every macro, both
// as the core's own call and across the C interface as the bridge sends it
// (groups lazily, by handle): each ends in an expansion or a clean error,
// never in a crash or an exhausted stack.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../boundary/fake_bridge.h"
#include "fuzz/harness.h"
#include "macros/abi.h"
#include "macros/macros.h"
#include "syntax/lexer.h"
#include "test_support.h"

namespace quarn {
namespace {

// Levels of nesting, and also the number of repeats in the flat cases: the 11 bytes of `let x = 1;
// ` come to 1.1 million.
constexpr int kDepth = 100'000;

// `times` must not be negative, since the cast would turn it into an enormous reservation.
std::string repeat(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The closing piece is repeated as it stands and may hold more than a bracket: nest("[", "u8", ";
// 1]", 2) gives `[[u8; 1]; 1]`.
std::string nest(std::string_view open, std::string_view middle,
                 std::string_view close, int depth = kDepth) {
  return repeat(open, depth) + std::string(middle) + repeat(close, depth);
}

// What a case expects of the core's own call; it selects the check made in expect_outcome.
enum class Outcome {
  Expanded,   // an answer without a compile error at its end
  Error,      // an answer that ends in the compile-error form
  Unchanged,  // the input handed back as it came
  Abandoned,
};

// The input is built when the case runs: some of it is megabytes long.
using Text = std::string (*)();

// One row of the table. Both inputs are plain function pointers, so a lambda used for them must
// not capture anything.
struct Case {
  const char* name;
  MacroId macro;
  Text arguments;
  Text item;
  Outcome outcome;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The form ends in the name, `!` and the brace group, so the name is third from the end: index 5
// in an answer of exactly eight trees. The size check comes first because the subtraction is
// unsigned and would wrap on a short stream.
bool ends_in_compile_error(const TokenStream& tokens) {
  if (tokens.size() < 8) return false;
  const TokenTree& name = tokens[tokens.size() - 3];
  return name.is_ident() && name.text() == "compile_error" &&
         tokens.back().is_group(Delimiter::Brace);
}

std::string none() { return ""; }
std::string empty_main() { return "async fn main() {}"; }
std::string empty_parens() { return nest("(", "", ")"); }
// One huge token instead of deep nesting: the rows put these ten million letters between quotes.
std::string ten_megabytes() { return repeat("a", 10'000'000); }

// Depth in a function body or an outer attribute is expected to expand, while depth in a
// parameter, return type, bound or attribute argument must give an error. Patterns, however deep,
// must come back as they were. A new row needs a name of its own, because the name becomes part of
// the test's name.
const Case kCases[] = {
    {"ExpressionInABody", MacroId::Main, none,
     [] { return "async fn main() { let x = " + nest("(", "1", ")") + "; }"; },
     Outcome::Expanded},
    {"BlocksInABody", MacroId::Test, none,
     [] { return "async fn t() " + nest("{", "", "}"); }, Outcome::Expanded},
    {"ParameterPatternInParentheses", MacroId::MainRt, none,
     [] { return "async fn f(" + nest("(", "x", ")") + ": u8) {}"; },
     Outcome::Error},
    {"ParameterPatternOfReferences", MacroId::Main, none,
     [] { return "async fn f(" + repeat("& ", kDepth) + "x: u8) {}"; },
     Outcome::Error},
    {"ParameterTypeOfReferences", MacroId::TestRt, none,
     [] { return "async fn t(x: " + repeat("& ", kDepth) + "u8) {}"; },
     Outcome::Error},
    {"ParameterTypeOfArrays", MacroId::Main, none,
     [] { return "async fn f(x: " + nest("[", "u8", "; 1]") + ") {}"; },
     Outcome::Error},
    {"ReturnTypeOfGenericArguments", MacroId::Main, none,
     [] { return "async fn f() -> " + nest("Vec<", "u8", ">") + " {}"; },
     Outcome::Error},
    {"BoundOfFunctionTraits", MacroId::Test, none,
     [] { return "async fn t<T: " + nest("Fn(", "", ")") + ">() {}"; },
     Outcome::Error},
    {"AttributeArgumentValue", MacroId::Main,
     [] { return "flavor = " + nest("(", "1", ")"); }, empty_main,
     Outcome::Error},
    {"AttributeArgumentList", MacroId::Test, [] { return nest("a(", "", ")"); },
     empty_main, Outcome::Error},
    {"OuterAttributeOfTheFunction", MacroId::Main, none,
     [] { return "#[doc" + empty_parens() + "] async fn main() {}"; },
     Outcome::Expanded},
    {"ItemThatIsNoFunction", MacroId::Main, none,
     [] { return "struct S" + empty_parens() + ";"; }, Outcome::Error},
    {"AlwaysFailingAttribute", MacroId::MainFail, empty_parens,
     [] { return nest("{", "", "}"); }, Outcome::Expanded},
    {"OutputEnumInput", MacroId::SelectPrivDeclareOutputEnum, empty_parens,
     none, Outcome::Expanded},
    {"OutputEnumInputInBrackets", MacroId::SelectPrivDeclareOutputEnum,
     [] { return nest("[", "", "]"); }, none, Outcome::Expanded},
    {"PatternInTupleStructs", MacroId::SelectPrivCleanPattern,
     [] { return nest("Some(", "ref x", ")"); }, none, Outcome::Unchanged},
    {"PatternInTuples", MacroId::SelectPrivCleanPattern,
     [] { return nest("(", "ref x", ",)"); }, none, Outcome::Unchanged},
    {"PatternOfReferences", MacroId::SelectPrivCleanPattern,
     [] { return repeat("&mut ", kDepth) + "ref x"; }, none,
     Outcome::Unchanged},
    {"PatternOfBindings", MacroId::SelectPrivCleanPattern,
     [] { return repeat("ref mut x @ ", kDepth) + "_"; }, none,
     Outcome::Unchanged},
    {"HundredThousandStatements", MacroId::Main, none,
     [] { return "async fn main() { " + repeat("let x = 1; ", kDepth) + "}"; },
     Outcome::Expanded},
    {"TenMegabyteStringInTheBody", MacroId::Test, none,
     [] { return "async fn t() { let s = \"" + ten_megabytes() + "\"; }"; },
     Outcome::Expanded},
    {"TenMegabyteStringAsCratePath", MacroId::Main,
     [] { return "crate = \"" + ten_megabytes() + "\""; }, empty_main,
     Outcome::Expanded},
    {"TenMegabyteStringAsPattern", MacroId::SelectPrivCleanPattern,
     [] { return "\"" + ten_megabytes() + "\""; }, none, Outcome::Unchanged},
};

void expect_outcome(const Case& c, const TokenStream& arguments,
                    const Expansion& expansion) {
  // A failure here leaves only this function, so the test still goes on to the comparison across
  // the C interface.
  ASSERT_EQ(expansion.abandoned, c.outcome == Outcome::Abandoned)
      << c.name << ": " << expansion.abandon_message;
  switch (c.outcome) {
    case Outcome::Expanded:
      EXPECT_FALSE(expansion.tokens.empty()) << c.name;
      // MainFail answers with the compile-error form even when all goes well, so its row counts as
      // Expanded and the end of its answer is not looked at.
      if (c.macro != MacroId::MainFail) {
        EXPECT_FALSE(ends_in_compile_error(expansion.tokens)) << c.name;
      }
      break;
    case Outcome::Error:
      EXPECT_TRUE(ends_in_compile_error(expansion.tokens)) << c.name;
      break;
    case Outcome::Unchanged:
      // Compared with the arguments and not the item, because the rows that expect Unchanged
      // belong to the pattern macro, which takes its input there.
      EXPECT_TRUE(fuzz::same_tokens(expansion.tokens, arguments)) << c.name;
      break;
    case Outcome::Abandoned:
      break;
  }
}

// Across the C interface, as the bridge sends the input, the call answers
// alike; a pattern handed back goes back as the host's own trees.
void expect_same_across_the_c_interface(const Case& c,
                                        const TokenStream& arguments,
                                        const TokenStream& item,
                                        const Expansion& expansion) {
  // The views and the host are passed by address, so they are named locals that outlive the call,
  // as do the streams the views were taken from.
  quarn::testing::FakeBridge bridge;
  const abi::FlatStream sent_arguments = bridge.send(arguments);
  const abi::FlatStream sent_item = bridge.send(item);
  const QuarnStreamView arguments_view = sent_arguments.view();
  const QuarnStreamView item_view = sent_item.view();
  const QuarnHost host = bridge.host();
  const quarn::testing::Answer answer =
      quarn::testing::take_answer(quarn_expand(
          static_cast<uint32_t>(c.macro), &arguments_view, &item_view, &host));
  EXPECT_EQ(answer.abandoned, expansion.abandoned)
      << c.name << ": " << answer.message;
  EXPECT_EQ(answer.message, expansion.abandon_message) << c.name;
  // Equal handles, tree by tree and in order, show that the host gets back what it sent and not a
  // rebuilt copy that merely looks the same. The sizes are asserted first so that the loop can
  // index both lists.
  if (c.outcome == Outcome::Unchanged) {
    ASSERT_EQ(answer.tokens.size(), sent_arguments.tokens.size()) << c.name;
    for (size_t i = 0; i < answer.tokens.size(); ++i) {
      EXPECT_EQ(answer.tokens[i].handle, sent_arguments.tokens[i].handle)
          << c.name;
    }
  }
  // Here the two answers are compared only for being empty or not; the tokens were judged in
  // expect_outcome.
  EXPECT_EQ(answer.tokens.empty(), expansion.tokens.empty()) << c.name;
}

class DeepInput : public ::testing::TestWithParam<Case> {};

// Each input is lexed once, and the same streams then go to the direct call and over the C
// interface, so a difference between the answers can't come from the lexing.
TEST_P(DeepInput, AnswersCleanly) {
  const Case& c = GetParam();
  SourceMap map;
  Result<TokenStream> arguments = lex(c.arguments(), &map);
  Result<TokenStream> item = lex(c.item(), &map);
  // Both results are dereferenced below, and input that does not lex would never reach the macro
  // under test.
  ASSERT_TRUE(arguments && item) << c.name;
  const Expansion expansion = expand(c.macro, *arguments, *item);
  expect_outcome(c, *arguments, expansion);
  expect_same_across_the_c_interface(c, *arguments, *item, expansion);
}

INSTANTIATE_TEST_SUITE_P(EveryMacro, DeepInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           // GoogleTest allows only letters, digits and underscores here and wants
                           // each name once. A row then runs as, for example,
                           // EveryMacro/DeepInput.AnswersCleanly/BlocksInABody.
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace quarn
