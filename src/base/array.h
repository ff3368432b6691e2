#ifndef QUARN_BASE_ARRAY_H_
#define QUARN_BASE_ARRAY_H_

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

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
inline constexpr bool kMovesByBytes = std::is_trivially_copyable_v<T>;

// A growing array of plain records on the heap, for arrays that outlive
// the call's token arena or that must free their memory early: the
// elements move by memcpy and need no destruction, so growth is memcpy
// and the template is a few inline functions per element type. Copying
// the array copies bytes too, so it needs trivially copyable elements.
template <typename T>
class Array {
  static_assert(kMovesByBytes<T> && std::is_trivially_destructible_v<T>);

 public:
  Array() = default;
  Array(const Array& other)
      : data_(static_cast<T*>(
            heap_block::copy(other.data_, other.size_ * sizeof(T)))),
        size_(other.size_),
        capacity_(other.size_) {
    static_assert(std::is_trivially_copyable_v<T>);
  }
  Array(Array&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  Array& operator=(Array other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~Array() { heap_block::release(data_); }

  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }
  T& back() { return data_[size_ - 1]; }
  [[nodiscard]] const T& back() const { return data_[size_ - 1]; }
  [[nodiscard]] T* data() { return data_; }
  [[nodiscard]] const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  [[nodiscard]] const T* begin() const { return data_; }
  [[nodiscard]] const T* end() const { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == capacity_) reserve(size_ + 1);
    new (data_ + size_++) T(value);
  }
  void push_back(T&& value) {
    if (size_ == capacity_) reserve(size_ + 1);
    new (data_ + size_++) T(std::move(value));
  }
  // Puts `value` before the element at `index` (at most size()).
  void insert(size_t index, const T& value) {
    if (size_ == capacity_) reserve(size_ + 1);
    std::memmove(static_cast<void*>(data_ + index + 1), data_ + index,
                 (size_ - index) * sizeof(T));
    new (data_ + index) T(value);
    ++size_;
  }
  void pop_back() { --size_; }
  // Keeps the first `count` elements (at most size()).
  void truncate(size_t count) { size_ = count; }
  void clear() { size_ = 0; }
  void reserve(size_t count) {
    if (count <= capacity_) return;
    data_ = static_cast<T*>(
        heap_block::grow(data_, size_, capacity_, count, sizeof(T)));
  }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace quarn

#endif  // QUARN_BASE_ARRAY_H_
