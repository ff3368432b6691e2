#ifndef QUARN_SYNTAX_UNICODE_XID_H_
#define QUARN_SYNTAX_UNICODE_XID_H_

#include "base/types.h"

namespace quarn {

// Whether a code point may start or continue an identifier (Unicode
// XID_Start / XID_Continue; `_` is not XID_Start and is handled by callers).
bool is_xid_start(uint32_t c);
bool is_xid_continue(uint32_t c);

}  // namespace quarn

#endif  // QUARN_SYNTAX_UNICODE_XID_H_
