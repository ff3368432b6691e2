#ifndef QUARN_ERRORS_SYNTAX_ERROR_H_
#define QUARN_ERRORS_SYNTAX_ERROR_H_

#include "base/array.h"
#include "base/text.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn {

// One message of an error, as read back: its text is the error's.
struct ErrorMessage {
  TextView text;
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
  static SyntaxError at(Span span, Text text);
  // From the first to the last token tree of `tokens`; the call-site span
  // twice when `tokens` is empty. A group counts with its whole span.
  static SyntaxError spanning(const TokenStream& tokens, Text text);
  static SyntaxError spanning(Span start, Span end, Text text);

  // Appends the messages of `other` after this error's own.
  void combine(SyntaxError other);

  // The messages in order, each a view into this error.
  [[nodiscard]] size_t message_count() const { return messages_.size(); }
  [[nodiscard]] ErrorMessage message(size_t index) const;

  // The compile-error form: per message `::core::compile_error!{"text"}`,
  // seven trees at the start span and the brace group (and its literal) at
  // the end span.
  [[nodiscard]] TokenStream to_compile_error() const;

 private:
  // The texts of all messages one after another, and per message where
  // its text ends and its spans: an error is two blocks however many
  // messages it holds.
  struct MessageRecord {
    size_t text_end;
    Span start;
    Span end;
  };
  Text texts_;
  Array<MessageRecord> messages_;
};

}  // namespace quarn

#endif  // QUARN_ERRORS_SYNTAX_ERROR_H_
