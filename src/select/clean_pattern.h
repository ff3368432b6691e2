#ifndef QUARN_SELECT_CLEAN_PATTERN_H_
#define QUARN_SELECT_CLEAN_PATTERN_H_

#include "syntax/pat.h"
#include "tokens/token_stream.h"

namespace quarn {

// The pattern with its `ref`/`mut` binding markers removed, or the input
// unchanged when it is not one single pattern.
TokenStream clean_pattern_macro(TokenStream input);

// Removes the `ref` and `mut` of every binding and the `mut` of every
// `&mut`, in place, throughout the tree; parenthesised patterns included.
void clean_pattern(Pat& pat);

}  // namespace quarn

#endif  // QUARN_SELECT_CLEAN_PATTERN_H_
