#ifndef QUARN_SELECT_CLEAN_PATTERN_H_
#define QUARN_SELECT_CLEAN_PATTERN_H_

#include "syntax/pat.h"
#include "syntax/tree.h"
#include "tokens/token_stream.h"

namespace quarn {

// The pattern with its `ref`/`mut` binding markers removed, or the input
// unchanged when it is not one single pattern.
TokenStream clean_pattern_macro(TokenStream input);

// Appends the pattern `root` without the `ref` and `mut` of its bindings
// and the `mut` of its `&mut`, at every depth, parenthesised patterns and
// invisible groups included. Only groups that held such a marker are
// rebuilt; every other tree goes out as it came.
void print_without_binding_markers(const SyntaxTree& tree, NodeId root,
                                   TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SELECT_CLEAN_PATTERN_H_
