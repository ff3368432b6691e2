#ifndef QUARN_BASE_TEXT_VIEW_H_
#define QUARN_BASE_TEXT_VIEW_H_

#include "base/types.h"
#include "base/utility.h"

namespace quarn {

// A view of bytes someone else owns: the part of std::string_view the core
// uses, without the header, which costs each unit more to parse than the
// whole core's own headers. Any string type with data() and size() (a
// std::string, a std::string_view) converts to it; it converts back to one
// explicitly.
class TextView {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  constexpr TextView() = default;
  constexpr TextView(const char* data, size_t size)
      : data_(data), size_(size) {}
  constexpr TextView(const char* text)  // NOLINT: literals convert
      : data_(text), size_(__builtin_strlen(text)) {}
  template <typename String,
            typename = quarn::enable_if_t<quarn::is_same_v<
                decltype(quarn::declval<const String&>().data()), const char*>>,
            typename = decltype(quarn::declval<const String&>().size())>
  constexpr TextView(const String& text)  // NOLINT: strings convert
      : data_(text.data()), size_(text.size()) {}
  template <typename String,
            typename = quarn::enable_if_t<
                quarn::is_constructible_v<String, const char*, size_t>>>
  constexpr explicit operator String() const {
    return String(data_, size_);
  }

  [[nodiscard]] constexpr const char* data() const { return data_; }
  [[nodiscard]] constexpr size_t size() const { return size_; }
  [[nodiscard]] constexpr bool empty() const { return size_ == 0; }
  constexpr char operator[](size_t index) const { return data_[index]; }
  [[nodiscard]] constexpr char front() const { return data_[0]; }
  [[nodiscard]] constexpr char back() const { return data_[size_ - 1]; }
  [[nodiscard]] constexpr const char* begin() const { return data_; }
  [[nodiscard]] constexpr const char* end() const { return data_ + size_; }

  // The bytes from `at` on (at most size()), at most `count` of them.
  [[nodiscard]] constexpr TextView substr(size_t at,
                                          size_t count = npos) const {
    return {data_ + at, count < size_ - at ? count : size_ - at};
  }
  [[nodiscard]] constexpr size_t find(char byte, size_t from = 0) const {
    for (size_t i = from; i < size_; ++i) {
      if (data_[i] == byte) return i;
    }
    return npos;
  }
  [[nodiscard]] constexpr size_t rfind(char byte) const {
    for (size_t i = size_; i > 0; --i) {
      if (data_[i - 1] == byte) return i - 1;
    }
    return npos;
  }
  [[nodiscard]] constexpr size_t find_first_not_of(char byte,
                                                   size_t from = 0) const {
    for (size_t i = from; i < size_; ++i) {
      if (data_[i] != byte) return i;
    }
    return npos;
  }

  friend bool operator==(TextView a, TextView b) {
    return a.size_ == b.size_ &&
           (a.size_ == 0 || __builtin_memcmp(a.data_, b.data_, a.size_) == 0);
  }
  friend bool operator!=(TextView a, TextView b) { return !(a == b); }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace quarn

#endif  // QUARN_BASE_TEXT_VIEW_H_
