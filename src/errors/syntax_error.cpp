#include "errors/syntax_error.h"

#include <utility>

#include "syntax/builder.h"

namespace quarn {

SyntaxError::SyntaxError() = default;
SyntaxError::~SyntaxError() = default;
SyntaxError::SyntaxError(const SyntaxError& other) = default;
SyntaxError::SyntaxError(SyntaxError&& other) noexcept = default;
SyntaxError& SyntaxError::operator=(const SyntaxError& other) = default;
SyntaxError& SyntaxError::operator=(SyntaxError&& other) noexcept = default;

SyntaxError SyntaxError::at(Span span, Text text) {
  return spanning(span, span, std::move(text));
}

SyntaxError SyntaxError::spanning(const TokenStream& tokens, Text text) {
  if (tokens.empty()) return at(Span::call_site(), std::move(text));
  return spanning(tokens.front().span(), tokens.back().span(), std::move(text));
}

SyntaxError SyntaxError::spanning(Span start, Span end, Text text) {
  SyntaxError error;
  error.texts_ = std::move(text);
  error.messages_.push_back({error.texts_.size(), start, end});
  return error;
}

void SyntaxError::combine(SyntaxError other) {
  const size_t offset = texts_.size();
  texts_.append(other.texts_);
  for (MessageRecord record : other.messages_) {
    record.text_end += offset;
    messages_.push_back(record);
  }
}

ErrorMessage SyntaxError::message(size_t index) const {
  const MessageRecord& record = messages_[index];
  const size_t text_begin = index == 0 ? 0 : messages_[index - 1].text_end;
  return {texts_.view().substr(text_begin, record.text_end - text_begin),
          record.start, record.end};
}

TokenStream SyntaxError::to_compile_error() const {
  TokenStream out;
  out.reserve(messages_.size() * 8);
  TokenBuilder build(out);
  for (size_t index = 0; index < messages_.size(); ++index) {
    const ErrorMessage message = this->message(index);
    TokenStream text;
    TokenBuilder(text).string_lit(message.text, message.end);
    build.path_sep(message.start)
        .ident("core", message.start)
        .path_sep(message.start)
        .ident("compile_error", message.start)
        .punct('!', message.start)
        .group(Delimiter::Brace, std::move(text), message.end);
  }
  return out;
}

}  // namespace quarn
