#include "select/output_enum.h"

namespace quarn {

Expansion declare_output_enum(const TokenStream&) {
  return Expansion::abandon("not implemented yet");
}

}  // namespace quarn
