// The special members of ItemFn, kept apart from function_item.cpp so that
// the lean core build compiles them with the grammar, where the
// destructors of the syntax trees and buffers it owns are compiled anyway,
// and not once more with the per-token sources.
#include "entry/function_item.h"

#include "base/utility.h"

namespace quarn::entry {

ItemFn::ItemFn() = default;

ItemFn::~ItemFn() {
  delete syntax_;
  delete inner_;
}

ItemFn::ItemFn(ItemFn&& other) noexcept
    : syntax_(quarn::exchange(other.syntax_, nullptr)),
      inner_(quarn::exchange(other.inner_, nullptr)),
      visibility_(other.visibility_),
      signature_(other.signature_),
      body_(other.body_),
      last_statement_(other.last_statement_) {}

}  // namespace quarn::entry
