#ifndef QUARN_BASE_ARRAY_H_
#define QUARN_BASE_ARRAY_H_

#include "base/types.h"
#include "base/utility.h"

namespace quarn {

// The untyped work of Array, defined once for every element type: blocks
// come from operator new, so running out of memory throws std::bad_alloc,
// which the C interface turns into an abandon.
namespace heap_block {
// Room for at least `needed` elements of `element_size` bytes, for an
// array at `data` of `size` elements in room for `capacity`: grown
// geometrically and moved. Updates `capacity`; returns the new block.
void* grow(void* data, size_t size, size_t& capacity, size_t needed,
           size_t element_size);
// A copy of the `bytes` at `data` in a block of its own (null for none).
void* copy(const void* data, size_t bytes);
void release(void* data);
}  // namespace heap_block

// Whether a T may move to another address by a copy of its bytes, the
// old ones then forgotten. True of the trivially copyable types; a type
// that owns nothing but arena memory (a token stream, a record holding
// one) may say so too, to live in an Array that is never copied.
template <typename T>
inline constexpr bool kMovesByBytes = quarn::is_trivially_copyable_v<T>;

// A growing array of plain records on the heap, for arrays that outlive
// the call's token arena or that must free their memory early: the
// elements move by memcpy and need no destruction, so growth is memcpy
// and the template is a few inline functions per element type. Copying
// the array copies bytes too, so it needs trivially copyable elements.
template <typename T>
class Array {
  static_assert(kMovesByBytes<T> && quarn::is_trivially_destructible_v<T>);

 public:
  Array() = default;
  Array(const Array& other) {
    static_assert(quarn::is_trivially_copyable_v<T>);
    const size_t count = other.size();
    data_ = static_cast<T*>(heap_block::copy(other.data_, count * sizeof(T)));
    end_ = limit_ = data_ + count;
  }
  Array(Array&& other) noexcept
      : data_(quarn::exchange(other.data_, nullptr)),
        end_(quarn::exchange(other.end_, nullptr)),
        limit_(quarn::exchange(other.limit_, nullptr)) {}
  Array& operator=(Array other) noexcept {
    quarn::swap_values(data_, other.data_);
    quarn::swap_values(end_, other.end_);
    quarn::swap_values(limit_, other.limit_);
    return *this;
  }
  ~Array() { heap_block::release(data_); }

  [[nodiscard]] size_t size() const {
    return static_cast<size_t>(end_ - data_);
  }
  [[nodiscard]] bool empty() const { return end_ == data_; }
  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }
  T& back() { return end_[-1]; }
  [[nodiscard]] const T& back() const { return end_[-1]; }
  [[nodiscard]] T* data() { return data_; }
  [[nodiscard]] const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return end_; }
  [[nodiscard]] const T* begin() const { return data_; }
  [[nodiscard]] const T* end() const { return end_; }

  // Pointers rather than counts, and a plain store for plain records: a
  // push is a compare, a store and an increment, as the writers of the C
  // interface's buffers push one record per token.
  [[gnu::always_inline]] void push_back(const T& value) {
    if (end_ == limit_) reserve(size() + 1);
    if constexpr (quarn::is_trivially_copyable_v<T>) {
      *end_ = value;
    } else {
      new (InPlace{}, end_) T(value);
    }
    ++end_;
  }
  [[gnu::always_inline]] void push_back(T&& value) {
    if (end_ == limit_) reserve(size() + 1);
    if constexpr (quarn::is_trivially_copyable_v<T>) {
      *end_ = value;
    } else {
      new (InPlace{}, end_) T(quarn::move(value));
    }
    ++end_;
  }
  // Puts `value` before the element at `index` (at most size()).
  void insert(size_t index, const T& value) {
    static_assert(quarn::is_trivially_copyable_v<T>);
    if (end_ == limit_) reserve(size() + 1);
    __builtin_memmove(static_cast<void*>(data_ + index + 1), data_ + index,
                      (size() - index) * sizeof(T));
    data_[index] = value;
    ++end_;
  }
  void pop_back() { --end_; }
  // Keeps the first `count` elements (at most size()).
  void truncate(size_t count) { end_ = data_ + count; }
  void clear() { end_ = data_; }
  void reserve(size_t count) {
    size_t capacity = static_cast<size_t>(limit_ - data_);
    if (count <= capacity) return;
    const size_t size = this->size();
    data_ = static_cast<T*>(
        heap_block::grow(data_, size, capacity, count, sizeof(T)));
    end_ = data_ + size;
    limit_ = data_ + capacity;
  }

 private:
  T* data_ = nullptr;
  T* end_ = nullptr;
  T* limit_ = nullptr;
};

}  // namespace quarn

#endif  // QUARN_BASE_ARRAY_H_
