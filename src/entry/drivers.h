#ifndef QUARN_ENTRY_DRIVERS_H_
#define QUARN_ENTRY_DRIVERS_H_

#include "entry/configuration.h"
#include "errors/syntax_error.h"
#include "tokens/token_stream.h"

namespace quarn::entry {

// What a function is expanded with when a check failed: the current-thread
// runtime, reached through `quarn`, with no options. Nothing of a partly
// successful argument check is carried into it.
extern const ResolvedConfig FALLBACK_CONFIG;

// `#[quarn::main]` and `#[quarn::main_rt]`.
TokenStream main(TokenStream arguments, TokenStream item,
                 bool multi_thread_enabled);
// `#[quarn::test]` and `#[quarn::test_rt]`.
TokenStream test(TokenStream arguments, TokenStream item,
                 bool multi_thread_enabled);

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_DRIVERS_H_
