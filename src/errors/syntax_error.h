#ifndef QUARN_ERRORS_SYNTAX_ERROR_H_
#define QUARN_ERRORS_SYNTAX_ERROR_H_

#include <string>
#include <vector>

#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn {

struct ErrorMessage {
  std::string text;
  Span start;
  Span end;
};

// An ordered list of messages, each over a range from a start span to an end
// span. Every error the macros make holds exactly one message; rendering
// handles any number.
class SyntaxError {
 public:
  // Defined once, out of line: every fallible step of the grammar holds a
  // SyntaxError in its Status or Result, and inline members would be
  // compiled again at each of them.
  SyntaxError();
  ~SyntaxError();
  SyntaxError(const SyntaxError& other);
  SyntaxError(SyntaxError&& other) noexcept;
  SyntaxError& operator=(const SyntaxError& other);
  SyntaxError& operator=(SyntaxError&& other) noexcept;

  // Start and end are both `span`.
  static SyntaxError at(Span span, std::string text);
  // From the first to the last token tree of `tokens`; the call-site span
  // twice when `tokens` is empty. A group counts with its whole span.
  static SyntaxError spanning(const TokenStream& tokens, std::string text);
  static SyntaxError spanning(Span start, Span end, std::string text);

  // Appends the messages of `other` after this error's own.
  void combine(SyntaxError other);

  [[nodiscard]] const std::vector<ErrorMessage>& messages() const {
    return messages_;
  }

  // The compile-error form: per message `::core::compile_error!{"text"}`,
  // seven trees at the start span and the brace group (and its literal) at
  // the end span.
  [[nodiscard]] TokenStream to_compile_error() const;

 private:
  std::vector<ErrorMessage> messages_;
};

}  // namespace quarn

#endif  // QUARN_ERRORS_SYNTAX_ERROR_H_
