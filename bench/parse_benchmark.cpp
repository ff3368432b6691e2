// Parsing cost of the grammar per input token, on inputs grown from real
// shapes:
//
//   Signature/N   `async unsafe fn f<...>(...) -> ... where ...` with N
//                 generic parameters, N parameters and N where-predicates
//   Type/N        a tuple of N elements, each a nested generic path, a
//                 reference, a function pointer or a trait object
//   Pattern/N     a struct pattern of N fields with tuple-struct, slice,
//                 range and binding subpatterns
//
// The source is lexed once; each iteration lays out a token buffer and
// parses. `per_token` is the time per token tree, group contents included.
#include <benchmark/benchmark.h>

#include <string>

#include "syntax/cursor.h"
#include "syntax/lexer.h"
#include "syntax/pat.h"
#include "syntax/signature.h"
#include "syntax/ty.h"

namespace quarn {
namespace {

std::string signature_source(int n) {
  std::string generics, params, predicates;
  for (int i = 0; i < n; ++i) {
    std::string t = "T" + std::to_string(i);
    generics += "'a" + std::to_string(i) + ", " + t +
                ": Iterator<Item = Vec<u8>> + Send + 'static, ";
    params += "#[allow(unused)] mut x" + std::to_string(i) + ": &'a" +
              std::to_string(i) + " mut HashMap<" + t + ", Vec<(u8, String)>>, ";
    predicates += "for<'b> &'b " + t + ": IntoIterator<Item = &'b u8>, ";
  }
  return "async unsafe fn f<" + generics + "const N: usize>(&self, " +
         params + ") -> Result<Box<dyn Fn(u8) -> u8 + Send>, Error> where " +
         predicates + "Self: Sized";
}

std::string type_source(int n) {
  const char* parts[] = {
      "::std::collections::HashMap<String, Vec<Option<Box<u8>>>>",
      "&'a mut [(u8, [u16; 4])]",
      "for<'b> unsafe extern \"C\" fn(&'b u8, *const i8) -> !",
      "Box<dyn Iterator<Item = <T as Trait>::Assoc> + Send + 'a>",
  };
  std::string source = "(";
  for (int i = 0; i < n; ++i) {
    source += parts[i % 4];
    source += ", ";
  }
  return source + ")";
}

std::string pattern_source(int n) {
  const char* parts[] = {
      "Some(ref mut x)", "[first, .., last]", "b'a'..=b'z'",
      "Point { x: 0, y: ref y }", "name @ (1 | 2 | 3)", "&(a, b)",
  };
  std::string source = "Big { ";
  for (int i = 0; i < n; ++i) {
    source += "f" + std::to_string(i) + ": " + parts[i % 6] + ", ";
  }
  return source + ".. }";
}

size_t count_trees(const TokenStream& tokens) {
  size_t count = 0;
  for (const TokenTree& tree : tokens) {
    ++count;
    if (tree.is_group()) count += count_trees(tree.group().stream());
  }
  return count;
}

template <typename Parse>
void run(benchmark::State& state, const std::string& source, Parse parse) {
  auto tokens = lex(source, nullptr);
  if (!tokens) {
    state.SkipWithError("source did not lex");
    return;
  }
  for (auto _ : state) {
    TokenArenaScope arena;
    TokenBuffer buffer(*tokens);
    Cursor cursor = buffer.begin();
    auto node = parse(cursor);
    if (!node || !cursor.eof()) {
      state.SkipWithError("source did not parse");
      return;
    }
    benchmark::DoNotOptimize(node);
  }
  state.counters["per_token"] = benchmark::Counter(
      static_cast<double>(count_trees(*tokens)),
      benchmark::Counter::kIsIterationInvariantRate |
          benchmark::Counter::kInvert);
}

void Signature(benchmark::State& state) {
  run(state, signature_source(static_cast<int>(state.range(0))),
      [](Cursor& cursor) {
        SyntaxTree tree;
        return parse_signature(cursor, tree).has_value();
      });
}
void Type(benchmark::State& state) {
  run(state, type_source(static_cast<int>(state.range(0))),
      [](Cursor& cursor) {
        SyntaxTree tree;
        return parse_type(cursor, tree).has_value();
      });
}
void Pattern(benchmark::State& state) {
  run(state, pattern_source(static_cast<int>(state.range(0))),
      [](Cursor& cursor) {
        SyntaxTree tree;
        return parse_pattern(cursor, tree).has_value();
      });
}

BENCHMARK(Signature)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(Type)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(Pattern)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
}  // namespace quarn
