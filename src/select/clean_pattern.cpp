#include "select/clean_pattern.h"

namespace quarn {

TokenStream clean_pattern_macro(TokenStream input) { return input; }

}  // namespace quarn
