#ifndef QUARN_SELECT_OUTPUT_ENUM_H_
#define QUARN_SELECT_OUTPUT_ENUM_H_

#include "errors/expansion.h"
#include "tokens/token_stream.h"

namespace quarn {

// Declares `Out` and `Mask` for the number of branches of one `select!`.
Expansion declare_output_enum(const TokenStream& input);

}  // namespace quarn

#endif  // QUARN_SELECT_OUTPUT_ENUM_H_
