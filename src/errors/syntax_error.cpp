/*
 * Builds each error as an arena block, a count with its messages right behind it, and turns errors
 * back into tokens. The `at` forms and the token-stream form end in the four-argument `spanning`,
 * which joins the text, gets a one-message list from `with_room_for` and fills its slot. Text and
 * list both come from the current token arena.
 */
#include "errors/syntax_error.h"

#include "base/types.h"
#include "base/utility.h"
#include "syntax/builder.h"
#include "tokens/token_arena.h"

namespace quarn {

SyntaxError SyntaxError::with_room_for(size_t count,
                                       ErrorMessage*& messages) {
  void* block = current_token_arena().allocate(
      sizeof(MessageList) + count * sizeof(ErrorMessage),
      alignof(ErrorMessage));
  auto* list = new (InPlace{}, block) MessageList{count};
  // These slots are still raw memory: the caller must fill all `count` of them before the error is
  // read.
  messages = reinterpret_cast<ErrorMessage*>(list + 1);
  SyntaxError error;
  error.list = list;
  return error;
}

SyntaxError SyntaxError::spanning(Span start, Span end, TextView text,
                                  TextView more) {
  const size_t size = text.size() + more.size();
  char* joined = nullptr;
  // Two empty parts allocate nothing and leave a null, zero-length text. Otherwise "expected " (9
  // bytes) and "name" (4) take 13 bytes, the second copied to offset 9, with no terminator.
  if (size != 0) {
    joined = static_cast<char*>(current_token_arena().allocate(size, 1));
    if (!text.empty()) __builtin_memcpy(joined, text.data(), text.size());
    if (!more.empty()) {
      __builtin_memcpy(joined + text.size(), more.data(), more.size());
    }
  }
  ErrorMessage* messages = nullptr;
  SyntaxError error = with_room_for(1, messages);
  new (InPlace{}, messages) ErrorMessage{TextView(joined, size), start, end};
  return error;
}

SyntaxError SyntaxError::at(Span span, TextView text) {
  return spanning(span, span, text);
}

SyntaxError SyntaxError::at(Span span, TextView text, TextView more) {
  return spanning(span, span, text, more);
}

SyntaxError SyntaxError::spanning(const TokenStream& tokens, TextView text) {
  // Tested first because `front` and `back` need a tree.
  if (tokens.empty()) return at(Span::call_site(), text);
  return spanning(tokens.front().span(), tokens.back().span(), text);
}

TokenStream SyntaxError::to_compile_error() const {
  const size_t count = message_count();
  TokenStream out;
  // Eight trees per message: each `::` is two puncts, so 2 + 1 + 2 + 1 + 1 + 1.
  out.reserve(count * 8);
  TokenBuilder build(out);
  for (size_t index = 0; index < count; ++index) {
    const ErrorMessage message = this->message(index);
    TokenStream text;
    TokenBuilder(text).string_lit(message.text, message.end);
    build.path_sep(message.start)
        .ident("core", message.start)
        .path_sep(message.start)
        .ident("compile_error", message.start)
        .punct('!', message.start)
        .group(Delimiter::Brace, quarn::move(text), message.end);
  }
  return out;
}

}  // namespace quarn
