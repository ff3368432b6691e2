// The path of `crate = "..."` on fuzzed text: the scanner that splits it
// must accept exactly the texts whose tokens, as the lexer makes them, read
// as one whole path, and give the same tokens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness.h"
#include "syntax/cursor.h"
#include "syntax/lexer.h"
#include "syntax/lit.h"
#include "syntax/path.h"

namespace {

std::string describe(const quarn::TokenStream& tokens) {
  std::string out;
  for (const quarn::TokenTree& tree : tokens) {
    out += tree.is_punct() ? std::string(1, tree.punct_char())
                           : std::string(tree.text());
    out += tree.is_raw() ? "(raw)" : "";
    out += tree.is_joint() ? "(joint) " : " ";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // One arena per input, so that memory does not grow over a run.
  TokenArenaScope arena;
  const Span span{7};
  Result<TokenStream> scanned = parse_path_at(text, span);
  bool lexed_path = false;
  Result<TokenStream> lexed = lex(text, nullptr, span);
  if (lexed) {
    TokenBuffer buffer(*lexed, span);
    Cursor cursor = buffer.begin();
    SyntaxTree path;
    lexed_path =
        parse_path(cursor, PathStyle::Mod, path).has_value() && cursor.eof();
  }
  if (scanned.has_value() != lexed_path) {
    fuzz::fail(lexed_path ? "the scanner refuses a path"
                          : "the scanner accepts what is not one path",
               text);
  }
  if (lexed_path && !fuzz::same_tokens(*scanned, *lexed)) {
    fuzz::fail("the scanner's tokens are not the lexer's",
               describe(*scanned) + "/ " + describe(*lexed));
  }
  return 0;
}
