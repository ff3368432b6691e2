#ifndef QUARN_ENTRY_DRIVERS_H_
#define QUARN_ENTRY_DRIVERS_H_

#include "tokens/token_stream.h"

namespace quarn::entry {

// `#[quarn::main]` and `#[quarn::main_rt]`.
TokenStream main(TokenStream arguments, TokenStream item,
                 bool multi_thread_enabled);
// `#[quarn::test]` and `#[quarn::test_rt]`.
TokenStream test(TokenStream arguments, TokenStream item,
                 bool multi_thread_enabled);

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_DRIVERS_H_
