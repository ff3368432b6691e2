/*
 * Tests the parsers for function signatures, generics and where clauses. A source string is lexed,
 * its tokens go into a TokenBuffer, and a Cursor from there feeds the parser. The outcome is then
 * checked as printed tokens, as the shape of the nodes, through the views, by the cursor's
 * position afterwards, or as an error message. parse_signature_whole also attaches a Signature
 * view, to be used once the parse is known to have succeeded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "syntax/generics.h"
#include "syntax/signature.h"
#include "syntax_grammar_support.h"
#include "syntax_shape.h"
#include "test_support.h"

namespace quarn {
namespace {

// A signature's node and the tree it is in.
struct ParsedSignature : ParsedNode {
  Signature signature;  // empty when the parse failed
  [[nodiscard]] Signature view() const { return signature; }
  // Hides the arrow of ParsedNode, so signature->name() asks the Signature view, while
  // signature.tree and signature.root still reach the base.
  const Signature* operator->() const { return &signature; }
};

ParsedSignature parse_signature_whole(Cursor& cursor) {
  // The ParsedNode base is filled first, by calling the wrapped parse at once on the cursor; the
  // view starts out empty.
  ParsedSignature parsed{into_new_tree([](Cursor& c, SyntaxTree& tree) {
    return parse_signature(c, tree);
  })(cursor), Signature()};
  if (parsed.has_value()) {
    // The view needs a root, so it is made after the check. The tree lives on the heap and stays
    // in place when parsed is returned.
    parsed.signature = as<Signature>(*parsed.tree, *parsed.root);
  }
  return parsed;
}
// Succeeds on input without generics too: the node is then there, with written() false.
ParsedNode generics_of(Cursor& cursor) {
  return into_new_tree([](Cursor& c, SyntaxTree& tree) {
    return parse_generics(c, tree);
  })(cursor);
}
// Leaves the cursor at the first token after the clause, so a caller can check what follows, such
// as a function body.
ParsedNode where_clause_of(Cursor& cursor) {
  return into_new_tree([](Cursor& c, SyntaxTree& tree) {
    return parse_where_clause(c, tree);
  })(cursor);
}
// The shape of each part of the signature `source`.
std::string signature_shape(const char* source) {
  TokenStream input = lex_or_die(source);
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedSignature parsed = parse_signature_whole(cursor);
  // A failed parse becomes text as well, so a table row shows the message in its mismatch and the
  // loop goes on.
  if (!parsed.has_value()) {
    return "error: " + std::string(parsed.error().message(0).text);
  }
  Signature signature = parsed.view();
  const SyntaxTree& tree = *parsed.tree;
  // Generics and where clause are shaped without a check because a signature has both nodes even
  // when the source writes neither; the return type may be missing. For fn f() the pieces "<>",
  // "()" and "where " join to "<> () where ".
  return shape(tree, signature.generics()) + " " +
         shape(tree, signature.params()) +
         optional_shape(tree, signature.return_type(), " -> ") + " " +
         shape(tree, signature.where_clause());
}

TEST(SyntaxSignature, RoundTripsRealWorldSignatures) {
  // Many sources differ by one optional piece, such as a comma at the end, an attribute, a raw
  // name or a lifetime on self, because such pieces are easily lost between node and print.
  for (const char* source : {
           "fn main()",
           "async fn main() -> Result<(), Box<dyn std::error::Error>>",
           "const unsafe fn from_raw_parts<'a, T>(ptr: *const T, len: usize) "
           "-> &'a [T]",
           "async fn r#try(&self)",
           "fn f(self)",
           "fn f(mut self)",
           "fn f(&mut self, x: u8,)",
           "fn f(&'a self)",
           "fn f(&'a mut self) -> &'a mut Self",
           "fn f(self: Box<Self>)",
           "fn f(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()>",
           "fn f(#[cfg(x)] a: u8, #[allow(unused)] mut b: String)",
           "fn f((a, b): (u8, u8), [x, y]: [u8; 2], Point { x, .. }: Point)",
           "fn f(_: u8, ref r: &u8, &v: &u8, a @ 1..=3: u8)",
           "fn f(x: ::std::string::String, y: self::T)",
           "unsafe extern \"C\" fn printf(fmt: *const c_char, ...) -> c_int",
           "unsafe extern \"C\" fn vararg(n: i32, mut args: ...)",
           "extern fn f()",
           "fn f<T>(x: T) where T: Clone,",
           "fn f<'a, 'b: 'a, T: 'a + ?Sized, const N: usize>(x: &'a [T; N])",
           "fn f<I>(i: I) -> impl Iterator<Item = I::Item> + use<I> where I: "
           "IntoIterator, for<'x> &'x I: Send",
           "fn f<F: FnMut(&str) -> bool>(f: F) -> Vec<Vec<u8>>",
           "fn sum<T: Iterator<Item = u8>>(t: T)",
           "fn f(u8, &str)",  // unnamed parameters of 2015 trait methods
           "async unsafe fn f()",
           "fn f() -> !",
       }) {
    expect_round_trip(source, parse_signature_whole);
  }
}

TEST(SyntaxSignature, AnswersWhatTheExpansionAsks) {
  SourceMap map;
  // The tokens begin with async at index 0 and fn at index 1; the checks below rely on these
  // positions.
  TokenStream input =
      lex_or_die("async fn r#main(x: u8) -> Result<(), E> where E: Debug", &map);
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedSignature signature = parse_signature_whole(cursor);
  ASSERT_TRUE(signature.has_value());
  EXPECT_TRUE(signature->is_async());
  EXPECT_EQ(signature->fn_span(), input[1].span());
  // The raw prefix is kept apart from the text: r#main reads as main, with is_raw() true.
  EXPECT_EQ(signature->name().text(), "main");
  EXPECT_TRUE(signature->name().is_raw());
  EXPECT_TRUE(signature->has_parameters());
  // Asserted, not just expected, because the optional is dereferenced below.
  ASSERT_TRUE(signature->return_type());
  TokenStream return_type;
  print(*signature.tree, *signature->return_type(), return_type);
  // to_text sets its own spaces between tokens, so the expected string is not spelled like the
  // source.
  EXPECT_EQ(to_text(return_type), "Result < () , E >");

  TokenStream printed;
  signature->print_without_async(printed);
  TokenStream without_async;
  // Starts at 1 to skip the async token; the rest of the input has to come back in order.
  for (size_t i = 1; i < input.size(); ++i) without_async.push(input[i]);
  EXPECT_EQ(dump_tokens(printed, true), dump_tokens(without_async, true));
}

TEST(SyntaxSignature, WithoutAsyncLeavesOutThatTokenOnly) {
  // The token left out, by its index in the input; -1 for none.
  struct Case {
    const char* source;
    int async_at;
  };
  // async stands first or after const, so its index is 0 or 1 where it is present. The last row
  // has names that begin with async and must not be taken for the keyword.
  const Case cases[] = {
      {.source = "async fn f()", .async_at = 0},
      {.source = "const async fn f()", .async_at = 1},
      {.source = "const async unsafe extern \"C\" fn f<T>(x: T) -> T "
                 "where T: Copy",
       .async_at = 1},
      {.source = "async unsafe fn f(self: Box<Self>)", .async_at = 0},
      {.source = "const unsafe fn f()", .async_at = -1},
      {.source = "fn async_name(async_arg: u8)", .async_at = -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SourceMap map;
    TokenStream input = lex_or_die(c.source, &map);
    TokenBuffer buffer(input);
    Cursor cursor = buffer.begin();
    ParsedSignature signature = parse_signature_whole(cursor);
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(signature->is_async(), c.async_at >= 0);
    TokenStream printed;
    signature->print_without_async(printed);
    TokenStream expected;
    for (size_t i = 0; i < input.size(); ++i) {
      // With -1 no index matches and the whole input is expected. With 1, const async fn f() gives
      // const fn f().
      if (static_cast<int>(i) != c.async_at) expected.push(input[i]);
    }
    EXPECT_EQ(dump_tokens(printed, true), dump_tokens(expected, true));
  }
}

TEST(SyntaxSignature, ReadsParameterKinds) {
  TokenStream input = lex_or_die(
      "fn f(&'a mut self, #[a] (x, y): (u8, u8), u16, rest: ...)");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedSignature signature = parse_signature_whole(cursor);
  ASSERT_TRUE(signature.has_value());
  const SyntaxTree& tree = *signature.tree;
  NodeChildren params = signature->parameters();
  // Commas inside (x, y) and (u8, u8) are within groups and split nothing, and the attribute
  // belongs to the parameter after it. That leaves four: receiver, pattern with type, bare type
  // and variadic.
  ASSERT_EQ(params.count(), 4u);
  // The view tests false when the cast does not fit the node, so it is asserted before its members
  // are read.
  ReceiverParam receiver = as<ReceiverParam>(tree, params[0]);
  ASSERT_TRUE(receiver);
  // No type is written after this self; a form such as self: Box<Self> would have one.
  EXPECT_FALSE(receiver.type());
  EXPECT_EQ(to_text(receiver.receiver()), "& 'a mut self");
  TypedParam tuple = as<TypedParam>(tree, params[1]);
  ASSERT_TRUE(tuple);
  EXPECT_EQ(to_text(tuple.attributes()), "# [a]");
  ASSERT_TRUE(tuple.pattern());
  EXPECT_EQ(node_text(tree, *tuple.pattern()), "(x , y)");
  EXPECT_EQ(node_text(tree, tuple.type()), "(u8 , u8)");
  TypedParam bare = as<TypedParam>(tree, params[2]);
  ASSERT_TRUE(bare);
  // A lone u16 is read as the type, not as a pattern whose type is missing.
  EXPECT_FALSE(bare.pattern());
  EXPECT_TRUE(bare.attributes().empty());
  VariadicParam variadic = as<VariadicParam>(tree, params[3]);
  ASSERT_TRUE(variadic);
  ASSERT_TRUE(variadic.pattern());
  EXPECT_EQ(node_text(tree, *variadic.pattern()), "rest");
  EXPECT_TRUE(signature->is_variadic());

  // The opposite case: no parameters and no return type, with a body after the signature.
  TokenStream none = lex_or_die("fn f() {}");
  TokenBuffer none_buffer(none);
  Cursor none_cursor = none_buffer.begin();
  ParsedSignature empty = parse_signature_whole(none_cursor);
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->has_parameters());
  EXPECT_FALSE(empty->is_variadic());
  EXPECT_FALSE(empty->return_type());
  // The parse stops before the body, so the brace group is still next for whoever reads on.
  EXPECT_TRUE(none_cursor.peek_group(Delimiter::Brace));
}

// Generics, parameters, return type and where clause, through the views of
// each kind.
TEST(SyntaxSignature, PartsAreNodesOfTheirKind) {
  struct Case {
    const char* source;
    const char* shape;
  };
  // Attributes and the for<'x> binder are absent from the expected strings because shape leaves
  // them out. U: with nothing after the colon gives U: Bounds(), whereas a parameter without a
  // colon would show its name alone.
  const Case cases[] = {
      {.source = "fn f()", .shape = "<> () where "},
      {.source = "fn f(self, mut self, &self, &'a mut self)",
       .shape = "<> (Receiver(self), Receiver(mut self), Receiver(&self), "
                "Receiver(&'a mut self)) where "},
      {.source = "fn f(self: Box<Self>, mut self: Pin<&mut Self>)",
       .shape = "<> (Receiver(self: Path(Box<Path(Self)>)), "
                "Receiver(mut self: Path(Pin<&mut Path(Self)>))) where "},
      {.source = "fn f(#[a] x: u8, (a, b): (A, B), u16, &str)",
       .shape = "<> (Typed(x: Path(u8)), Typed((a , b): Tuple(Path(A), "
                "Path(B))), Typed(Path(u16)), Typed(&Path(str))) where "},
      {.source = "fn f(self::T)", .shape = "<> (Typed(Path(self::T))) where "},
      {.source = "fn f(n: i32, ...)",
       .shape = "<> (Typed(n: Path(i32)), Variadic()) where "},
      {.source = "fn f<'a: 'b, T: Copy + 'a = u8, const N: usize = 3, "
                 "const M: u8 = DEFAULT, U:>(x: T) -> [T; N] "
                 "where 'a: 'b + 'c, for<'x> &'x T: Send, U:",
       .shape = "<'a: Bounds('b), T: Bounds(Trait(Copy) + 'a) = Path(u8), "
                "const N: Path(usize) = {3}, const M: Path(u8) = {DEFAULT}, "
                "U: Bounds()> (Typed(x: Path(T))) -> [Path(T); {N}] "
                "where 'a: Bounds('b + 'c), &'x Path(T): Bounds(Trait(Send)), "
                "Path(U): Bounds()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signature_shape(c.source), c.shape) << c.source;
  }
}

TEST(SyntaxSignature, StopsWithAClearMessage) {
  // The rows with nullptr are those where the input ran out, so there is no token to name.
  // Qualifiers are read before fn is required: extern crate x; is refused at crate, after extern
  // was taken, while pub is refused at once.
  const FailureCase cases[] = {
      {.source = "struct S;", .message = "expected `fn`", .at = "struct"},
      {.source = "pub fn f()", .message = "expected `fn`", .at = "pub"},
      {.source = "async unsafe", .message = "unexpected end of input, expected `fn`",
       .at = nullptr},
      {.source = "", .message = "unexpected end of input, expected `fn`",
       .at = nullptr},
      {.source = "extern crate x;", .message = "expected `fn`", .at = "crate"},
      {.source = "fn", .message = "unexpected end of input, expected identifier",
       .at = nullptr},
      {.source = "fn match()", .message = "expected identifier", .at = "match"},
      {.source = "fn f[]", .message = "expected `(`", .at = "["},
      {.source = "fn f(x u8)", .message = "expected `,` or `)`", .at = "u8"},
      {.source = "fn f(: u8)", .message = "expected pattern", .at = ":"},
      {.source = "fn f(..., x: u8)", .message = "expected `)`", .at = "x"},
      {.source = "fn f() ->", .message = "unexpected end of input, expected type",
       .at = nullptr},
      {.source = "fn f<T", .message = "unexpected end of input, expected `,` or `>`",
       .at = nullptr},
      {.source = "fn f() where T", .message = "unexpected end of input, expected `:`",
       .at = nullptr},
  };
  for (const FailureCase& c : cases) expect_failure(c, parse_signature_whole);
}

TEST(SyntaxGenerics, StopsWithAClearMessage) {
  // A minus commits the parser to a literal, so -x fails at x, while +1 is refused at the plus
  // itself. A lifetime takes no default, so 'a = 'b stops at the equals sign.
  const FailureCase generics[] = {
      {.source = "<match>", .message = "expected generic parameter", .at = "match"},
      {.source = "<const>", .message = "expected identifier", .at = ">"},
      {.source = "<const Self: u8>", .message = "expected identifier", .at = "Self"},
      {.source = "<const N>", .message = "expected `:`", .at = ">"},
      {.source = "<const N: usize = -x>", .message = "expected literal", .at = "x"},
      {.source = "<const N: usize = +1>", .message = "expected constant", .at = "+"},
      {.source = "<const N: usize = >", .message = "expected constant", .at = ">"},
      {.source = "<'a = 'b>", .message = "expected `,` or `>`", .at = "="},
      {.source = "<T: Copy Clone>", .message = "expected `,` or `>`", .at = "Clone"},
  };
  for (const FailureCase& c : generics) expect_failure(c, generics_of);
  // The colon is required once the left side is read, with or without a binder before it.
  const FailureCase where_clauses[] = {
      {.source = "where 'a", .message = "unexpected end of input, expected `:`",
       .at = nullptr},
      {.source = "where for<'a> T", .message = "unexpected end of input, expected `:`",
       .at = nullptr},
  };
  for (const FailureCase& c : where_clauses) expect_failure(c, where_clause_of);
}

TEST(SyntaxGenerics, RoundTripsParametersAndWhereClauses) {
  // Empty forms such as <> and <T:> are valid and have to be printed as written, not tidied away.
  // A constant's default may be a literal, a negative literal, a name or a block.
  for (const char* source : {
           "<>",
           "<T>",
           "<'a, 'b: 'a + 'c, T: 'a + Clone + ?Sized, U = Vec<T>,>",
           "<T: Iterator<Item = Vec<u8>>>",
           "<T: Fn(u8) -> u8 + Send = fn(u8) -> u8>",
           "<const N: usize, const M: i32 = -1, const B: bool = { 1 + 1 == 2 }>",
           "<const N: usize = DEFAULT>",
           "<#[cfg(x)] T, #[may_dangle] 'a>",
           "<T: for<'a> Fn(&'a T) -> &'a T>",
           "<T:>",
           "<Self, r#const, const r#N: u8>",
       }) {
    expect_round_trip(source, generics_of);
  }
  // The word where with no predicate after it is valid, and so is a comma at the end.
  for (const char* source : {
           "where",
           "where T: Clone",
           "where T: Clone, 'a: 'b + 'c,",
           "where for<'a> &'a T: IntoIterator<Item = &'a u8>, Vec<T>: Send",
           "where <T as Tr>::A: Copy, [T; 2]: Sized, (): Eq",
           "where T: ?Sized + ~const Drop",
           "where T::Assoc<'a>: 'a",
       }) {
    expect_round_trip(source, where_clause_of);
  }
}

TEST(SyntaxGenerics, WhereClauseEndsBeforeTheBody) {
  TokenStream input = lex_or_die("where T: A<B>, U: C {}");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedNode clause = where_clause_of(cursor);
  ASSERT_TRUE(clause.has_value());
  // The comma ends the first predicate and the brace ends the second, so T: A<B> and U: C make
  // two.
  EXPECT_EQ(as<WhereClause>(*clause.tree, *clause.root).predicates().count(),
            2u);
  EXPECT_TRUE(cursor.peek_group(Delimiter::Brace));

  TokenStream kinds = lex_or_die("where 'a: 'b, for<'c> &'c T: Send {}");
  TokenBuffer kinds_buffer(kinds);
  Cursor kinds_cursor = kinds_buffer.begin();
  ParsedNode both = where_clause_of(kinds_cursor);
  ASSERT_TRUE(both.has_value());
  const SyntaxTree& tree = *both.tree;
  NodeChildren predicates =
      as<WhereClause>(tree, *both.root).predicates();
  ASSERT_EQ(predicates.count(), 2u);
  // The left side decides the kind: 'a makes a LifetimePredicate, &'c T a TypePredicate.
  LifetimePredicate outlives = as<LifetimePredicate>(tree, predicates[0]);
  ASSERT_TRUE(outlives);
  EXPECT_EQ(outlives.name().text(), "a");
  EXPECT_EQ(node_text(tree, outlives.bounds()), "'b");
  TypePredicate bounded = as<TypePredicate>(tree, predicates[1]);
  ASSERT_TRUE(bounded);
  EXPECT_TRUE(as<ReferenceType>(tree, bounded.bounded_type()));
  EXPECT_EQ(node_text(tree, bounded.bounds()), "Send");
  // Printing keeps the for<'c> binder that shape leaves out; the comma before the predicate is not
  // part of its node.
  EXPECT_EQ(node_text(tree, bounded.id()), "for < 'c > & 'c T : Send");

  // Neither parser fails when its part is absent: at {} both return a node whose written() is
  // false, so callers need no separate case for a missing part.
  TokenStream none = lex_or_die("{}");
  TokenBuffer none_buffer(none);
  Cursor none_cursor = none_buffer.begin();
  ParsedNode empty = where_clause_of(none_cursor);
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(as<WhereClause>(*empty.tree, *empty.root).written());
  ParsedNode no_generics = generics_of(none_cursor);
  ASSERT_TRUE(no_generics.has_value());
  EXPECT_FALSE(as<GenericParams>(*no_generics.tree, *no_generics.root).written());
}

TEST(SyntaxGenerics, ReadsParameterKinds) {
  TokenStream input = lex_or_die("<'a: 'b, T: Copy = u8, const N: usize = 3>");
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  ParsedNode generics = generics_of(cursor);
  ASSERT_TRUE(generics.has_value());
  const SyntaxTree& tree = *generics.tree;
  GenericParams list = as<GenericParams>(tree, *generics.root);
  EXPECT_TRUE(list.written());
  NodeChildren params = list.params();
  ASSERT_EQ(params.count(), 3u);
  LifetimeParam lifetime = as<LifetimeParam>(tree, params[0]);
  ASSERT_TRUE(lifetime);
  EXPECT_EQ(lifetime.name().text(), "a");
  ASSERT_TRUE(lifetime.bounds());
  // The first bounds() gives the id of a Bounds node, the second the list inside it, here just 'b.
  EXPECT_EQ(as<Bounds>(tree, *lifetime.bounds()).bounds().count(), 1u);
  TypeParam type = as<TypeParam>(tree, params[1]);
  ASSERT_TRUE(type);
  EXPECT_EQ(type.name().text(), "T");
  ASSERT_TRUE(type.default_type());
  EXPECT_EQ(node_text(tree, *type.default_type()), "u8");
  ConstParam constant = as<ConstParam>(tree, params[2]);
  ASSERT_TRUE(constant);
  EXPECT_EQ(node_text(tree, constant.type()), "usize");
  ASSERT_TRUE(constant.default_value());
  EXPECT_EQ(node_text(tree, *constant.default_value()), "3");

  // Attributes go to the parameter that follows them: two on T, in order, and one on 'x.
  TokenStream attributed = lex_or_die("<#[a] #[b] T, #[c] 'x, U>");
  TokenBuffer attributed_buffer(attributed);
  Cursor attributed_cursor = attributed_buffer.begin();
  ParsedNode with_attributes = generics_of(attributed_cursor);
  ASSERT_TRUE(with_attributes.has_value());
  NodeChildren attributed_params =
      as<GenericParams>(*with_attributes.tree, *with_attributes.root).params();
  EXPECT_EQ(to_text(as<TypeParam>(*with_attributes.tree, attributed_params[0])
                        .attributes()),
            "# [a] # [b]");
  EXPECT_EQ(to_text(as<LifetimeParam>(*with_attributes.tree,
                                      attributed_params[1])
                        .attributes()),
            "# [c]");
  // U has no colon, so there is no bounds node at all; U: would give an empty one.
  EXPECT_FALSE(as<TypeParam>(*with_attributes.tree, attributed_params[2])
                   .bounds());
}

TEST(SyntaxSignature, DeepNestingEndsInTheDepthError) {
  // Deep enough that recursion without a limit could exhaust the stack; the parser has to stop
  // with an error instead.
  const int kDepth = 100000;
  std::string nested = "fn f(x: ";
  nested += std::string(kDepth, '[');
  nested += "u8";
  nested += std::string(kDepth, ']');
  nested += ")";
  std::string bounds = "fn f<T: ";
  // Each round opens two lists, so 100000 rounds leave 200000 angles open and none closed. The
  // depth error has to come before the parser meets the end of input, which has another message.
  for (int i = 0; i < kDepth; ++i) bounds += "A<dyn B<";
  // Pointers keep the long strings from being copied into the list.
  for (const std::string* source : {&nested, &bounds}) {
    TokenStream tokens = lex_or_die(*source);
    TokenBuffer buffer(tokens);
    Cursor cursor = buffer.begin();
    ParsedSignature signature = parse_signature_whole(cursor);
    ASSERT_FALSE(signature.has_value());
    EXPECT_EQ(signature.error().message(0).text,
              "nesting too deep for this macro");
  }
}

}  // namespace
}  // namespace quarn
