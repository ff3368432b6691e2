#ifndef QUARN_BASE_TEXT_H_
#define QUARN_BASE_TEXT_H_

#include "base/text_view.h"
#include "base/types.h"
#include "base/utility.h"

namespace quarn {

// A growable run of bytes on the heap, for error messages, decoded
// literals and the buffers handed across the C interface. Messages are
// built by appending pieces, so appending is the one thing it does well;
// it reads back as a TextView. Its members are defined once, out
// of line, apart from the trivial ones. Memory comes from operator new:
// running out throws std::bad_alloc, which the C interface turns into an
// abandon.
class Text {
 public:
  Text() = default;
  Text(TextView text) { append(text); }             // NOLINT: text converts
  Text(const char* text) : Text(TextView(text)) {}  // NOLINT
  Text(const Text& other) : Text(other.view()) {}
  // Plain stores rather than quarn::exchange: a text is moved in every
  // unit, and this way the move needs no template instances of its own.
  Text(Text&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Text& operator=(Text other) noexcept {
    quarn::swap_values(data_, other.data_);
    quarn::swap_values(size_, other.size_);
    quarn::swap_values(capacity_, other.capacity_);
    return *this;
  }
  ~Text();

  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const char* data() const { return size_ == 0 ? "" : data_; }
  [[nodiscard]] TextView view() const { return {data(), size_}; }
  operator TextView() const { return view(); }  // NOLINT: reads as a view
  char operator[](size_t index) const { return data_[index]; }
  [[nodiscard]] char back() const { return data_[size_ - 1]; }
  [[nodiscard]] const char* begin() const { return data(); }
  [[nodiscard]] const char* end() const { return data() + size_; }

  void append(TextView text);
  void assign(TextView text) {
    clear();
    append(text);
  }
  void push_back(char byte) {
    if (size_ == capacity_) reserve(size_ + 1);
    data_[size_++] = byte;
  }
  // The decimal digits of `value`.
  void append_decimal(uint64_t value);
  Text& operator+=(TextView text) {
    append(text);
    return *this;
  }
  Text& operator+=(char byte) {
    push_back(byte);
    return *this;
  }
  void reserve(size_t count);
  // Adds `count` bytes at the end for the caller to write at once, such
  // as a buffer of many pieces measured beforehand; returns where they
  // start.
  char* extend(size_t count) {
    reserve(size_ + count);
    char* start = data_ + size_;
    size_ += count;
    return start;
  }
  void clear() { size_ = 0; }
  void pop_back() { --size_; }

  friend bool operator==(const Text& a, TextView b) { return a.view() == b; }
  friend bool operator!=(const Text& a, TextView b) { return a.view() != b; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace quarn

#endif  // QUARN_BASE_TEXT_H_
