/*
 * Allocates, regrows and frees raw blocks for arrays by copying bytes, so no element constructor
 * or destructor runs here.
 */
#include "base/array.h"

#include <new>

#include "base/types.h"

namespace quarn::heap_block {

void* grow(void* data, size_t size, size_t& capacity, size_t needed,
           size_t element_size) {
  size_t limit = static_cast<size_t>(-1) / 2 / element_size;
  if (needed > limit) throw std::bad_alloc();
  // Capacity 0 with one needed ends at 8, 8 with nine needed at 16, and 16 with forty needed at
  // exactly 40.
  size_t grown = capacity < limit / 2 ? capacity * 2 : limit;
  if (grown < needed) grown = needed;
  if (grown < 8) grown = 8;
  void* block = ::operator new(grown * element_size);
  if (size != 0) __builtin_memcpy(block, data, size * element_size);
  ::operator delete(data);
  capacity = grown;
  return block;
}

void* copy(const void* data, size_t bytes) {
  if (bytes == 0) return nullptr;
  void* block = ::operator new(bytes);
  __builtin_memcpy(block, data, bytes);
  return block;
}

void release(void* data) { ::operator delete(data); }

}  // namespace quarn::heap_block
