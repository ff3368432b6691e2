/*
 * Grows and fills a Text: each append first secures room through reserve, then writes at size_ and
 * advances it.
 */
#include "base/text.h"

#include "base/array.h"
#include "base/types.h"

namespace quarn {

Text::~Text() { heap_block::release(data_); }

void Text::reserve(size_t count) {
  if (count <= capacity_) return;
  data_ =
      static_cast<char*>(heap_block::grow(data_, size_, capacity_, count, 1));
}

void Text::append(TextView text) {
  // An empty view may hold a null pointer, which must not reach memcpy.
  if (text.empty()) return;
  if (text.size() > capacity_ - size_) {
    // The text may be a part of this one, which growing moves.
    const bool own = text.data() >= data_ && text.data() < data_ + size_;
    const size_t offset = own ? static_cast<size_t>(text.data() - data_) : 0;
    reserve(size_ + text.size());
    if (own) text = TextView(data_ + offset, text.size());
  }
  __builtin_memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

void Text::append_decimal(uint64_t value) {
  // Room for the longest uint64_t, 18446744073709551615.
  char digits[20];
  size_t count = 0;
  // Digits come lowest first: 305 is stored as 5, 0, 3 and copied out backwards.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  reserve(size_ + count);
  while (count > 0) data_[size_++] = digits[--count];
}

}  // namespace quarn
