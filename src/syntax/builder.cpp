#include "syntax/builder.h"

#include <utility>

namespace quarn {

TokenBuilder& TokenBuilder::ident(TextView text, Span span) {
  out_.push(TokenTree::ident_in_place(text, span, false));
  return *this;
}

TokenBuilder& TokenBuilder::punct(char ch, Span span) {
  out_.push(TokenTree::punct(ch, Spacing::Alone, span));
  return *this;
}

TokenBuilder& TokenBuilder::joint(char ch, Span span) {
  out_.push(TokenTree::punct(ch, Spacing::Joint, span));
  return *this;
}

TokenBuilder& TokenBuilder::punct2(char first, char second, Span span) {
  return joint(first, span).punct(second, span);
}

TokenBuilder& TokenBuilder::group(Delimiter delimiter, TokenStream inner,
                                  Span span) {
  out_.push(TokenTree::group(delimiter, std::move(inner), span));
  return *this;
}

TokenBuilder& TokenBuilder::string_lit(TextView value, Span span) {
  out_.push(TokenTree::literal(escape_string_literal(value), span));
  return *this;
}

TokenBuilder& TokenBuilder::usize_lit(uint64_t value, Span span) {
  Text text;
  text.append_decimal(value);
  text += "usize";
  out_.push(TokenTree::literal(text, span));
  return *this;
}

TokenBuilder& TokenBuilder::tree(TokenTree tree) {
  out_.push(std::move(tree));
  return *this;
}

TokenBuilder& TokenBuilder::stream(const TokenStream& tokens) {
  out_.append(tokens);
  return *this;
}

Text escape_string_literal(TextView value) {
  static constexpr char kHex[] = "0123456789abcdef";
  Text text;
  text.reserve(value.size() + 2);
  text.push_back('"');
  for (char ch : value) {
    auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\0': text += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          text += "\\u{";
          if (byte >= 0x10) text.push_back(kHex[byte >> 4]);
          text.push_back(kHex[byte & 0xf]);
          text.push_back('}');
        } else {
          text.push_back(ch);
        }
    }
  }
  text.push_back('"');
  return text;
}

}  // namespace quarn
