#ifndef QUARN_ERRORS_EXPANSION_H_
#define QUARN_ERRORS_EXPANSION_H_

#include "base/text.h"
#include "base/utility.h"
#include "tokens/token_stream.h"

namespace quarn {

// What an invocation answers: the stream that replaces it, or an abandon
// message that the host reports as a failed expansion.
struct Expansion {
  TokenStream tokens;
  Text abandon_message;
  bool abandoned = false;

  static Expansion of(TokenStream tokens) {
    return Expansion{quarn::move(tokens), {}, false};
  }
  static Expansion abandon(Text message) {
    return Expansion{{}, quarn::move(message), true};
  }
};

}  // namespace quarn

#endif  // QUARN_ERRORS_EXPANSION_H_
