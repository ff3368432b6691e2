#ifndef QUARN_ERRORS_SYNTAX_ERROR_H_
#define QUARN_ERRORS_SYNTAX_ERROR_H_

#include "base/text_view.h"
#include "base/types.h"
#include "base/utility.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn {

// One message of an error: its text, and the range from a start span to an
// end span that it is about.
struct ErrorMessage {
  TextView text;
  Span start;
  Span end;
};

class SyntaxError;

// Success, or one syntax error: a handle to the error's messages, null when
// there is none.
//
// It is a plain aggregate, and SyntaxError (the same handle, never null) is
// derived from it, so that a Status is made of an error, or of nothing
// (`return {};`), by copying one pointer: the grammar compiles
// unoptimized, where a constructor would be a call at every one of its
// fallible steps.
struct [[nodiscard]] Status {
  [[nodiscard]] bool has_value() const { return list == nullptr; }
  explicit operator bool() const { return list == nullptr; }
  // Precondition: !has_value().
  [[nodiscard]] SyntaxError error() const;

  // The count, then the messages right after it.
  struct MessageList {
    size_t count;
    [[nodiscard]] const ErrorMessage* messages() const {
      return reinterpret_cast<const ErrorMessage*>(this + 1);
    }
  };
  static_assert(sizeof(MessageList) % alignof(ErrorMessage) == 0);

  // Public for QUARN_TRY (result.h), which tests and passes it on in place.
  const MessageList* list = nullptr;
};

// An ordered list of messages. Every error the macros make holds exactly
// one message; rendering handles any number.
//
// An error is a handle, one pointer wide, to its messages and their texts
// in the current TokenArena (see token_arena.h): copying, passing and
// dropping it costs nothing, so the grammar's fallible steps pass it up
// like any other value. Like the tokens of a call, it must be read
// (rendered, or its messages looked at) before the arena it was made in
// goes. Its messages never change: combine makes a new list.
class SyntaxError : public Status {
 public:
  // Start and end are both `span`. The text is copied into the arena.
  static SyntaxError at(Span span, TextView text);
  // The text `text` then `more`, joined as it is copied: a message of two
  // parts ("expected " and what) needs no text of its own first.
  static SyntaxError at(Span span, TextView text, TextView more);
  // From the first to the last token tree of `tokens`; the call-site span
  // twice when `tokens` is empty. A group counts with its whole span.
  static SyntaxError spanning(const TokenStream& tokens, TextView text);
  // From `start` to `end`; the text `text` then `more`, joined as above.
  static SyntaxError spanning(Span start, Span end, TextView text,
                              TextView more = {});

  // Appends the messages of `other` after this error's own, in a new list:
  // other copies of either error keep the messages they had. Defined here
  // rather than with the rest: the macros make one message per error and
  // never combine, so their build compiles this only where it is called.
  void combine(SyntaxError other) {
    const size_t own = message_count();
    const size_t more = other.message_count();
    ErrorMessage* messages = nullptr;
    const SyntaxError combined = with_room_for(own + more, messages);
    // Messages are plain records: both lists go over as bytes.
    static_assert(quarn::is_trivially_copyable_v<ErrorMessage>);
    __builtin_memcpy(static_cast<void*>(messages), list->messages(),
                     own * sizeof(ErrorMessage));
    __builtin_memcpy(static_cast<void*>(messages + own),
                     other.list->messages(), more * sizeof(ErrorMessage));
    *this = combined;
  }

  [[nodiscard]] size_t message_count() const { return list->count; }
  [[nodiscard]] ErrorMessage message(size_t index) const {
    return list->messages()[index];
  }

  // The compile-error form: per message `::core::compile_error!{"text"}`,
  // seven trees at the start span and the brace group (and its literal) at
  // the end span.
  [[nodiscard]] TokenStream to_compile_error() const;

 private:
  // Only Status::error and the factories above make one, with its list.
  SyntaxError() = default;
  // A list of `count` messages for the caller to fill in.
  static SyntaxError with_room_for(size_t count, ErrorMessage*& messages);

  friend struct Status;
};

inline SyntaxError Status::error() const {
  SyntaxError error;
  error.list = list;
  return error;
}

static_assert(quarn::is_trivially_copyable_v<SyntaxError>);

}  // namespace quarn

#endif  // QUARN_ERRORS_SYNTAX_ERROR_H_
