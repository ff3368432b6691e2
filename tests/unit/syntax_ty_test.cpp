/*
 * Tests the parsers for types and paths, from single identifiers to function pointers, trait
 * objects and types forwarded by macros. Small adapters turn parse_type, parse_path and
 * parse_qualified_path into functions that return a ParsedNode. Tables of sources are checked by
 * round trip, by shape, by error message or by the tokens left at the cursor, and some tests walk
 * the views from type to path to segment to argument. A parse may succeed before the end of input,
 * so a test that cares about the rest has to look at the cursor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/path.h"
#include "syntax/ty.h"
#include "syntax_grammar_support.h"
#include "syntax_shape.h"
#include "test_support.h"

namespace quarn {
namespace {

// Does not check that the input is used up: for Vec<u8>>= x it succeeds and leaves >= x at the
// cursor.
ParsedNode parse_type_whole(Cursor& cursor) {
  return into_new_tree([](Cursor& c, SyntaxTree& tree) {
    return parse_type(c, tree);
  })(cursor);
}
// The style is captured because into_new_tree passes on just a cursor and a tree.
ParsedNode path_of(Cursor& cursor, PathStyle style) {
  return into_new_tree([style](Cursor& c, SyntaxTree& tree) {
    return parse_path(c, style, tree);
  })(cursor);
}
// Takes plain paths as well as those that begin with <T as Trait>, so ::a::b::<T>::C goes through
// it too.
ParsedNode qualified_path_of(Cursor& cursor, PathStyle style) {
  return into_new_tree([style](Cursor& c, SyntaxTree& tree) {
    return parse_qualified_path(c, style, tree);
  })(cursor);
}
// The shape of the type `source`, read whole.
std::string type_shape(const char* source) {
  TokenStream input = lex_or_die(source);
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedNode type = parse_type_whole(cursor);
  // Each early return has its own text, so a failing row shows whether the parse failed, stopped
  // early or gave a root that is no type. This check comes first because the last one dereferences
  // the root.
  if (!type.has_value())
    return "error: " + std::string(type.error().message(0).text);
  if (!cursor.eof()) return "left: " + to_text(cursor.rest());
  if (!is_type(type.tree->kind(*type.root))) return "not a type node";
  return shape(*type.tree, *type.root);
}

TEST(SyntaxType, RoundTripsEveryForm) {
  // Some rows start alike and end up as different kinds: for<'a> Tr<'a> is a bare trait object,
  // for<'a> fn(&'a u8) -> &'a u8 a function pointer.
  const char* cases[] = {
      // paths, qualified paths, generic arguments of every kind
      "u8",
      "::std::collections::HashMap<String, Vec<u8>>",
      "Vec<Vec<Vec<u8>>>",
      "Result<(), Box<dyn std::error::Error + Send + Sync + 'static>>",
      "<T as Iterator>::Item",
      "<Vec<T>>::IntoIter",
      "<<T as A>::B as C<'a>>::D<E>",
      "Foo<'a, 'static, T, 3, -1, { N + 1 }, true, 'x'>",
      "Foo::<T>",
      "impl Iterator<Item = (u8, &'a str)>",
      "dyn Iterator<Item: Clone + 'a>",
      "T::Assoc<'a, Item = u8>",
      "dyn LendingIterator<Item<'a> = &'a T>",
      "Box<dyn Fn(u8, &str) -> Result<(), E> + Send>",
      "impl FnOnce() -> impl Future<Output = ()> + Send",
      "r#type::r#fn<r#u8>",
      "Self",
      "self::a::B",
      "super::super::X",
      "crate::X<N = 3>",
      // references and pointers
      "&'a mut [u8]",
      "&&T",
      "&&'a mut &'b T",
      "*const *mut u8",
      // slices, arrays, tuples, parentheses
      "[u8; 4]",
      "[[u8; N * 2]; { M }]",
      "[u8; size_of::<u64>()]",
      "()",
      "(u8,)",
      "(u8, String, [(); 0])",
      "(dyn Fn() + Send)",
      "((u8))",
      // never, infer
      "!",
      "_",
      "Vec<_>",
      // function pointers
      "fn()",
      "fn(u8) -> !",
      "for<'a> fn(&'a u8) -> &'a u8",
      "unsafe extern \"C\" fn(*const u8, ...) -> i32",
      "unsafe extern \"C\" fn(fmt: *const u8, args: ...)",
      "extern fn(x: u8, _: u16,)",
      "fn(#[attr] x: u8)",
      // bounds
      "impl ?Sized + Trait",
      "impl Trait + use<'a, T>",
      "impl for<'a> Fn(&'a u8) + 'a",
      "dyn (Trait) + Send",
      "impl ~const Drop + const Clone",
      "impl async Fn()",
      "dyn for<'a> Tr<'a> + 'static",
      "for<'a> Tr<'a>",
      // macros in type position
      "m!()",
      "a::m![u8]",
      "m! {x}",
      // bare trait objects of 2015 code
      "Box<Error + Send>",
  };
  for (const char* source : cases) expect_round_trip(source, parse_type_whole);
}

// Each kind of type is a node of its own kind whose view names its parts.
TEST(SyntaxType, ShapesAreRecorded) {
  struct Case {
    const char* source;
    const char* shape;
  };
  // Neighbouring rows often differ in one token, to fix where one kind ends and the next begins:
  // the comma turns (u8) from Paren into Tuple, and dyn A + B and A + B have the same bounds but
  // differ in the leading dyn or bare.
  const Case cases[] = {
      {.source = "()", .shape = "Tuple()"},
      {.source = "(u8,)", .shape = "Tuple(Path(u8))"},
      {.source = "(u8)", .shape = "Paren(Path(u8))"},
      {.source = "(u8, u16,)", .shape = "Tuple(Path(u8), Path(u16))"},
      {.source = "[u8]", .shape = "[Path(u8)]"},
      {.source = "[u8; 2]", .shape = "[Path(u8); {2}]"},
      {.source = "&mut u8", .shape = "&mut Path(u8)"},
      {.source = "&'a u8", .shape = "&'a Path(u8)"},
      {.source = "&&u8", .shape = "&&Path(u8)"},
      {.source = "*const *mut u8", .shape = "*const *mut Path(u8)"},
      {.source = "fn(u8, u16)", .shape = "fn(Path(u8), Path(u16))"},
      {.source = "unsafe extern \"C\" fn(x: u8, ...) -> !",
       .shape = "fn(Path(u8), ...) -> !"},
      {.source = "for<'a> fn(&'a u8) -> &'a u8",
       .shape = "fn(&'a Path(u8)) -> &'a Path(u8)"},
      {.source = "m!(u8)", .shape = "Macro(m!)"},
      {.source = "a::m![u8]", .shape = "Macro(a::m!)"},
      {.source = "dyn A + B", .shape = "dyn Bounds(Trait(A) + Trait(B))"},
      {.source = "A + B", .shape = "bare Bounds(Trait(A) + Trait(B))"},
      {.source = "for<'a> Tr<'a>", .shape = "bare Bounds(Trait(Tr<'a>))"},
      {.source = "impl A", .shape = "impl Bounds(Trait(A))"},
      {.source = "impl ?Sized + 'a + use<'a, T>",
       .shape = "impl Bounds(Trait(Sized) + 'a + Use(use < 'a , T >))"},
      {.source = "dyn (Tr) + ('a)",
       .shape = "dyn Bounds(ParenTrait(Tr) + ParenTrait())"},
      {.source = "impl ~const Drop + for<'a> Fn(&'a u8) -> u8",
       .shape =
           "impl Bounds(Trait(Drop) + Trait(Fn(&'a Path(u8)) -> Path(u8)))"},
      {.source = "!", .shape = "!"},
      {.source = "_", .shape = "_"},
      {.source = "<T>::A", .shape = "Path(<Path(T)>::A)"},
      {.source = "<Vec<T> as a::Tr<U>>::B::C",
       .shape = "Path(<Path(Vec<Path(T)>) as a::Tr<Path(U)>>::B::C)"},
      {.source = "::std::Vec::<u8>", .shape = "Path(::std::Vec<Path(u8)>)"},
      {.source = "Fn(A, B) -> C",
       .shape = "Path(Fn(Path(A), Path(B)) -> Path(C))"},
      {.source = "Box<Error + Send>",
       .shape = "Path(Box<bare Bounds(Trait(Error) + Trait(Send))>)"},
  };
  for (const Case& c : cases) {
    // The source is added to the message because the two shapes alone do not name the row that
    // failed.
    EXPECT_EQ(type_shape(c.source), c.shape) << c.source;
  }
}

// Each generic argument is one node: a type of its own kind, or a node of
// the argument's kind with the associated item's name where one is written.
TEST(SyntaxType, GenericArgumentsAreNodesOfTheirKind) {
  struct Case {
    const char* argument;
    const char* shape;
    const char* text;  // the node as printed
  };
  // N = 3 and Item = u8 have the same outline, yet the literal makes the first a constant, shown
  // as {3}, and the second a type, shown as Path(u8).
  const Case cases[] = {
      {.argument = "'a", .shape = "'a", .text = "'a"},
      {.argument = "Vec<u8>", .shape = "Path(Vec<Path(u8)>)",
       .text = "Vec < u8 >"},
      {.argument = "&u8", .shape = "&Path(u8)", .text = "& u8"},
      {.argument = "-1", .shape = "Const(- 1)", .text = "- 1"},
      {.argument = "{ N + 1 }", .shape = "Const({ N + 1 })",
       .text = "{ N + 1 }"},
      {.argument = "Item = u8", .shape = "Item = Path(u8)",
       .text = "Item = u8"},
      {.argument = "Assoc<'a> = &'a u8", .shape = "Assoc = &'a Path(u8)",
       .text = "Assoc < 'a > = & 'a u8"},
      {.argument = "N = 3", .shape = "N = {3}", .text = "N = 3"},
      {.argument = "Item: Send + 'a",
       .shape = "Item: Bounds(Trait(Send) + 'a)", .text = "Item : Send + 'a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    // The argument is parsed in place, as the one argument of X: &u8 becomes X<&u8>, and its node
    // is argument 0 of segment 0.
    TokenStream input = lex_or_die(std::string("X<") + c.argument + ">");
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    ParsedNode type = parse_type_whole(cursor);
    ASSERT_TRUE(type.has_value()) << type.error().message(0).text;
    const SyntaxTree& tree = *type.tree;
    Path path = as<Path>(tree, as<PathType>(tree, *type.root).path());
    ASSERT_TRUE(path);
    PathSegment segment = as<PathSegment>(tree, path.segments()[0]);
    EXPECT_EQ(segment.arguments(), PathArgumentsKind::AngleBracketed);
    // The expected side is lexed and printed the same way, so the spacing agrees and the tokens
    // decide. The angle brackets count as part of the arguments.
    EXPECT_EQ(to_text(segment.arguments_tokens()),
              to_text(lex_or_die(std::string("<") + c.argument + ">")));
    NodeChildren args = segment.generic_arguments();
    // One node even where the argument has several tokens, as in Item: Send + 'a.
    ASSERT_EQ(args.count(), 1u);
    // Shape and text are both compared because shape hides what text keeps: for Assoc<'a> = &'a u8
    // the <'a> after Assoc shows in the text alone.
    EXPECT_EQ(shape(tree, args[0]), c.shape);
    EXPECT_EQ(node_text(tree, args[0]), c.text);
  }
}

TEST(SyntaxType, ArrayLengthIsEverythingAfterTheSemicolon) {
  // The inner [u8; 2] is one group to the outer array, so its semicolon cannot be taken for the
  // outer one.
  TokenStream input = lex_or_die("[[u8; 2]; N + f(a, b)]");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedNode type = parse_type_whole(cursor);
  ASSERT_TRUE(type.has_value());
  ArrayType array = as<ArrayType>(*type.tree, *type.root);
  ASSERT_TRUE(array);
  EXPECT_EQ(node_text(*type.tree, array.length()), "N + f (a , b)");
  // The outer element is itself an array, so the split fell at the outer semicolon.
  EXPECT_TRUE(as<ArrayType>(*type.tree, array.element()));
  EXPECT_EQ(array.group().group().delimiter(), Delimiter::Bracket);
}

// `>>`, `>=` and `>>=` arrive as joint `>` tokens; each closes one list and
// the rest is left for whoever follows.
TEST(SyntaxType, JointClosingAnglesCloseOneListEach) {
  struct Case {
    const char* source;
    const char* left;
  };
  // Vec<u8>>= x has one open list, so one > is used and >= x is left; A<B<C<u8>>>>= x uses three
  // of its four. The > in -> closes nothing, so F<fn() -> u8>, x leaves just the comma and x.
  const Case cases[] = {
      {.source = "Vec<Vec<u8>>= x", .left = "= x"},
      {.source = "Vec<u8>>= x", .left = ">= x"},
      {.source = "A<B<C<u8>>>>= x", .left = ">= x"},
      {.source = "F<fn() -> u8>, x", .left = ", x"},
      {.source = "impl Fn() -> u8 + Send, x", .left = ", x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TokenStream input = lex_or_die(c.source);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    ParsedNode type = parse_type_whole(cursor);
    ASSERT_TRUE(type.has_value()) << type.error().message(0).text;
    EXPECT_EQ(to_text(cursor.rest()), c.left);
  }
}

// The `+` after the return type of `Fn() -> R` belongs to the bounds
// around it, not to R.
TEST(SyntaxType, PlusAfterSugaredReturnTypeJoinsTheOuterBounds) {
  TokenStream input = lex_or_die("impl Fn() -> u8 + Send");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedNode type = parse_type_whole(cursor);
  ASSERT_TRUE(type.has_value());
  const SyntaxTree& tree = *type.tree;
  EXPECT_EQ(shape(tree, *type.root),
            "impl Bounds(Trait(Fn() -> Path(u8)) + Trait(Send))");
  Bounds bounds = as<Bounds>(tree, as<ImplTraitType>(tree, *type.root).bounds());
  // Had the return type taken the plus, this list would hold Fn alone.
  ASSERT_EQ(bounds.bounds().count(), 2u);
  TraitBound fn_bound = as<TraitBound>(tree, bounds.bounds()[0]);
  // The path is missing for a parenthesised lifetime; Fn has one, so it can be dereferenced here.
  Path fn_path = as<Path>(tree, *fn_bound.path());
  PathSegment fn = as<PathSegment>(tree, fn_path.segments()[0]);
  EXPECT_EQ(fn.name().text(), "Fn");
  EXPECT_EQ(fn.arguments(), PathArgumentsKind::Parenthesized);
  EXPECT_TRUE(fn.inputs().empty());
  ASSERT_TRUE(fn.output());
  // The argument tokens take in the arrow and the return type, and end before the plus.
  EXPECT_EQ(to_text(fn.arguments_tokens()), "() -> u8");
  EXPECT_EQ(node_text(tree, bounds.bounds()[1]), "Send");
}

TEST(SyntaxType, RefusesWhatIsNoType) {
  // In [u8; ] the input runs out inside the bracket group, so that row names the closing bracket,
  // while the other rows with an end of input message have no token to name.
  const FailureCase cases[] = {
      {.source = "", .message = "unexpected end of input, expected type",
       .at = nullptr},
      {.source = "=", .message = "expected type", .at = "="},
      {.source = "*u8", .message = "expected `const` or `mut`", .at = "u8"},
      {.source = "[u8; ]", .message = "unexpected end of input, expected array length",
       .at = "]"},
      {.source = "impl", .message = "unexpected end of input, expected trait bound",
       .at = nullptr},
      {.source = "Vec<u8", .message = "unexpected end of input, expected `,` or `>`",
       .at = nullptr},
      {.source = "<T as Tr>", .message = "unexpected end of input, expected `::`",
       .at = nullptr},
      {.source = "unsafe u8", .message = "expected `fn`", .at = "u8"},
      {.source = "(u8 u16)", .message = "expected `,` or `)`", .at = "u16"},
      // paths and their arguments
      {.source = "::", .message = "unexpected end of input, expected identifier",
       .at = nullptr},
      {.source = "Vec<'a u8>", .message = "expected `,` or `>`", .at = "u8"},
      {.source = "Fn(u8 u16)", .message = "expected `,` or `)`", .at = "u16"},
      {.source = "Foo<Item = >", .message = "expected type", .at = ">"},
      {.source = "Foo<N = -x>", .message = "expected type", .at = "-"},
      {.source = "<T as>::A", .message = "expected identifier", .at = ">"},
      {.source = "<T as Tr::A", .message = "unexpected end of input, expected `>`",
       .at = nullptr},
  };
  for (const FailureCase& c : cases) expect_failure(c, parse_type_whole);
}

// A `$t:ty` forwarded by macro_rules arrives in an invisible group: it is
// one whole type wherever it stands, and printing keeps the group.
TEST(SyntaxType, InvisibleGroupsStayWhole) {
  struct Case {
    const char* before;
    const char* inside;
    const char* after;
  };
  // In impl Fn() -> dyn A + B written plainly, the plus would go to the outer bounds; inside the
  // group it stays with the return type.
  const Case cases[] = {
      {.before = "", .inside = "Vec<u8>", .after = ""},
      {.before = "Vec<", .inside = "u8", .after = ">"},
      {.before = "&", .inside = "dyn A + B", .after = ""},
      {.before = "*const ", .inside = "dyn A + Send", .after = ""},
      {.before = "impl Fn() -> ", .inside = "dyn A + B", .after = ""},
      {.before = "<", .inside = "Vec<T>", .after = " as IntoIterator>::Item"},
      {.before = "", .inside = "fn(u8) -> u8", .after = ""},
  };
  for (const Case& c : cases) {
    // The quotes mark where the invisible group begins and ends, as it has no delimiters of its
    // own to show.
    SCOPED_TRACE(std::string(c.before) + "«" + c.inside + "»" + c.after);
    SourceMap map;
    // The stream is put together from three lexed pieces because source text cannot spell a group
    // without delimiters.
    TokenStream input = lex_or_die(c.before, &map);
    input.push(TokenTree::group(Delimiter::None, lex_or_die(c.inside, &map),
                                Span{static_cast<uint32_t>(map.size())}));
    // When after is empty this adds nothing, so the group may be the last token or the sole one.
    input.append(lex_or_die(c.after, &map));
    expect_round_trip(input, parse_type_whole);
  }
}

TEST(SyntaxType, DeepNestingEndsInTheDepthError) {
  const int kDepth = 100000;
  // Four kinds of nesting follow: groups, generic lists, prefix operators and qualified paths. A
  // limit that counted one kind alone would let the others recurse without end.
  std::string parens(kDepth, '(');
  parens += "u8";
  parens += std::string(kDepth, ')');
  std::string vecs;
  for (int i = 0; i < kDepth; ++i) vecs += "Vec<";
  vecs += "u8";
  vecs += std::string(kDepth, '>');
  std::string refs(kDepth, '&');
  refs += "u8";
  std::string qualified;
  // Each < starts another qualified path, and neither a type nor a > ever comes. The depth error
  // has to be raised before the end of input is met.
  for (int i = 0; i < kDepth; ++i) qualified += "<";
  for (const std::string* source : {&parens, &vecs, &refs, &qualified}) {
    // Lexing has to succeed at this depth too, so the error checked below is the parser's.
    TokenStream input = lex_or_die(*source);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    ParsedNode type = parse_type_whole(cursor);
    ASSERT_FALSE(type.has_value());
    EXPECT_EQ(type.error().message(0).text, "nesting too deep for this macro");
  }
}

TEST(SyntaxPath, StylesDecideWhereArgumentsMayStand) {
  struct Case {
    const char* source;
    PathStyle style;
    const char* left;  // what the path leaves unread
  };
  // For a::b<T>, Type takes the list, while Expr leaves it, since < may be a comparison there, and
  // Mod leaves it too. Written with ::<, Expr takes it as well. In a::b::* the second :: stays
  // unread because no segment follows it.
  const Case cases[] = {
      {.source = "a::b<T>", .style = PathStyle::Type, .left = ""},
      {.source = "a::b<T>", .style = PathStyle::Expr, .left = "< T >"},
      {.source = "a::b::<T>::c", .style = PathStyle::Expr, .left = ""},
      {.source = "Vec::<T>::new", .style = PathStyle::Type, .left = ""},
      {.source = "a::b<T>", .style = PathStyle::Mod, .left = "< T >"},
      {.source = "Fn(u8) -> u8", .style = PathStyle::Type, .left = ""},
      {.source = "f(u8)", .style = PathStyle::Expr, .left = "(u8)"},
      {.source = "a::b::*", .style = PathStyle::Mod, .left = "::*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SourceMap map;
    TokenStream input = lex_or_die(c.source, &map);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    ParsedNode path = path_of(cursor, c.style);
    ASSERT_TRUE(path.has_value()) << path.error().message(0).text;
    EXPECT_EQ(to_text(cursor.rest()), c.left);
    TokenStream printed;
    // The star gives the ParsedNode itself, so this is the print that knows both tree and root.
    print(*path, printed);
    // Some rows leave tokens behind, so the print is compared with what was read and not with the
    // whole input: for a::b::* that is a::b.
    TokenStream read = cursor.tokens_since(buffer.begin());
    EXPECT_EQ(dump_tokens(printed, true), dump_tokens(read, true));
  }
}

// Macro expansions hand `$crate` over as one identifier.
TEST(SyntaxPath, DollarCrateStartsAPath) {
  TokenStream input;
  input.push(TokenTree::ident("$crate", Span{1}));
  // Joint spacing on the first colon makes the two read as one ::.
  input.push(TokenTree::punct(':', Spacing::Joint, Span{2}));
  input.push(TokenTree::punct(':', Spacing::Alone, Span{3}));
  input.push(TokenTree::ident("Thing", Span{4}));
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedNode type = parse_type_whole(cursor);
  ASSERT_TRUE(type.has_value());
  // A path that ended after $crate would leave ::Thing here.
  EXPECT_TRUE(cursor.eof());
  TokenStream printed;
  print(*type, printed);
  EXPECT_EQ(dump_tokens(printed, true), dump_tokens(input, true));
}

TEST(SyntaxPath, QualifiedPathsRoundTripInExpressionStyle) {
  // Arguments of the outer segments need the :: before them, as in new::<u8>; those inside <...>,
  // such as Vec<u8> and Tr<U>, are in type position and do not.
  for (const char* source :
       {"<T as Trait>::CONST", "<Vec<u8>>::new::<u8>", "<[T]>::len",
        "<T as a::Tr<U>>::f::<'a>", "::a::b::<T>::C"}) {
    // The round trip hands its parse a cursor alone, so the style is fixed here.
    expect_round_trip(source, [](Cursor& cursor) {
      return qualified_path_of(cursor, PathStyle::Expr);
    });
  }
}

TEST(SyntaxPath, PathStartAndSingleIdentifier) {
  struct Case {
    const char* source;
    bool starts;
  };
  // Keywords fall on both sides: self, Self, crate and super start a path, while match, ref, mut,
  // box and true do not. The raw prefix makes r#match an ordinary identifier.
  const Case cases[] = {
      {.source = "a", .starts = true},       {.source = "::a", .starts = true},
      {.source = "<T>::a", .starts = true},  {.source = "self", .starts = true},
      {.source = "Self", .starts = true},    {.source = "crate", .starts = true},
      {.source = "super", .starts = true},   {.source = "r#match", .starts = true},
      {.source = "match", .starts = false},  {.source = "ref", .starts = false},
      {.source = "mut", .starts = false},    {.source = "box", .starts = false},
      {.source = "true", .starts = false},   {.source = "_", .starts = false},
      {.source = "'a", .starts = false},     {.source = "1", .starts = false},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_or_die(c.source);
    TokenBuffer buffer(input);
    // The check looks at a position without parsing, so a yes does not promise that the whole path
    // is well formed.
    EXPECT_EQ(peek_path_start(buffer.begin()), c.starts) << c.source;
  }
  TokenStream input = lex_or_die("a, ::a, a::b, a<T>");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  // One answer per path, in order: a is a lone identifier, while ::a has a leading ::, a::b a
  // second segment and a<T> arguments, each enough for false.
  const bool single[] = {true, false, false, false};
  // One cursor runs through the whole list, so the rounds depend on each other and on the order of
  // the answers.
  for (bool expected : single) {
    ParsedNode parsed = path_of(cursor, PathStyle::Type);
    ASSERT_TRUE(parsed.has_value());
    Path path = as<Path>(*parsed.tree, *parsed.root);
    EXPECT_EQ(path.is_ident(), expected) << to_text(path.tokens());
    // Without this step the next round would start at a comma, where no path can begin.
    cursor.eat_punct(',');
  }
}

}  // namespace
}  // namespace quarn
