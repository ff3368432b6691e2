#ifndef QUARN_BASE_OPTIONAL_H_
#define QUARN_BASE_OPTIONAL_H_

#include "base/utility.h"

namespace quarn {

// What an Optional without a value is made from: `return kNoValue;`.
struct NoValue {};
inline constexpr NoValue kNoValue{};

// A plain record or nothing, as a flag beside the value: the core's
// optionals hold ids, tokens, counts and flags, all trivially copyable, so
// this needs no construction or destruction of its own and its few members
// compile to loads and stores.
template <typename T>
class Optional {
  static_assert(quarn::is_trivially_copyable_v<T> &&
                quarn::is_trivially_destructible_v<T>);

 public:
  constexpr Optional() : none_() {}
  constexpr Optional(NoValue) : none_() {}  // NOLINT: converts like nullopt
  constexpr Optional(T value) : value_(value), has_value_(true) {}  // NOLINT

  [[nodiscard]] constexpr bool has_value() const { return has_value_; }
  constexpr explicit operator bool() const { return has_value_; }

  constexpr T& operator*() { return value_; }
  constexpr const T& operator*() const { return value_; }
  constexpr T* operator->() { return &value_; }
  constexpr const T* operator->() const { return &value_; }
  [[nodiscard]] constexpr const T& value() const { return value_; }
  [[nodiscard]] constexpr T value_or(T fallback) const {
    return has_value_ ? value_ : fallback;
  }

  friend constexpr bool operator==(const Optional& a, const Optional& b) {
    return a.has_value_ == b.has_value_ &&
           (!a.has_value_ || a.value_ == b.value_);
  }
  friend constexpr bool operator!=(const Optional& a, const Optional& b) {
    return !(a == b);
  }

 private:
  // A union, so that T needs no default constructor.
  union {
    NoValue none_;
    T value_;
  };
  bool has_value_ = false;
};

}  // namespace quarn

#endif  // QUARN_BASE_OPTIONAL_H_
