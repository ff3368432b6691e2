#ifndef QUARN_TESTS_UNIT_TEST_SUPPORT_H_
#define QUARN_TESTS_UNIT_TEST_SUPPORT_H_

#include <string>
#include <string_view>

#include "base/text_std.h"
#include "syntax/lexer.h"
#include "tokens/token_stream.h"

namespace quarn {

// Lexes Rust source written in a test; malformed source is a fault of the
// test itself, so it aborts with the lexer's message. With a map, every
// token gets its own span; without one, every token is at the call site.
TokenStream lex_or_die(std::string_view source, SourceMap* map = nullptr);

// The tokens as Rust source (print_tokens): for comparing streams as text.
std::string to_text(const TokenStream& tokens);

// A compact dump that shows what the text hides, one word per tree:
//   identifiers `name`, raw ones `r#name`; punctuation its character, with
//   `j` appended when joint (`:j :` is `::`); literals their text; groups
//   `(`...`)`, `[`...`]`, `{`...`}` and invisible ones `«`...`»`.
// With `spans`, each word ends in `@id`; a group shows its three spans as
// `(@open ... )@close@whole`.
std::string dump_tokens(const TokenStream& tokens, bool spans = false);

}  // namespace quarn

#endif  // QUARN_TESTS_UNIT_TEST_SUPPORT_H_
