#ifndef QUARN_TOKENS_SPAN_H_
#define QUARN_TOKENS_SPAN_H_

#include "base/types.h"

namespace quarn {

// An opaque source location handed out by the host. The core never computes
// locations: it only copies spans from tokens or uses the call-site span.
// The host bridge keeps the real spans in a table per call; `id` indexes it,
// and index 0 is always the span of the macro invocation.
struct Span {
  uint32_t id = 0;

  static constexpr Span call_site() { return Span{0}; }
  friend constexpr bool operator==(Span a, Span b) { return a.id == b.id; }
  friend constexpr bool operator!=(Span a, Span b) { return a.id != b.id; }
};

}  // namespace quarn

#endif  // QUARN_TOKENS_SPAN_H_
