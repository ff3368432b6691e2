/*
 * Tests two macros that take and return token streams. `declare_output_enum` counts the trees in
 * the first group of its input and answers with an enum and a mask type, compared here with text
 * built separately by `expected_enum`. `clean_pattern_macro` removes `ref` and `mut` from a single
 * pattern and hands anything else back as it came. Its tests lex with a `SourceMap` so that each
 * token has its own span, which lets `is_subsequence` tell a kept token from a newly made one. The
 * last test drives it with random patterns from `PatternSoup`.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "macros/macros.h"
#include "select/clean_pattern.h"
#include "select/output_enum.h"
#include "test_support.h"

namespace quarn {
namespace {

// A group of `count` identifiers `b`, as `select!` writes one per branch.
TokenStream branches(size_t count,
                     Delimiter delimiter = Delimiter::Parenthesis) {
  TokenStream inner;
  for (size_t i = 0; i < count; ++i) {
    // The input spans, 7 here and 8 for the group, are not the call site, so a span copied into
    // the expansion is caught by `expect_all_at_call_site`.
    inner.push(TokenTree::ident("b", Span{7}));
  }
  TokenStream input;
  input.push(TokenTree::group(delimiter, std::move(inner), Span{8}));
  return input;
}

// The expansion text for `count` branches, written out independently.
std::string expected_enum(size_t count, const char* mask) {
  // For a count of 2 and `u8` this builds `pub(super) enum Out<_0, _1 > { _0(_0), _1(_1),
  // Disabled, } pub(super) type Mask = u8;`. For 0 the parameter list is empty and `Disabled` is
  // the only variant.
  std::ostringstream text;
  text << "pub(super) enum Out<";
  for (size_t i = 0; i < count; ++i) text << (i ? ", " : "") << "_" << i;
  // Spaced apart, since the expansion's `<` and `>` stand alone.
  text << " > {";
  for (size_t i = 0; i < count; ++i) text << " _" << i << "(_" << i << "),";
  text << " Disabled, } pub(super) type Mask = " << mask << ";";
  return text.str();
}

// Every tree, delimiters and nested trees included, stands at the call
// site; every punctuation mark stands alone.
void expect_all_at_call_site(const TokenStream& tokens) {
  std::vector<const TokenStream*> pending{&tokens};
  while (!pending.empty()) {
    // The pointer is copied out before the pop, because the `push_back` below may move the storage
    // of `pending` while this stream is still being walked.
    const TokenStream* stream = pending.back();
    pending.pop_back();
    for (const TokenTree& tree : *stream) {
      EXPECT_EQ(tree.span(), Span::call_site());
      if (tree.is_punct()) {
        EXPECT_EQ(tree.spacing(), Spacing::Alone);
      }
      if (tree.is_ident()) {
        EXPECT_FALSE(tree.is_raw());
      }
      if (tree.is_group()) {
        EXPECT_EQ(tree.group().span_open(), Span::call_site());
        EXPECT_EQ(tree.group().span_close(), Span::call_site());
        pending.push_back(&tree.group().stream());
      }
    }
  }
}

TEST(OutputEnum, DeclaresOutAndTheNarrowestMask) {
  struct Case {
    size_t count;
    const char* mask;
  };
  // Both sides of each step in width: 8 branches still fit `u8` and 9 need `u16`, and so on up to
  // 64, the largest count accepted. No branches at all also gives `u8`.
  const Case kCases[] = {
      {.count = 0, .mask = "u8"},   {.count = 3, .mask = "u8"},
      {.count = 8, .mask = "u8"},   {.count = 9, .mask = "u16"},
      {.count = 16, .mask = "u16"}, {.count = 17, .mask = "u32"},
      {.count = 32, .mask = "u32"}, {.count = 33, .mask = "u64"},
      {.count = 64, .mask = "u64"},
  };
  for (const Case& c : kCases) {
    Expansion out = declare_output_enum(branches(c.count));
    ASSERT_FALSE(out.abandoned) << c.count;
    // Lexing the expected text and printing both sides alike leaves spans and the spacing of the
    // string out of the comparison. The spans are checked next.
    EXPECT_EQ(to_text(out.tokens),
              to_text(lex_or_die(expected_enum(c.count, c.mask))))
        << c.count;
    expect_all_at_call_site(out.tokens);
  }
  // The last variant of 64 is `_63`, in plain decimal.
  std::string text = to_text(declare_output_enum(branches(64)).tokens);
  // Numbering starts at 0, so 64 branches end at `_63` and `_64` must not appear.
  EXPECT_NE(text.find("_63 (_63)"), std::string::npos) << text;
  EXPECT_EQ(text.find("_64"), std::string::npos) << text;
}

TEST(OutputEnum, CountsTreesOfTheFirstGroupWhateverItsDelimiter) {
  struct Case {
    const char* source;
    size_t count;
  };
  // The count is of trees, not of items between commas: `(a, b)` is 3 since the comma is a tree,
  // and `((a b) c)` is 2 since a nested group is one tree. Whatever follows the first group is
  // ignored, be it names or another group.
  const Case kCases[] = {
      {.source = "()", .count = 0},
      {.source = "(a b)", .count = 2},
      {.source = "[a b]", .count = 2},
      {.source = "{a b}", .count = 2},
      {.source = "(a, b)", .count = 3},
      {.source = "((a b) c)", .count = 2},
      {.source = "(a) x y", .count = 1},
      {.source = "(_ _ _) (_ _)", .count = 3},
  };
  for (const Case& c : kCases) {
    Expansion out = declare_output_enum(lex_or_die(c.source));
    ASSERT_FALSE(out.abandoned) << c.source;
    EXPECT_EQ(to_text(out.tokens),
              to_text(declare_output_enum(branches(c.count)).tokens))
        << c.source;
  }
  // An invisible group counts like any other.
  Expansion out = declare_output_enum(branches(5, Delimiter::None));
  ASSERT_FALSE(out.abandoned);
  EXPECT_EQ(to_text(out.tokens), to_text(lex_or_die(expected_enum(5, "u8"))));
}

TEST(OutputEnum, SameCountGivesTheSameTokens) {
  // The dumps include spans. The two inputs differ in their names and spans and share only the
  // count of 12, so nothing else of the input may reach the output.
  EXPECT_EQ(
      dump_tokens(declare_output_enum(branches(12)).tokens, true),
      dump_tokens(
          declare_output_enum(lex_or_die("(a b c d e f g h i j k l)")).tokens,
          true));
}

TEST(OutputEnum, AbandonsMalformedInput) {
  struct Case {
    TokenStream input;
    const char* message;
  };
  // The first tree has to be a group, so `x (a)` is refused although a group comes second. 65 is
  // the first count over the limit, and the brace row shows that the limit holds for another
  // delimiter.
  const Case kCases[] = {
      {.input = TokenStream(), .message = "unexpected macro input"},
      {.input = lex_or_die("x (a)"), .message = "unexpected macro input"},
      {.input = lex_or_die(", (a)"), .message = "unexpected macro input"},
      {.input = lex_or_die("1 (a)"), .message = "unexpected macro input"},
      {.input = branches(65), .message = "up to 64 branches supported"},
      {.input = branches(1000, Delimiter::Brace),
       .message = "up to 64 branches supported"},
  };
  for (const Case& c : kCases) {
    Expansion out = declare_output_enum(c.input);
    EXPECT_TRUE(out.abandoned) << dump_tokens(c.input);
    EXPECT_EQ(out.abandon_message, c.message);
    // An abandoned expansion carries a message and no partial output.
    EXPECT_TRUE(out.tokens.empty());
  }
  // Through the macro table the message reaches the host unchanged.
  Expansion out =
      expand(MacroId::SelectPrivDeclareOutputEnum, branches(65), TokenStream());
  EXPECT_TRUE(out.abandoned);
  EXPECT_EQ(out.abandon_message, "up to 64 branches supported");
}

// `after` is made of some of `before`'s words, in order: every kept token
// still has its own span and spacing (spans are unique per lexed token).
bool is_subsequence(const std::string& after, const std::string& before) {
  std::istringstream kept(after), all(before);
  std::string want, have;
  // Each wanted word is looked for from where the last search stopped, and `all` is not rewound,
  // so order counts and a word can serve only once. With `x@2` wanted from `ref@1 x@2`, `ref@1` is
  // skipped and `x@2` matches. A kept token with a changed span is not found, and the result is
  // false.
  while (kept >> want) {
    do {
      if (!(all >> have)) return false;
    } while (have != want);
  }
  return true;
}

// A pattern and what it should be once cleaned.
struct CleanCase {
  const char* input;
  const char* output;  // null: comes back exactly as it came
};

void expect_clean(const CleanCase& c) {
  SCOPED_TRACE(c.input);
  SourceMap map;
  // The map gives each token a span of its own. With one fixed span the words of two equal tokens
  // could not be told apart.
  TokenStream input = lex_or_die(c.input, &map);
  std::string before = dump_tokens(input, true);
  TokenStream output = clean_pattern_macro(input);
  if (c.output == nullptr) {
    // Compared with spans, so that equal text made of new tokens would not pass.
    EXPECT_EQ(dump_tokens(output, true), before);
    return;
  }
  // Checks the wording only; the next check ties the kept tokens to the input.
  EXPECT_EQ(to_text(output), to_text(lex_or_die(c.output)));
  EXPECT_TRUE(is_subsequence(dump_tokens(output, true), before))
      << dump_tokens(output, true) << "\nfrom " << before;
}

TEST(CleanPattern, RemovesBindingMarkersThroughout) {
  // Markers go at any depth: behind `&`, in tuples, slices, struct fields, nested alternatives and
  // on either side of `@`. What is not a marker stays, such as attributes, trailing commas and
  // `..`. The arguments of a macro call and what follows `box` are left as they are, `ref`
  // included.
  const CleanCase kCases[] = {
      {.input = "ref x", .output = "x"},
      {.input = "mut x", .output = "x"},
      {.input = "ref mut x", .output = "x"},
      {.input = "Some(ref x)", .output = "Some(x)"},
      {.input = "Ok((ref a, mut b))", .output = "Ok((a, b))"},
      {.input = "&mut x", .output = "&x"},
      {.input = "&mut (ref a, b)", .output = "&(a, b)"},
      {.input = "&(ref a, b)", .output = "&(a, b)"},
      {.input = "&&mut ref x", .output = "&&x"},
      {.input = "ref x @ Some(ref mut y)", .output = "x @ Some(y)"},
      {.input = "Point { x: ref a, ref mut b, .. }",
       .output = "Point { x: a, b, .. }"},
      {.input = "Tuple { 0: ref a, 1: mut b }",
       .output = "Tuple { 0: a, 1: b }"},
      {.input = "S { #[cfg(unix)] ref a, .. }",
       .output = "S { #[cfg(unix)] a, .. }"},
      {.input = "[first, ref rest @ ..]", .output = "[first, rest @ ..]"},
      {.input = "(ref a, mut b,)", .output = "(a, b,)"},
      {.input = "(ref a,)", .output = "(a,)"},
      {.input = "Some(A(ref x) | B(ref x))", .output = "Some(A(x) | B(x))"},
      {.input = "<T as Tr>::V(ref a, ..)", .output = "<T as Tr>::V(a, ..)"},
      {.input = "E::V { inner: Some(ref mut v) | None }",
       .output = "E::V { inner: Some(v) | None }"},
      {.input = "Some(ref x @ 1..=5)", .output = "Some(x @ 1..=5)"},
      // Parenthesised patterns are cleaned like the pattern they hold.
      {.input = "(ref a)", .output = "(a)"},
      {.input = "&mut (ref a)", .output = "&(a)"},
      {.input = "Some((ref mut a))", .output = "Some((a))"},
      // Already clean, or leaves: the same tokens.
      {.input = "_", .output = nullptr},
      {.input = "None", .output = nullptr},
      {.input = "1..=5", .output = nullptr},
      {.input = "42", .output = nullptr},
      {.input = "-1", .output = nullptr},
      {.input = "m!(ref x)", .output = nullptr},
      {.input = "box ref x", .output = nullptr},
      {.input = "Some((a, b))", .output = nullptr},
      {.input = "Point { x, y: [_, ..] }", .output = nullptr},
  };
  for (const CleanCase& c : kCases) expect_clean(c);
}

TEST(CleanPattern, WhatIsNotOneSinglePatternComesBackUnchanged) {
  // The whole input must be one pattern without alternatives at the top. `A(ref x) | B(ref x)`
  // therefore comes back with its markers, although the same alternatives inside `Some(...)` are
  // cleaned. Leftover tokens, as in `ref x: u32`, or an error deep inside, as in `Some(ref x y)`,
  // also leave everything untouched rather than cleaned in part.
  const CleanCase kCases[] = {
      {.input = "A(ref x) | B(ref x)", .output = nullptr},
      {.input = "| A(ref x)", .output = nullptr},
      {.input = "", .output = nullptr},
      {.input = "ref", .output = nullptr},
      {.input = "x y", .output = nullptr},
      {.input = "x,", .output = nullptr},
      {.input = "ref x: u32", .output = nullptr},
      {.input = "Some(ref x y)", .output = nullptr},
      {.input = "fn f() {}", .output = nullptr},
  };
  for (const CleanCase& c : kCases) expect_clean(c);

  // Too deep to read: handed back, not crashed on.
  std::string deep;
  // The `ref` in the middle shows that nothing was removed: had the pattern been read and cleaned,
  // the dumps would differ.
  for (int i = 0; i < 20000; ++i) deep += "Some(";
  deep += "ref x";
  for (int i = 0; i < 20000; ++i) deep += ")";
  TokenStream input = lex_or_die(deep);
  EXPECT_EQ(dump_tokens(clean_pattern_macro(input)), dump_tokens(input));
}

TEST(CleanPattern, SeesThroughInvisibleGroupsAndKeepsThem) {
  // `«ref x»` and `Some(«mut y»)`, as a `$p:pat` arrives.
  SourceMap map;
  TokenStream whole;
  // Spans from 900 up lie well above the few ids the map hands out here, so the words in the dump
  // stay unique.
  whole.push(
      TokenTree::group(Delimiter::None, lex_or_die("ref x", &map), Span{900}));
  TokenStream nested = lex_or_die("Some", &map);
  TokenStream inner;
  inner.push(
      TokenTree::group(Delimiter::None, lex_or_die("mut y", &map), Span{901}));
  nested.push(TokenTree::group(Delimiter::Parenthesis, inner, Span{902}));

  // The dump writes the invisible delimiters as `«` and `»`, so a group that was dropped or
  // unwrapped would show.
  EXPECT_EQ(dump_tokens(clean_pattern_macro(whole)), "« x »");
  EXPECT_EQ(dump_tokens(clean_pattern_macro(nested)), "Some ( « y » )");
  std::string kept = dump_tokens(clean_pattern_macro(nested), true);
  EXPECT_TRUE(is_subsequence(kept, dump_tokens(nested, true))) << kept;
}

TEST(CleanPattern, RebuildsOnlyTheGroupsThatHeldAMarker) {
  SourceMap map;
  TokenStream input =
      lex_or_die("(ref a, &mut [mut b, ..], Some((c, d)), [e])", &map);
  TokenStream output = clean_pattern_macro(input);
  ASSERT_EQ(to_text(output), "(a , & [b , ..] , Some ((c , d)) , [e])");
  const Group& outer = input[0].group();
  const Group& rebuilt = output[0].group();
  EXPECT_NE(&rebuilt, &outer);
  // A rebuilt group has no host handle, which is written as 0, but takes over all three spans of
  // the group it replaces.
  EXPECT_EQ(rebuilt.host_handle(), 0u);
  EXPECT_EQ(rebuilt.span_open(), outer.span_open());
  EXPECT_EQ(rebuilt.span_close(), outer.span_close());
  EXPECT_EQ(rebuilt.span(), outer.span());
  // Inside it: `[mut b, ..]` held a marker, `((c, d))` and `[e]` did not
  // and are the groups that came in.
  const TokenStream& was = outer.stream();
  const TokenStream& is = rebuilt.stream();
  // The input has 11 trees at this level, and the removed `ref` and `mut` leave 9. The bracket
  // group moves from index 5 to 3, and the groups after it from 8 to 6 and from 10 to 8.
  ASSERT_EQ(is.size(), 9u);
  EXPECT_NE(&is[3].group(), &was[5].group());
  // Equal addresses mean the very same group object, not a copy that looks the same.
  EXPECT_EQ(&is[6].group(), &was[8].group());
  EXPECT_EQ(&is[8].group(), &was[10].group());
}

TEST(CleanPattern, AHostGroupWithoutMarkersGoesBackByHandle) {
  // `Some(x)` and `Some(ref x)` whose parentheses the host handed over as
  // its group 77, with delimiter spans of their own.
  for (const char* inside : {"x", "ref x"}) {
    SCOPED_TRACE(inside);
    SourceMap map;
    TokenStream input = lex_or_die("Some", &map);
    // The three spans are of the whole group, its opening and its closing delimiter, in that
    // order, and 77 is the handle.
    input.push(TokenTree::group(make_group(Delimiter::Parenthesis,
                                           lex_or_die(inside, &map), Span{900},
                                           Span{901}, Span{902}, 77, nullptr)));
    TokenStream output = clean_pattern_macro(input);
    ASSERT_EQ(output.size(), 2u);
    const Group& group = output[1].group();
    EXPECT_EQ(to_text(group.stream()), "x");
    EXPECT_EQ(group.span(), Span{900});
    EXPECT_EQ(group.span_open(), Span{901});
    EXPECT_EQ(group.span_close(), Span{902});
    bool marked = std::string_view(inside) != "x";
    // The handle stands for the contents the host knows. Once a marker is gone they no longer
    // match, so only the unmarked group may keep it.
    EXPECT_EQ(group.host_handle(), marked ? 0u : 77u);
    EXPECT_EQ(&output[1].group() == &input[1].group(), !marked);
  }
}

TEST(CleanPattern, KeepsInvisibleGroupsThatHoldNoSinglePattern) {
  // `($p | c)` with `$p` = `a | b`: the invisible group holds two of the
  // three alternatives. It is kept, rebuilt only when it held a marker.
  for (const char* first : {"a | b", "ref a | b"}) {
    SCOPED_TRACE(first);
    SourceMap map;
    TokenStream inner;
    // Inside this group stands `a | b`, which is no single pattern, and `| c` follows outside it,
    // so the alternatives cross the edge of the invisible group.
    inner.push(TokenTree::group(Delimiter::None, lex_or_die(first, &map),
                                Span{900}));
    inner.append(lex_or_die("| c", &map));
    TokenStream input;
    input.push(TokenTree::group(Delimiter::Parenthesis, inner, Span{901}));
    TokenStream output = clean_pattern_macro(input);
    EXPECT_EQ(dump_tokens(output), "( « a | b » | c )");
    EXPECT_TRUE(is_subsequence(dump_tokens(output, true),
                               dump_tokens(input, true)));
    bool marked = std::string_view(first) != "a | b";
    // The outer group is the same object exactly when there was nothing to remove.
    EXPECT_EQ(&output[0].group() == &input[0].group(), !marked);
  }
}

// Patterns from a fixed seed: built by the grammar, then one word in three
// inserted or dropped so that near misses are read too. Delimiters are
// never touched, so the text always lexes.
class PatternSoup {
 public:
  // The seed fixes the whole sequence of texts, so a failing one turns up again on the next run.
  explicit PatternSoup(uint32_t seed) : state_(seed) {}

  // Builds one text with the words separated by spaces. The random state carries on from call to
  // call, and about one text in three is changed by a single word.
  std::string next() {
    words_.clear();
    alternatives(0);
    if (pick(3) == 0) mutate();
    std::string text;
    for (const std::string& word : words_) text += word + " ";
    return text;
  }

 private:
  // Writes one pattern and, about one time in five, a second one after `|`. At the top level such
  // a text is one that the macro hands back unchanged.
  void alternatives(int depth) {
    single(depth);
    if (pick(5) == 0) {
      words_.push_back("|");
      single(depth);
    }
  }

  // Appends one random pattern. Beyond depth 3 only the first four cases can be rolled, and these
  // do not nest there, which bounds the recursion.
  void single(int depth) {
    uint32_t roll = depth > 3 ? pick(4) : pick(14);
    switch (roll) {
      case 0:
        if (pick(2)) words_.push_back("ref");
        if (pick(2)) words_.push_back("mut");
        words_.push_back(pick(2) ? "x" : "None");
        // The same depth limit has to be repeated here, since this case is still open to the
        // deepest level.
        if (depth <= 3 && pick(4) == 0) {
          words_.push_back("@");
          single(depth + 1);
        }
        return;
      case 1:
        words_.push_back("_");
        return;
      case 2:
        words_.push_back(pick(2) ? "-1" : "'c'");
        return;
      case 3:
        words_.push_back(pick(2) ? "0..=9" : "A::MIN..");
        return;
      case 4:
        words_.push_back(pick(2) ? "&" : "&mut");
        single(depth + 1);
        return;
      case 5:
        list("(", ")", depth);
        return;
      case 6:
        list("[", "]", depth);
        return;
      case 7:
        words_.push_back("Some");
        list("(", ")", depth);
        return;
      case 8:
        words_.push_back("<T as Tr>::V");
        list("(", ")", depth);
        return;
      case 9:
        words_.push_back("m!(ref x)");
        return;
      case 10:
        words_.push_back("box");
        single(depth + 1);
        return;
      case 11:
        words_.push_back("A::B");
        return;
      // Takes rolls 12 and 13, so struct patterns come up twice as often as each other case.
      default: {
        words_.push_back("S");
        words_.push_back("{");
        // `pick` runs once, for the starting value, and gives 0 to 2 fields. Each field is
        // followed by a comma, so `..` can come next without one.
        for (uint32_t n = pick(3); n > 0; --n) {
          if (pick(2)) {
            words_.push_back(pick(2) ? "f:" : "0:");
            alternatives(depth + 1);
          } else {
            words_.push_back(pick(2) ? "ref mut y" : "mut y");
          }
          words_.push_back(",");
        }
        if (pick(2)) words_.push_back("..");
        words_.push_back("}");
        return;
      }
    }
  }

  // Writes up to three elements between the delimiters. A comma always separates two elements, but
  // after the last one it is left to chance, which gives both `( x )` and `( x , )`.
  void list(const char* open, const char* close, int depth) {
    words_.push_back(open);
    for (uint32_t n = pick(4); n > 0; --n) {
      if (pick(6) == 0) {
        words_.push_back("..");
      } else {
        alternatives(depth + 1);
      }
      if (n > 1 || pick(2)) words_.push_back(",");
    }
    words_.push_back(close);
  }

  void mutate() {
    static constexpr const char* kWords[] = {"ref", "mut", "x", ",", "|",
                                             "&",   "..",  "@", "1", ":"};
    // The position may be one past the last word, which means adding at the end.
    size_t at = pick(words_.size() + 1);
    // The bound is tested first, since `words_[at]` does not exist at the end position. Only
    // one-character words count as delimiters; a word such as `m!(ref x)` brings both of its
    // parentheses and can be dropped whole.
    bool is_delimiter = at < words_.size() &&
                        std::string_view("()[]{}").find(words_[at][0]) !=
                            std::string_view::npos &&
                        words_[at].size() == 1;
    // At a delimiter or at the end there is no dropping, so those positions always get an
    // insertion.
    if (at < words_.size() && !is_delimiter && pick(2)) {
      words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      words_.insert(words_.begin() + static_cast<std::ptrdiff_t>(at),
                    kWords[pick(std::size(kWords))]);
    }
  }

  // Returns a number from 0 to `bound - 1`, so `bound` must not be 0. The state is unsigned and
  // wraps around, and the lowest 8 bits are dropped because they repeat soonest in a generator of
  // this kind. Each call moves the state, so adding a call anywhere changes all later texts.
  uint32_t pick(size_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % static_cast<uint32_t>(bound);
  }

  uint32_t state_;
  std::vector<std::string> words_;
};

TEST(CleanPattern, ArbitraryInputEndsInTokensThatReadAsBefore) {
  PatternSoup soup(12345);
  int single = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string source = soup.next();
    SCOPED_TRACE(source);
    SourceMap map;
    TokenStream input = lex_or_die(source, &map);
    const std::string before = dump_tokens(input, true);
    // Nodes of the tree refer to the buffer, and the buffer to `input`, so they are declared in
    // this order and live through the whole round.
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    SyntaxTree tree;
    // Reads the input apart from the macro, to know which outcome to expect. Success alone is not
    // enough: for `x y` the parser takes `x` and stops, so the cursor must also be at the end.
    Result<NodeId> pat = parse_pattern_no_alternatives(cursor, tree);
    TokenStream once = clean_pattern_macro(input);
    if (!pat.has_value() || !cursor.eof()) {
      EXPECT_EQ(dump_tokens(once, true), before);
      continue;
    }
    ++single;
    TokenStream printed;
    print(tree, *pat, printed);
    // Printing the tree gives back the input with its spans, so the parser itself loses nothing.
    EXPECT_EQ(dump_tokens(printed, true), before);
    // The cleaned tokens are again one single pattern, and already clean.
    TokenBuffer cleaned(once);
    Cursor reread = cleaned.begin();
    SyntaxTree reread_tree;
    EXPECT_TRUE(parse_pattern_no_alternatives(reread, reread_tree).has_value() &&
                reread.eof())
        << to_text(once);
    EXPECT_TRUE(is_subsequence(dump_tokens(once, true), before));
    // Cleaning a second time must change nothing, spans included.
    EXPECT_EQ(dump_tokens(clean_pattern_macro(once), true),
              dump_tokens(once, true));
  }
  // The soup is meant to reach the rewrite often, not only the refusal.
  EXPECT_GT(single, 1000);
}

}  // namespace
}  // namespace quarn
