#ifndef QUARN_ENTRY_EXPANSION_H_
#define QUARN_ENTRY_EXPANSION_H_

#include "entry/configuration.h"
#include "entry/function_item.h"
#include "tokens/token_stream.h"

namespace quarn::entry {

// The replacement for an annotated `async fn`: the same function, no longer
// async, whose body binds the original body as an `async` block to `body`
// and blocks on it in a runtime built as `config` says. Tests also get the
// built-in test attribute and a pinned, type-erased future. Cannot fail.
TokenStream parse_knobs(const ItemFn& function, bool for_test,
                        const ResolvedConfig& config);

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_EXPANSION_H_
