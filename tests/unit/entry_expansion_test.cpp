/*
 * Checks the tokens parse_knobs produces for a parsed function and a resolved configuration, by
 * dumping them to text. Two worked examples compare the entire expansion with spans, filled in
 * from a template because the span numbers depend on the lexed source. Shapes leaves spans out and
 * varies the configuration, the crate path and the function's form. The last test looks just at
 * the spans taken from the body's last statement, which decide where the compiler would point for
 * a type error in it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "entry/expansion.h"
#include "entry_test_support.h"

namespace quarn::entry {
namespace {

// Fills a dump template: `@C` is the call site, `@S` and `@E` the spans of
// the last statement's first and last tree, `@W` the body's whole group,
// `@O` and `@L` its opening and closing brace as read;
// `{SIG}`, `{STMTS}` and `{RET}` are dumps of source tokens, spans and all.
struct Template {
  // These come from the source item under test, not from the expansion, so the expected text
  // doesn't depend on the output it is compared with.
  Span start, end, whole, open, close;
  std::string signature, statements, return_type;

  // Works on its own copy of the text. The source dumps go in first and the span marks are
  // replaced afterwards; spans in the dumps are already written as `@` and a number, so the later
  // marks don't match them.
  std::string fill(std::string text) const {
    auto replace_all = [&text](std::string_view from, const std::string& to) {
      // Continues behind the inserted text, so a replacement that contained the searched mark
      // would not be replaced again without end. An empty replacement, as for a missing return
      // type, also moves on.
      for (size_t at = text.find(from); at != std::string::npos;
           at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
      }
    };
    replace_all("{SIG}", signature);
    replace_all("{STMTS}", statements);
    replace_all("{RET}", return_type);
    // The call site's span is printed as id 0, so it needs no field.
    replace_all("@C", "@0");
    replace_all("@S", "@" + std::to_string(start.id));
    replace_all("@E", "@" + std::to_string(end.id));
    replace_all("@W", "@" + std::to_string(whole.id));
    replace_all("@O", "@" + std::to_string(open.id));
    replace_all("@L", "@" + std::to_string(close.id));
    return text;
  }
};

// Copies the half-open range [from, to), spans included; `to` must not exceed the stream's size.
TokenStream slice(const TokenStream& tokens, size_t from, size_t to) {
  TokenStream out;
  for (size_t i = from; i < to; ++i) out.push(tokens[i]);
  return out;
}

// A dump writes a token's span after its text, and a group's closing delimiter is followed by two
// spans, its own and that of the whole group. A `j` after a punctuation mark shows that it is
// joined to the next, so `::` reads `:j :`. The spans are mixed on purpose: the path to the
// builder has the start of the last statement, the attribute and the method chain have its end,
// and the variable `body` has the call site.
constexpr std::string_view kRuntimeBlock =
    "#@E [@E allow@E (@E clippy@E :j@E :@E expect_used@E ,@E clippy@E :j@E "
    ":@E diverging_sub_expression@E )@E@E ]@E@E {@E return@E quarn@S :j@S "
    ":@S runtime@S :j@S :@S Builder@S :j@S :@S {CTOR}@S (@S )@S@S .@E "
    "enable_all@E (@E )@E@E .@E build@E (@E )@E@E .@E expect@E (@E "
    "\"Failed building the Runtime\"@E )@E@E .@E block_on@E (@E body@C )@E@E "
    ";@E }@E@E";

std::string runtime_block(std::string_view constructor) {
  // The constant must be copied to be edited. The 6 in the replacement is the length of "{CTOR}";
  // the remaining span marks stay in the text until fill handles them.
  std::string text(kRuntimeBlock);
  text.replace(text.find("{CTOR}"), 6, constructor);
  return text;
}

TEST(ParseKnobs, MainWorkedExample) {
  SourceMap map;
  TokenStream item =
      lex_or_die("async fn main() { println!(\"Hello world\"); }", &map);
  Result<ItemFn> function = ItemFn::parse(item);
  ASSERT_TRUE(function.has_value());
  // The function's body is the last tree of the item, and its brace group supplies three different
  // spans: the opening brace, the closing brace and both together.
  const TokenTree& body = item.back();
  // The item's trees are `async`, `fn`, `main`, `()` and the body, so the slice from 1 to 4 is the
  // signature without `async`, which the expansion drops. The body is one statement, running from
  // `println` to its semicolon.
  Template t{.start = span_of(item, "println"),
             .end = span_of(item, ";"),
             .whole = body.span(),
             .open = body.group().span_open(),
             .close = body.group().span_close(),
             .signature = dump_tokens(slice(item, 1, 4), true),
             .statements = dump_tokens(body.group().stream(), true),
             .return_type = ""};
  ResolvedConfig config{.flavor = RuntimeFlavor::MultiThread,
                        .worker_threads = {}, .start_paused = {},
                        .crate_name = {}};
  TokenStream out = parse_knobs(*function, false, config);
  EXPECT_EQ(dump_tokens(out, true),
            t.fill("{SIG} {@W let@C body@C =@C async@C {@O {STMTS} }@L@W ;@C " +
                   runtime_block("new_multi_thread") + " }@W@W"));
}

// Adds what a test has beyond main: the test attribute in front, and the pinning of the body
// behind a trait object whose output is the declared return type. Those added tokens stand at the
// call site, except for the return type, which keeps its source spans.
TEST(ParseKnobs, TestWorkedExample) {
  SourceMap map;
  TokenStream item = lex_or_die(
      "async fn t() -> Result<(), E> { step().await?; Ok(()) }", &map);
  Result<ItemFn> function = ItemFn::parse(item);
  ASSERT_TRUE(function.has_value());
  const TokenTree& body = item.back();
  // `Ok(())`: the statement's trees are `Ok` and the group `(())`.
  Template t{.start = span_of(item, "Ok"),
             .end = span_of(item, "(", 3),
             .whole = body.span(),
             .open = body.group().span_open(),
             .close = body.group().span_close(),
             .signature = dump_tokens(slice(item, 1, item.size() - 1), true),
             .statements = dump_tokens(body.group().stream(), true),
             .return_type = dump_tokens(slice(item, 6, item.size() - 1),
                                        true)};
  // No thread count and no pause setting, so the expected chain goes from the constructor straight
  // to enable_all.
  ResolvedConfig config{.flavor = RuntimeFlavor::CurrentThread,
                        .worker_threads = {}, .start_paused = {},
                        .crate_name = {}};
  TokenStream out = parse_knobs(*function, true, config);
  EXPECT_EQ(
      dump_tokens(out, true),
      t.fill("#@C [@C :j@C :@C core@C :j@C :@C prelude@C :j@C :@C v1@C :j@C "
             ":@C test@C ]@C@C {SIG} {@W let@C body@C =@C async@C "
             "{@O {STMTS} }@L@W ;@C quarn@S :j@C :@C pin@C !@C (@C body@C "
             ")@C@C ;@C let@C body@C :@C :j@C :@C std@C :j@C :@C pin@C :j@C "
             ":@C Pin@C <@C &@C mut@C dyn@C :j@C :@C std@C :j@C :@C future@C "
             ":j@C :@C Future@C <@C Output@C =@C {RET} >j@C >@C =@C body@C "
             ";@C " +
             runtime_block("new_current_thread") + " }@W@W"));
}

// Shapes of the expansion, spans aside.
TEST(ParseKnobs, Shapes) {
  const std::string_view kBlock =
      "# [ allow ( clippy :j : expect_used , clippy :j : "
      "diverging_sub_expression ) ] { return ";
  const std::string_view kTail =
      " . enable_all ( ) . build ( ) . expect ( \"Failed building the "
      "Runtime\" ) . block_on ( body ) ; }";
  // Puts the builder part between two fixed pieces, so a row spells out just what depends on its
  // crate path, flavor and options.
  auto chain = [&](std::string_view builder) {
    return std::string(kBlock) + std::string(builder) + std::string(kTail);
  };
  // A crate path may be one name or start with `::`. In test rows it must replace `quarn` in two
  // places, the pin macro and the runtime path.
  TokenStream quarn1 = lex_or_die("quarn1");
  TokenStream rooted = lex_or_die("::root::quarn");
  struct Expectation {
    std::string_view item;
    bool for_test;
    ResolvedConfig config;
    std::string expected;
  };
  // Options are emitted when they are set, whatever their value: start_paused false still yields
  // `start_paused ( false )`, and a count of 10 becomes `10usize`. A test function without a
  // return type gets `( )` as the output of its future. Inner attributes move out of the body and
  // land after the outer ones.
  const Expectation expectations[] = {
      {"pub async fn f() -> u8 { 1 }", false,
       {RuntimeFlavor::MultiThread, 10, {}, {}},
       "pub fn f ( ) -j > u8 { let body = async { 1 } ; " +
           chain("quarn :j : runtime :j : Builder :j : new_multi_thread ( ) "
                 ". worker_threads ( 10usize )") +
           " }"},
      {"async fn f() {}", false,
       {RuntimeFlavor::CurrentThread, {}, false, {}},
       "fn f ( ) { let body = async { } ; " +
           chain("quarn :j : runtime :j : Builder :j : new_current_thread ( "
                 ") . start_paused ( false )") +
           " }"},
      {"#[a] async fn t() { #![b] x }", true,
       {RuntimeFlavor::CurrentThread, {}, true, quarn1},
       "# [ :j : core :j : prelude :j : v1 :j : test ] # [ a ] # [ b ] "
       "fn t ( ) { let body = async { x } ; quarn1 :j : pin ! ( body ) ; "
       "let body : :j : std :j : pin :j : Pin < & mut dyn :j : std :j : "
       "future :j : Future < Output = ( ) >j > = body ; " +
           chain("quarn1 :j : runtime :j : Builder :j : new_current_thread "
                 "( ) . start_paused ( true )") +
           " }"},
      {"async fn t() { x }", true,
       {RuntimeFlavor::MultiThread, 2, {}, rooted},
       "# [ :j : core :j : prelude :j : v1 :j : test ] fn t ( ) { let body "
       "= async { x } ; :j : root :j : quarn :j : pin ! ( body ) ; let body "
       ": :j : std :j : pin :j : Pin < & mut dyn :j : std :j : future :j : "
       "Future < Output = ( ) >j > = body ; " +
           chain(":j : root :j : quarn :j : runtime :j : Builder :j : "
                 "new_multi_thread ( ) . worker_threads ( 2usize )") +
           " }"},
      // Not async (only reachable with the fallback next to an error).
      {"fn main(x: u8) {}", false,
       {RuntimeFlavor::CurrentThread, {}, {}, {}},
       "fn main ( x : u8 ) { let body = async { } ; " +
           chain("quarn :j : runtime :j : Builder :j : new_current_thread "
                 "( )") +
           " }"},
  };
  for (const Expectation& e : expectations) {
    Result<ItemFn> function = ItemFn::parse(lex_or_die(e.item));
    ASSERT_TRUE(function.has_value()) << e.item;
    TokenStream out = parse_knobs(*function, e.for_test, e.config);
    EXPECT_EQ(dump_tokens(out), e.expected) << e.item;
  }
}

// Reads the two spans back from fixed places in the expansion, for bodies with no statement, a
// trailing semicolon, a trailing expression and a trailing block.
TEST(ParseKnobs, LastStatementSpans) {
  struct SpanCase {
    std::string_view item;
    std::string_view start;  // token text at the start span, "" call site
    std::string_view end;
  };
  // An empty body has no statement to point at, so both ends fall back to the call site. A last
  // statement of one tree, `x` or `{ y }`, gives the same span for start and end.
  const SpanCase cases[] = {
      {"async fn f() {}", "", ""},
      {"async fn f() { a; b; }", "b", ";"},
      {"async fn f() { a; x }", "x", "x"},
      {"async fn f() { a; { y } }", "{", "{"},
  };
  for (const SpanCase& c : cases) {
    SourceMap map;
    TokenStream item = lex_or_die(c.item, &map);
    Result<ItemFn> function = ItemFn::parse(item);
    ASSERT_TRUE(function.has_value());
    TokenStream out = parse_knobs(*function, false,
                                  {RuntimeFlavor::CurrentThread, {}, {}, {}});
    // The body group is last; inside it the runtime block's `#` carries the
    // end span and `quarn` (after `return`) the start span.
    const TokenStream& body = out.back().group().stream();
    // The runtime block is three trees at the end of the body: `#`, its bracket group and the
    // brace group. Counting from the back keeps the index independent of the trees before them.
    size_t pound = body.size() - 3;
    ASSERT_TRUE(body[pound].is_punct('#'));
    // The first tree of the block is `return`, so index 1 is the first token of the path. The
    // configuration sets no crate, which is why it must be `quarn`.
    const TokenStream& block = body.back().group().stream();
    ASSERT_TRUE(block[1].is_keyword("quarn"));
    auto expected = [&](std::string_view text, int nth) {
      return text.empty() ? Span::call_site() : span_of(item, text, nth);
    };
    // Picks the occurrence counted from zero. The first `{` of the item is the function body
    // itself, so the trailing block is number 1; in `a; b;` the last semicolon is number 1 too.
    int brace = c.start == "{" ? 1 : 0;
    int semicolons = c.end == ";" ? 1 : 0;
    EXPECT_EQ(block[1].span(), expected(c.start, brace)) << c.item;
    EXPECT_EQ(body[pound].span(),
              expected(c.end, c.end == "{" ? brace : semicolons))
        << c.item;
  }
}

}  // namespace
}  // namespace quarn::entry
