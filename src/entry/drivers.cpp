#include "entry/drivers.h"

#include "lib/syntax_error.h"

namespace quarn::entry {

// Not built yet: the runtime entry attributes answer with an honest error
// until their drivers land.
TokenStream main(TokenStream, TokenStream, bool) {
  return SyntaxError::at(Span::call_site(), "not implemented yet")
      .to_compile_error();
}

TokenStream test(TokenStream, TokenStream, bool) {
  return SyntaxError::at(Span::call_site(), "not implemented yet")
      .to_compile_error();
}

}  // namespace quarn::entry
