#ifndef QUARN_ERRORS_RESULT_H_
#define QUARN_ERRORS_RESULT_H_

#include "base/types.h"
#include "base/utility.h"
#include "errors/syntax_error.h"

namespace quarn {

// A value or one syntax error, with the surface of std::expected (has_value,
// operator bool, operator*, operator->, value, error). The core builds with
// compilers whose standard library lacks <expected>, so it carries its own.
// The error's handle is set exactly when there is no value.
//
// For a value that copies by its bytes (a node id, a number) the result does
// too, with no special member of its own: a fallible step of the grammar
// passes it back in registers and leaves nothing to clean up on the way
// out. A value that owns memory (a token stream, a text, a function item)
// is copied, moved and destroyed when it is there (below).
//
// Both kinds are a Status (syntax_error.h) with a value beside it, so that
// every kind of Result asks whether it holds a value, and hands over its
// error, with the Status's own functions instead of a copy of each per
// value type, and passes its error up to a function that returns a Status
// by copying the handle.

// The error of a Result or Status that QUARN_TRY passes up: a Status that
// holds an error, which a Result of any value type is made of. Its own type,
// so that a Status with no error never converts into a Result by mistake.
struct PassedError : Status {};

// Which kind a Result<T> is must be known where it is named, and a type
// may name a Result of itself before it is complete (`static Result<ItemFn>
// parse(...)`), so plainness is declared rather than detected: scalars are
// plain, a record type says so by specialising kPlainResult (NodeId does),
// and a trivially copyable type that does not is refused where its Result
// is used.
template <typename T>
inline constexpr bool kPlainResult = quarn::is_scalar_v<T>;

template <typename T, bool kPlain = kPlainResult<T>>
class [[nodiscard]] Result : public Status {
  static_assert(quarn::is_trivially_copyable_v<T>);

 public:
  Result(T value) : value_(value) {}  // NOLINT: converts
  Result(SyntaxError error) : Status(error) {}  // NOLINT: converts
  Result(PassedError error) : Status(error) {}  // NOLINT: converts

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& value() { return value_; }

 private:
  union {
    T value_;
  };
};

template <typename T>
class [[nodiscard]] Result<T, false> : public Status {
  static_assert(!quarn::is_trivially_copyable_v<T>,
                "a trivially copyable value's Result is plain: specialise "
                "kPlainResult for it");

 public:
  // A value is moved or copied straight into place: taken by value, it
  // would be built, moved again and destroyed at every return of one.
  Result(T&& value) {  // NOLINT: converts
    new (InPlace{}, &value_) T(quarn::move(value));
  }
  Result(const T& value) {  // NOLINT: converts
    new (InPlace{}, &value_) T(value);
  }
  Result(SyntaxError error) : Status(error) {}  // NOLINT: converts
  Result(PassedError error) : Status(error) {}  // NOLINT: converts
  Result(const Result& other) : Status(other) {
    if (has_value()) new (InPlace{}, &value_) T(other.value_);
  }
  Result(Result&& other) noexcept : Status(other) {
    if (has_value()) new (InPlace{}, &value_) T(quarn::move(other.value_));
  }
  Result& operator=(Result other) noexcept {
    if (has_value()) value_.~T();
    static_cast<Status&>(*this) = other;
    if (has_value()) new (InPlace{}, &value_) T(quarn::move(other.value_));
    return *this;
  }
  ~Result() {
    if (has_value()) value_.~T();
  }

  T& operator*() & { return value_; }
  const T& operator*() const& { return value_; }
  T&& operator*() && { return quarn::move(value_); }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& value() & { return value_; }
  T&& value() && { return quarn::move(value_); }

 private:
  union {
    T value_;
  };
};

static_assert(quarn::is_trivially_copyable_v<Status>);
static_assert(quarn::is_trivially_copyable_v<Result<uint64_t>>);
static_assert(quarn::is_trivially_copyable_v<Result<bool>>);

}  // namespace quarn

#define QUARN_CONCAT_INNER_(a, b) a##b
#define QUARN_CONCAT_(a, b) QUARN_CONCAT_INNER_(a, b)

// Passes the error of `expr` (a Result or a Status) up to the caller.
#define QUARN_TRY_STATUS(expr)                                  \
  do {                                                          \
    const auto& quarn_try_result_ = (expr);                     \
    if (quarn_try_result_.list != nullptr) {                    \
      return ::quarn::PassedError{{quarn_try_result_.list}};    \
    }                                                           \
  } while (false)

// `QUARN_TRY(auto name, expr);` binds the value of `expr` or returns its error.
#define QUARN_TRY(decl, expr) \
  QUARN_TRY_IMPL_(decl, expr, QUARN_CONCAT_(quarn_try_, __LINE__))
#define QUARN_TRY_IMPL_(decl, expr, tmp)                             \
  auto tmp = (expr);                                                 \
  if (tmp.list != nullptr) return ::quarn::PassedError{{tmp.list}}; \
  decl = quarn::move(*tmp)

#endif  // QUARN_ERRORS_RESULT_H_
