// The special members of ItemFn, kept apart from function_item.cpp so that
// the lean core build compiles them with the grammar, where the
// destructors of the syntax trees and buffers it owns are compiled anyway,
// and not once more with the per-token sources.
#include "entry/function_item.h"

namespace quarn::entry {

ItemFn::ItemFn() = default;
ItemFn::~ItemFn() = default;
ItemFn::ItemFn(ItemFn&& other) noexcept = default;
ItemFn& ItemFn::operator=(ItemFn&& other) noexcept = default;

}  // namespace quarn::entry
