/*
 * Keeps lexed texts findable by span, lifts compile errors out of an expansion and prints them
 * with their source line. Each text is lexed into one shared map, and the id range it took there
 * later leads a span back to its text. `take_compile_errors` recognises the error trees, decodes
 * their message and keeps their first and last span; `report` looks those spans up, so it needs
 * the same `Sources` that lexed the text.
 */
#include "tools/expand_diagnostics.h"

#include <string_view>

#include "base/text_std.h"

namespace quarn::expand_tool {

Result<TokenStream> Sources::lex(std::string name, std::string content) {
  texts_.push_back(SourceText{std::move(name), std::move(content), 0, 0});
  SourceText& text = texts_.back();
  // The map's size before and after lexing bounds the ids this text received, as the half-open
  // range [first_id, end_id). The end is recorded for a failed lex too.
  text.first_id = static_cast<uint32_t>(map_.size());
  Result<TokenStream> tokens = quarn::lex(text.content, &map_);
  text.end_id = static_cast<uint32_t>(map_.size());
  return tokens;
}

std::optional<Located> Sources::locate(Span span) const {
  const SpanInfo* info = map_.find(span);
  if (info == nullptr) return std::nullopt;
  for (const SourceText& text : texts_) {
    if (span.id >= text.first_id && span.id < text.end_id) {
      return Located{&text, info};
    }
  }
  return std::nullopt;
}

namespace {

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

uint32_t hex_digit(char d) {
  if (d >= '0' && d <= '9') return static_cast<uint32_t>(d - '0');
  // Setting bit 0x20 folds capitals to small letters, so `B` gives 11; the mask keeps any other
  // character within 0 to 15.
  return static_cast<uint32_t>((d | 0x20) - 'a' + 10) & 0xF;
}

// The value of a string literal's source text, for showing a message; the
// lexer has already checked the escapes of anything that came from source.
std::string string_value(std::string_view literal) {
  // A raw string has no escapes, so the text between its outermost quotes is the value: `r#"a"b"#`
  // gives `a"b`.
  if (!literal.empty() && literal[0] == 'r') {
    size_t open = literal.find('"');
    size_t close = literal.rfind('"');
    if (open == std::string_view::npos || close <= open) return std::string(literal);
    return std::string(literal.substr(open + 1, close - open - 1));
  }
  // Searching from the back leaves out a suffix after the closing quote; a literal that does not
  // open with a plain quote is returned as written.
  size_t close = literal.rfind('"');
  if (literal.size() < 2 || literal[0] != '"' || close == 0) {
    return std::string(literal);
  }
  std::string value;
  for (size_t i = 1; i < close; ++i) {
    char c = literal[i];
    if (c != '\\' || i + 1 >= close) {
      value += c;
      continue;
    }
    char e = literal[++i];
    switch (e) {
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 't': value += '\t'; break;
      case '0': value += '\0'; break;
      case 'x':
        if (i + 2 < close) {
          value += static_cast<char>(hex_digit(literal[i + 1]) * 16 +
                                     hex_digit(literal[i + 2]));
          i += 2;
        }
        break;
      case 'u': {
        size_t end = literal.find('}', i);
        if (end == std::string_view::npos || end >= close) break;
        uint32_t code = 0;
        for (size_t j = i + 2; j < end; ++j) {
          char d = literal[j];
          if (d == '_') continue;
          code = code * 16 + hex_digit(d);
        }
        append_utf8(value, code);
        i = end;
        break;
      }
      // A backslash at the end of a line drops the line break and the blank space that follows it.
      case '\n':
        while (i + 1 < close && (literal[i + 1] == ' ' || literal[i + 1] == '\t' ||
                                 literal[i + 1] == '\n' || literal[i + 1] == '\r')) {
          ++i;
        }
        break;
      default: value += e; break;
    }
  }
  return value;
}

bool is_punct(const TokenTree& tree, char c, quarn::Spacing spacing) {
  return tree.is_punct(c) && tree.spacing() == spacing;
}

// Whether the eight trees at `at` are `::core::compile_error!{"..."}`.
bool is_compile_error(const TokenStream& tokens, size_t at) {
  using quarn::Spacing;
  // This must come before the indexing below; the subtraction is unsigned, so `at` must not exceed
  // the size.
  if (tokens.size() - at < 8) return false;
  const TokenTree* t = &tokens[at];
  if (!is_punct(t[0], ':', Spacing::Joint) || !t[1].is_punct(':') ||
      !t[2].is_keyword("core") || !is_punct(t[3], ':', Spacing::Joint) ||
      !t[4].is_punct(':') || !t[5].is_keyword("compile_error") ||
      !t[6].is_punct('!') || !t[7].is_group(quarn::Delimiter::Brace)) {
    return false;
  }
  // The message is read from a single literal, so with other contents the trees stay in the
  // stream.
  const TokenStream& inside = t[7].group().stream();
  return inside.size() == 1 && inside[0].is_literal();
}

size_t count_chars(std::string_view text) {
  size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

void report(const Sources& sources, const Diagnostic& diagnostic,
            std::ostream& out) {
  out << "error: " << diagnostic.message << "\n";
  std::optional<Located> start = sources.locate(diagnostic.start);
  if (!start) {
    out << "\n";
    return;
  }
  std::optional<Located> end = sources.locate(diagnostic.end);
  const SourceText& text = *start->text;
  const SpanInfo& begin = *start->info;
  // The range shrinks to the start's own span when the end has no place, lies in another text or
  // ends before the start.
  SpanInfo finish = begin;
  if (end && end->text == start->text && end->info->end_offset >= begin.begin_offset) {
    finish = *end->info;
  }
  std::string number = std::to_string(begin.begin.line);
  std::string gutter(number.size(), ' ');
  out << gutter << "--> " << text.name << ":" << begin.begin.line << ":"
      << begin.begin.column + 1 << "\n";

  std::string_view content = text.content;
  size_t line_start = begin.begin_offset;
  while (line_start > 0 && content[line_start - 1] != '\n') --line_start;
  size_t line_end = content.find('\n', begin.begin_offset);
  if (line_end == std::string_view::npos) line_end = content.size();
  std::string_view line = content.substr(line_start, line_end - line_start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  out << gutter << " |\n" << number << " | " << line << "\n";
  std::string carets;
  size_t column = 0;
  // Columns count characters, so UTF-8 continuation bytes add nothing; a tab is copied as a tab to
  // keep the carets aligned at any tab width.
  for (size_t i = 0; i < line.size() && column < begin.begin.column; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;
    carets += c == '\t' ? '\t' : ' ';
    ++column;
  }
  size_t last_column = finish.end.line == begin.begin.line
                           ? finish.end.column
                           : count_chars(line);
  // An empty range still gets one caret; columns 4 to 7 give three.
  size_t width = last_column > begin.begin.column ? last_column - begin.begin.column : 1;
  carets.append(width, '^');
  out << gutter << " | " << carets << "\n\n";
}

TokenStream take_compile_errors(const TokenStream& tokens,
                                std::vector<Diagnostic>& diagnostics) {
  TokenStream rest;
  // A match steps over all eight trees, anything else over one, so errors standing side by side
  // are each found.
  for (size_t i = 0; i < tokens.size();) {
    if (is_compile_error(tokens, i)) {
      const TokenTree& group = tokens[i + 7];
      diagnostics.push_back(
          Diagnostic{string_value(std_view(group.group().stream()[0].text())),
                     tokens[i].span(), group.span()});
      i += 8;
    } else {
      rest.push(tokens[i]);
      ++i;
    }
  }
  return rest;
}

}  // namespace quarn::expand_tool
