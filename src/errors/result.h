#ifndef QUARN_ERRORS_RESULT_H_
#define QUARN_ERRORS_RESULT_H_

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "errors/syntax_error.h"

namespace quarn {

// What a Result holds: a value, or an error when the error's handle is
// set. For a value that copies by its bytes (a node id, a number) the
// result does too, with no special member of its own, so that a fallible
// step of the grammar passes it back in registers and leaves nothing to
// clean up on the way out.
template <typename T, bool kPlain = std::is_trivially_copyable_v<T>>
class ResultStorage {
 public:
  ResultStorage(T value) : value_(value), error_() {}  // NOLINT: converts
  ResultStorage(SyntaxError error) : error_(error) {}  // NOLINT: converts

 protected:
  [[nodiscard]] bool ok() const { return error_.list_ == nullptr; }

  union {
    T value_;
  };
  SyntaxError error_;
};

// A value that owns memory (a token stream, a text, a function item):
// copied, moved and destroyed when it is there.
template <typename T>
class ResultStorage<T, false> {
 public:
  ResultStorage(T value) : error_() {  // NOLINT: converts
    new (&value_) T(std::move(value));
  }
  ResultStorage(SyntaxError error) : error_(error) {}  // NOLINT: converts
  ResultStorage(const ResultStorage& other) : error_(other.error_) {
    if (ok()) new (&value_) T(other.value_);
  }
  ResultStorage(ResultStorage&& other) noexcept : error_(other.error_) {
    if (ok()) new (&value_) T(std::move(other.value_));
  }
  ResultStorage& operator=(ResultStorage other) noexcept {
    if (ok()) value_.~T();
    error_ = other.error_;
    if (ok()) new (&value_) T(std::move(other.value_));
    return *this;
  }
  ~ResultStorage() {
    if (ok()) value_.~T();
  }

 protected:
  [[nodiscard]] bool ok() const { return error_.list_ == nullptr; }

  union {
    T value_;
  };
  SyntaxError error_;
};

// A value or one syntax error, with the surface of std::expected (has_value,
// operator bool, operator*, operator->, value, error). The core builds with
// compilers whose standard library lacks <expected>, so it carries its own.
template <typename T>
class [[nodiscard]] Result : public ResultStorage<T> {
 public:
  using ResultStorage<T>::ResultStorage;

  [[nodiscard]] bool has_value() const { return this->ok(); }
  explicit operator bool() const { return this->ok(); }

  T& operator*() & { return this->value_; }
  const T& operator*() const& { return this->value_; }
  T&& operator*() && { return std::move(this->value_); }
  T* operator->() { return &this->value_; }
  const T* operator->() const { return &this->value_; }
  T& value() & { return this->value_; }
  T&& value() && { return std::move(this->value_); }

  [[nodiscard]] const SyntaxError& error() const { return this->error_; }
};

// Success without a value, or one syntax error: as plain as the error.
class [[nodiscard]] Status {
 public:
  Status() : error_() {}
  Status(SyntaxError error) : error_(error) {}  // NOLINT: converts

  [[nodiscard]] bool has_value() const { return error_.list_ == nullptr; }
  explicit operator bool() const { return error_.list_ == nullptr; }
  [[nodiscard]] const SyntaxError& error() const { return error_; }

 private:
  SyntaxError error_;
};

static_assert(std::is_trivially_copyable_v<Status>);
static_assert(std::is_trivially_copyable_v<Result<uint64_t>>);
static_assert(std::is_trivially_copyable_v<Result<bool>>);

}  // namespace quarn

#define QUARN_CONCAT_INNER_(a, b) a##b
#define QUARN_CONCAT_(a, b) QUARN_CONCAT_INNER_(a, b)

// Passes the error of `expr` (a Result or a Status) up to the caller.
#define QUARN_TRY_STATUS(expr)                                  \
  do {                                                          \
    const auto& quarn_try_result_ = (expr);                     \
    if (!quarn_try_result_) return quarn_try_result_.error();   \
  } while (false)

// `QUARN_TRY(auto name, expr);` binds the value of `expr` or returns its error.
#define QUARN_TRY(decl, expr) \
  QUARN_TRY_IMPL_(decl, expr, QUARN_CONCAT_(quarn_try_, __LINE__))
#define QUARN_TRY_IMPL_(decl, expr, tmp)  \
  auto tmp = (expr);                      \
  if (!tmp) return tmp.error();           \
  decl = std::move(*tmp)

#endif  // QUARN_ERRORS_RESULT_H_
