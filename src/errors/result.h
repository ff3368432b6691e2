#ifndef QUARN_ERRORS_RESULT_H_
#define QUARN_ERRORS_RESULT_H_

#include <new>
#include <utility>

#include "errors/syntax_error.h"

namespace quarn {

// A value or one syntax error, with the surface of std::expected (has_value,
// operator bool, operator*, operator->, value, error). The core builds with
// compilers whose standard library lacks <expected>, so it carries its own.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { new (&value_) T(std::move(value)); }
  Result(SyntaxError error) : ok_(false) {
    new (&error_) SyntaxError(std::move(error));
  }
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_) new (&value_) T(other.value_);
    else new (&error_) SyntaxError(other.error_);
  }
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) new (&value_) T(std::move(other.value_));
    else new (&error_) SyntaxError(std::move(other.error_));
  }
  Result& operator=(Result other) noexcept {
    destroy();
    ok_ = other.ok_;
    if (ok_) new (&value_) T(std::move(other.value_));
    else new (&error_) SyntaxError(std::move(other.error_));
    return *this;
  }
  ~Result() { destroy(); }

  [[nodiscard]] bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }

  T& operator*() & { return value_; }
  const T& operator*() const& { return value_; }
  T&& operator*() && { return std::move(value_); }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& value() & { return value_; }
  T&& value() && { return std::move(value_); }

  SyntaxError& error() & { return error_; }
  const SyntaxError& error() const& { return error_; }
  SyntaxError&& error() && { return std::move(error_); }

 private:
  void destroy() {
    if (ok_) value_.~T();
    else error_.~SyntaxError();
  }

  bool ok_;
  union {
    T value_;
    SyntaxError error_;
  };
};

// Success without a value, or one syntax error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(SyntaxError error) : error_(std::move(error)), ok_(false) {}

  [[nodiscard]] bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  SyntaxError& error() & { return error_; }
  const SyntaxError& error() const& { return error_; }
  SyntaxError&& error() && { return std::move(error_); }

 private:
  SyntaxError error_;
  bool ok_ = true;
};

}  // namespace quarn

#define QUARN_CONCAT_INNER_(a, b) a##b
#define QUARN_CONCAT_(a, b) QUARN_CONCAT_INNER_(a, b)

// Passes the error of `expr` (a Result or a Status) up to the caller.
#define QUARN_TRY_STATUS(expr)                        \
  do {                                                \
    auto quarn_try_result_ = (expr);                  \
    if (!quarn_try_result_) {                         \
      return std::move(quarn_try_result_).error();    \
    }                                                 \
  } while (false)

// `QUARN_TRY(auto name, expr);` binds the value of `expr` or returns its error.
#define QUARN_TRY(decl, expr) \
  QUARN_TRY_IMPL_(decl, expr, QUARN_CONCAT_(quarn_try_, __LINE__))
#define QUARN_TRY_IMPL_(decl, expr, tmp)     \
  auto tmp = (expr);                         \
  if (!tmp) return std::move(tmp).error();   \
  decl = std::move(*tmp)

#endif  // QUARN_ERRORS_RESULT_H_
