#ifndef QUARN_ENTRY_ATTRIBUTE_ARGS_H_
#define QUARN_ENTRY_ATTRIBUTE_ARGS_H_

#include "base/text.h"
#include "base/text_view.h"
#include "entry/configuration.h"
#include "entry/function_item.h"
#include "errors/result.h"
#include "syntax/meta.h"

namespace quarn::entry {

// Checks that `function` is async and turns the attribute's arguments into
// a checked configuration; the first problem met is the result.
Result<ResolvedConfig> build_config(const ItemFn& function,
                                    MetaItems arguments,
                                    bool for_test, bool multi_thread_enabled);

// Unicode lower-casing of UTF-8 text, for option keys.
Text to_lower(TextView text);

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_ATTRIBUTE_ARGS_H_
