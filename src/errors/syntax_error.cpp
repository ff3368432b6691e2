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

SyntaxError SyntaxError::at(Span span, std::string text) {
  return spanning(span, span, std::move(text));
}

SyntaxError SyntaxError::spanning(const TokenStream& tokens, std::string text) {
  if (tokens.empty()) return at(Span::call_site(), std::move(text));
  return spanning(tokens.front().span(), tokens.back().span(), std::move(text));
}

SyntaxError SyntaxError::spanning(Span start, Span end, std::string text) {
  SyntaxError error;
  error.messages_.push_back(ErrorMessage{std::move(text), start, end});
  return error;
}

void SyntaxError::combine(SyntaxError other) {
  for (ErrorMessage& message : other.messages_) {
    messages_.push_back(std::move(message));
  }
}

TokenStream SyntaxError::to_compile_error() const {
  TokenStream out;
  out.reserve(messages_.size() * 8);
  TokenBuilder build(out);
  for (const ErrorMessage& message : messages_) {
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
