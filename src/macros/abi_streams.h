#ifndef QUARN_MACROS_ABI_STREAMS_H_
#define QUARN_MACROS_ABI_STREAMS_H_

#include "base/array.h"
#include "base/text.h"
#include "macros/abi.h"
#include "tokens/token_stream.h"

namespace quarn::abi {

// A token stream laid out as the records of the C interface, owning its
// records and text.
struct FlatStream {
  Array<QuarnToken> tokens;
  Text text;

  [[nodiscard]] QuarnStreamView view() const {
    return QuarnStreamView{tokens.data(), tokens.size(), text.data(),
                           text.size()};
  }
};

// Fetches the contents of lazy groups from the host. A failed fetch leaves
// the group empty (the core sees no error there), so the caller asks
// `failure()` after the expansion and abandons the whole call if it is set.
class HostGroupSource final : public GroupSource {
 public:
  explicit HostGroupSource(const QuarnHost* host) : host_(host) {}

  bool fetch(uint32_t handle, TokenStream& out) const override;
  bool fetch_shape(uint32_t handle, TokenStream& out) const override;
  // Asked of the host when it answers outlines; otherwise computed from
  // the shape it fetches.
  bool outline(uint32_t handle, char mark, GroupOutline& out) const override;

  [[nodiscard]] bool can_fetch() const {
    return host_ != nullptr && host_->fetch_group != nullptr;
  }
  [[nodiscard]] const Text& failure() const { return failure_; }

 private:
  using Fetch = int (*)(void*, uint32_t, QuarnStreamView*);
  bool fetch_with(Fetch host_fetch, uint32_t handle, TokenStream& out,
                  bool shape) const;

  const QuarnHost* host_;
  mutable Text failure_;
};

// Reads records into a stream, validating every one; a lazy group becomes a
// group that fetches through `lazy_source`, which must outlive the stream
// (null: lazy groups are malformed). Opaque identifiers and literals are
// accepted only with `allow_opaque` (the answer to a shape fetch).
// Iterative, so nesting depth costs no stack. On failure returns false and
// says why in `failure`.
[[nodiscard]] bool read_stream(const QuarnStreamView& view,
                               const GroupSource* lazy_source, TokenStream& out,
                               Text& failure, bool allow_opaque = false);

// Writes a stream as records, appending to `out`. A group, literal or
// opaque identifier that still carries a host handle is written as a
// reference: a group without contents, the others without text. Fails
// only when the output outgrows the 32-bit counts and offsets of the
// records.
[[nodiscard]] bool write_stream(const TokenStream& stream, FlatStream& out,
                                Text& failure);

}  // namespace quarn::abi

#endif  // QUARN_MACROS_ABI_STREAMS_H_
