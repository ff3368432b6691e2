// Shared by the fuzz targets: running a macro of the table on fuzzed input
// and checking what a host relies on in its answer. A broken promise is
// reported on stderr and ends the process through abort(), which libFuzzer
// and the corpus replay both report as a crash with the input that caused
// it.
#ifndef QUARN_FUZZ_HARNESS_H_
#define QUARN_FUZZ_HARNESS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macros/macros.h"
#include "tokens/token_stream.h"

namespace quarn::fuzz {

// Reports a broken promise and aborts.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

// What the answer of one expansion may hold: spans below `span_limit` (the
// call site and the spans of the input), and no host handle at all, as
// fuzzed input carries none.
struct OutputRules {
  uint32_t span_limit;
};

// Every promise an expansion keeps whatever its input:
// - only the output-enum helper abandons, with one of its two messages;
// - every span is the call site or one of the input's, no handle is made up;
// - identifiers, punctuation and literals are tokens the compiler accepts:
//   the answer crosses the C interface and reads back intact;
// - the always-failing attributes answer with exactly eight trees.
void check_expansion(MacroId id, const Expansion& expansion,
                     const OutputRules& rules);

// Runs `id` on `arguments` and `item` twice, checks the first answer and
// that the second is the same; for pattern cleaning also that input without
// `ref` or `mut` comes back token for token, and that cleaning is
// idempotent.
void expand_and_check(MacroId id, const TokenStream& arguments,
                      const TokenStream& item, const OutputRules& rules);

// Structural equality: kinds, texts, spacing, raw flags, delimiters and
// every span, groups compared level by level without recursion.
bool same_tokens(const TokenStream& a, const TokenStream& b);

// The fuzz entry of a target fed with Rust source: for attributes the bytes
// before the first NUL are the arguments and the rest is the item (all of
// it the item when there is no NUL); a function-like macro takes all the
// bytes. Text that does not lex is skipped, as the compiler would never
// hand it over.
int run_lexed(MacroId id, const uint8_t* data, size_t size);

}  // namespace quarn::fuzz

#endif  // QUARN_FUZZ_HARNESS_H_
