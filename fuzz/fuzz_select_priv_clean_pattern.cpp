// `select_priv_clean_pattern` on lexed Rust source (see run_lexed for the input's layout).
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quarn::fuzz::run_lexed(quarn::MacroId::SelectPrivCleanPattern, data, size);
}
