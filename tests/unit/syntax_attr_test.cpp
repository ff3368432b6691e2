/*
 * Runs the attribute and visibility parsers over short source texts and checks what they read,
 * what they leave unread and what they print back. Each text is lexed to a token stream, wrapped
 * in a buffer and read through a cursor that the parser moves forward while appending nodes to a
 * syntax tree. For attributes, a small wrapper pairs that tree with the parse status, so the
 * shared round-trip and failure checks can use it like a result holding one node.
 */
#include <gtest/gtest.h>

#include <memory>

#include "syntax/attr.h"
#include "syntax/visibility.h"
#include "syntax_grammar_support.h"
#include "test_support.h"

namespace quarn {
namespace {

// The Attribute nodes one parse appended to a tree of their own: they
// print as one stream, every attribute as read.
struct Attributes {
  // Held by shared pointer, so a copy of this struct refers to the same nodes instead of
  // duplicating them.
  std::shared_ptr<SyntaxTree> tree = std::make_shared<SyntaxTree>();
  // The parser returns only success or an error here; what it read goes into `tree`.
  Status read;
  // Together with `error`, `*` and `->`, this gives the struct the shape of a `Result`, which is
  // all that `expect_round_trip` and `expect_failure` ask of it.
  [[nodiscard]] bool has_value() const { return read.has_value(); }
  [[nodiscard]] SyntaxError error() const { return read.error(); }
  // There is no inner value to unwrap, so dereferencing yields the struct itself; `print(*node,
  // output)` in the round-trip check then selects the `print` overload below.
  const Attributes& operator*() const { return *this; }
  const Attributes* operator->() const { return this; }
  // The node count equals the attribute count only while the tree holds nothing but attributes,
  // which is why each parse gets a new one.
  [[nodiscard]] size_t size() const { return tree->size(); }
  [[nodiscard]] bool empty() const { return size() == 0; }
  // The attribute `n`: attributes have no nodes below them.
  Attribute operator[](size_t n) const {
    // Relies on node ids counting up from zero in the order of appending. `n` must be below
    // `size()`, as no check is made here.
    return as<Attribute>(*tree, NodeId{static_cast<uint32_t>(n)});
  }
};
// `expect_round_trip` finds this by argument-dependent lookup, so it has to stay in the same
// namespace as `Attributes`.
void print(const Attributes& attributes, TokenStream& out) {
  for (size_t i = 0; i < attributes.size(); ++i) {
    print(*attributes.tree, attributes[i].id(), out);
  }
}
// Moves the caller's cursor, so successive calls on one cursor continue where the last stopped,
// each filling its own tree. A failure is returned in `read`.
Attributes outer_attributes(Cursor& cursor) {
  Attributes attributes;
  attributes.read = parse_outer_attributes(cursor, *attributes.tree);
  return attributes;
}
Attributes inner_attributes(Cursor& cursor) {
  Attributes attributes;
  attributes.read = parse_inner_attributes(cursor, *attributes.tree);
  return attributes;
}

TEST(SyntaxAttribute, RoundTripsWhateverFollowsThePath) {
  for (const char* source : {
           "#[test]",
           "#[doc = \"text\"] #[doc = r\"raw\"]",
           "#[cfg_attr(feature = \"x\", derive(Debug, Clone))]",
           "#[test(a, b = 1)] #[inline(always)] #[must_use = \"x\"]",
           "#[unsafe(no_mangle)] #[unsafe(export_name = \"f\")]",
           "#[::core::prelude::v1::test] #[a::b::<T>(c)]",
           "#[allow(clippy::all)] #[path = \"a.rs\"] #[r#type]",
           "/// doc comment\n/** block doc */",
       }) {
    // The check also demands that the cursor ends at the end of input, so a source with several
    // attributes passes only if one call reads them all.
    expect_round_trip(source, outer_attributes);
  }
  for (const char* source : {"#![allow(warnings)]", "#![doc = \"x\"] //! y\n"}) {
    expect_round_trip(source, inner_attributes);
  }
}

// Three calls share one cursor: the first must take nothing, the second `#![inner]` and the third
// `#[outer]`, leaving `fn`.
TEST(SyntaxAttribute, OuterAndInnerStopAtTheOtherStyle) {
  TokenStream input = lex_or_die("#![inner] #[outer] fn");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  auto outer = outer_attributes(cursor);
  ASSERT_TRUE(outer.has_value());
  // Finding no attribute of the wanted style is an empty success, not an error, and must leave the
  // cursor in place for the inner parse that follows.
  EXPECT_TRUE(outer->empty());
  auto inner = inner_attributes(cursor);
  ASSERT_TRUE(inner.has_value());
  ASSERT_EQ(inner->size(), 1u);
  EXPECT_EQ((*inner)[0].style(), AttrStyle::Inner);
  auto rest = outer_attributes(cursor);
  ASSERT_TRUE(rest.has_value());
  ASSERT_EQ(rest->size(), 1u);
  EXPECT_TRUE(cursor.peek_keyword("fn"));
}

TEST(SyntaxAttribute, InnerPrintsInOuterFormWithItsSpans) {
  // Passing a map gives every token a span of its own; without distinct spans the comparisons
  // below could not tell one token's span from another's.
  SourceMap map;
  TokenStream input = lex_or_die("#![allow(warnings)]", &map);
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  auto inner = inner_attributes(cursor);
  ASSERT_TRUE(inner.has_value());
  TokenStream out;
  print_as_outer((*inner)[0], out);
  // The input is three trees, `#`, `!` and the bracket group; the outer form drops the `!`, so
  // output 1 corresponds to input 2.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].is_punct('#'));
  EXPECT_EQ(out[0].span(), input[0].span());
  TokenStream brackets_out, brackets_in;
  brackets_out.push(out[1]);
  brackets_in.push(input[2]);
  EXPECT_EQ(dump_tokens(brackets_out, true), dump_tokens(brackets_in, true));
}

// `path_is` looks at the path alone: arguments or a value after it change nothing, while a leading
// `::`, a further segment or generic arguments make it false.
TEST(SyntaxAttribute, PathIsOneIdentifierExactly) {
  struct Case {
    const char* source;
    bool is_test;
  };
  const Case cases[] = {
      {.source = "#[test]", .is_test = true},
      {.source = "#[test(x)]", .is_test = true},
      {.source = "#[test = \"x\"]", .is_test = true},
      {.source = "#[test::x]", .is_test = false},
      {.source = "#[::test]", .is_test = false},
      {.source = "#[test<T>]", .is_test = false},
      {.source = "#[test::<T>]", .is_test = false},
      {.source = "#[core::prelude::v1::test]", .is_test = false},
      {.source = "#[::core::prelude::v1::test]", .is_test = false},
      {.source = "#[cfg(test)]", .is_test = false},
      {.source = "#[tests]", .is_test = false},
      {.source = "#![test]", .is_test = true},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_or_die(c.source);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    // The token after `#` tells the two styles apart, and the parser of the other style would
    // return an empty list.
    auto list = input[1].is_punct('!') ? inner_attributes(cursor)
                                        : outer_attributes(cursor);
    ASSERT_TRUE(list.has_value()) << c.source;
    ASSERT_EQ(list->size(), 1u) << c.source;
    EXPECT_EQ((*list)[0].path_is("test"), c.is_test) << c.source;
  }
}

// For `#[]` the contents end at once, and the error is placed on the closing bracket, not at the
// end of the whole input.
TEST(SyntaxAttribute, ContentsMustStartWithAPath) {
  const FailureCase cases[] = {
      {.source = "#[]", .message = "unexpected end of input, expected attribute path",
       .at = "]"},
      {.source = "#[= 1]", .message = "expected attribute path", .at = "="},
      {.source = "#[\"x\"]", .message = "expected attribute path", .at = "\"x\""},
  };
  for (const FailureCase& c : cases) expect_failure(c, outer_attributes);
}

// In a tuple field such as `pub (crate::T)` the parentheses belong to the type, so they are taken
// only when their whole contents form a restriction. Otherwise the result is plain `pub` with the
// group left unread, as `pub(in a<T>)` shows.
TEST(SyntaxVisibility, ReadsEachFormAndLeavesFieldTypesAlone) {
  struct Case {
    const char* source;
    VisibilityKind kind;
    // The unread tokens as `to_text` spaces them, hence `(crate :: T)` for a source written
    // `(crate::T)`.
    const char* left;
  };
  const Case cases[] = {
      {.source = "fn", .kind = VisibilityKind::Inherited, .left = "fn"},
      {.source = "pub fn", .kind = VisibilityKind::Public, .left = "fn"},
      {.source = "pub(crate) fn", .kind = VisibilityKind::Crate, .left = "fn"},
      {.source = "pub(self) fn", .kind = VisibilityKind::Self, .left = "fn"},
      {.source = "pub(super) fn", .kind = VisibilityKind::Super, .left = "fn"},
      {.source = "pub(in crate::a) fn", .kind = VisibilityKind::InPath,
       .left = "fn"},
      {.source = "pub(in ::a::b) fn", .kind = VisibilityKind::InPath,
       .left = "fn"},
      {.source = "pub (crate::T)", .kind = VisibilityKind::Public,
       .left = "(crate :: T)"},
      {.source = "pub (self::T,)", .kind = VisibilityKind::Public,
       .left = "(self :: T ,)"},
      {.source = "pub (u8)", .kind = VisibilityKind::Public, .left = "(u8)"},
      {.source = "pub(in a<T>)", .kind = VisibilityKind::Public,
       .left = "(in a < T >)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SourceMap map;
    TokenStream input = lex_or_die(c.source, &map);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    SyntaxTree tree;
    Visibility visibility =
        as<Visibility>(tree, parse_visibility(cursor, tree));
    // A node is expected even where nothing was written: `fn` gives one of kind `Inherited`.
    ASSERT_TRUE(visibility);
    EXPECT_EQ(visibility.kind(), c.kind);
    EXPECT_EQ(visibility.is_inherited(), c.kind == VisibilityKind::Inherited);
    EXPECT_EQ(to_text(cursor.rest()), c.left);
    TokenStream printed;
    print(tree, visibility.id(), printed);
    // Compares with just the tokens the parser consumed, not the whole input. For `Inherited` both
    // sides are empty.
    EXPECT_EQ(dump_tokens(printed, true),
              dump_tokens(cursor.tokens_since(buffer.begin()), true));
  }
}

}  // namespace
}  // namespace quarn
