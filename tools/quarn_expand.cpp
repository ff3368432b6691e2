// quarn-expand: runs one macro of the table on Rust source and prints the
// answer, the way the compiler would see it.
//
//   quarn-expand --macro main [--args 'flavor = "current_thread"'] [FILE]
//   quarn-expand --macro select_priv_clean_pattern FILE
//
// The file (or standard input, without FILE or with `-`) is the annotated
// item of an attribute macro, or the input of a function-like macro. Each
// `::core::compile_error!{"..."}` in the answer is reported rustc-style on
// standard error, with the source line and carets under its span range;
// the remaining tokens go to standard output. Exit status: 0 when the
// answer holds no error, 1 when it does, when the input does not lex, or
// when the macro abandons the call; 2 for a usage error.

#include <cstdint>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/macros.h"
#include "syntax/lexer.h"
#include "syntax/printer.h"

namespace {

using quarn::Span;
using quarn::SpanInfo;
using quarn::TokenStream;
using quarn::TokenTree;

constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

// One text given to the lexer, and the span ids its tokens received.
struct SourceText {
  std::string name;
  std::string content;
  uint32_t first_id = 0;
  uint32_t end_id = 0;
};

struct Located {
  const SourceText* text;
  const SpanInfo* info;
};

class Sources {
 public:
  quarn::Result<TokenStream> lex(std::string name, std::string content) {
    texts_.push_back(SourceText{std::move(name), std::move(content), 0, 0});
    SourceText& text = texts_.back();
    text.first_id = static_cast<uint32_t>(map_.size());
    quarn::Result<TokenStream> tokens = quarn::lex(text.content, &map_);
    text.end_id = static_cast<uint32_t>(map_.size());
    return tokens;
  }

  [[nodiscard]] std::optional<Located> locate(Span span) const {
    const SpanInfo* info = map_.find(span);
    if (info == nullptr) return std::nullopt;
    for (const SourceText& text : texts_) {
      if (span.id >= text.first_id && span.id < text.end_id) {
        return Located{&text, info};
      }
    }
    return std::nullopt;
  }

 private:
  quarn::SourceMap map_;
  // A deque keeps the texts in place while more are added.
  std::deque<SourceText> texts_;
};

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
  return static_cast<uint32_t>((d | 0x20) - 'a' + 10) & 0xF;
}

// The value of a string literal's source text, for showing a message; the
// lexer has already checked the escapes of anything that came from source.
std::string string_value(std::string_view literal) {
  if (!literal.empty() && literal[0] == 'r') {
    size_t open = literal.find('"');
    size_t close = literal.rfind('"');
    if (open == std::string_view::npos || close <= open) return std::string(literal);
    return std::string(literal.substr(open + 1, close - open - 1));
  }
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

struct Diagnostic {
  std::string message;
  Span start;
  Span end;
};

bool is_punct(const TokenTree& tree, char c, quarn::Spacing spacing) {
  return tree.is_punct(c) && tree.spacing() == spacing;
}

// Whether the eight trees at `at` are `::core::compile_error!{"..."}`.
bool is_compile_error(const TokenStream& tokens, size_t at) {
  using quarn::Spacing;
  if (tokens.size() - at < 8) return false;
  const TokenTree* t = &tokens[at];
  if (!is_punct(t[0], ':', Spacing::Joint) || !t[1].is_punct(':') ||
      !t[2].is_keyword("core") || !is_punct(t[3], ':', Spacing::Joint) ||
      !t[4].is_punct(':') || !t[5].is_keyword("compile_error") ||
      !t[6].is_punct('!') || !t[7].is_group(quarn::Delimiter::Brace)) {
    return false;
  }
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

// Prints `path:line:col: error: message`, the line and carets under the
// range from the start of `start` to the end of `end`.
void report(const Sources& sources, const Diagnostic& diagnostic) {
  std::optional<Located> start = sources.locate(diagnostic.start);
  if (!start) {
    std::cerr << "<call site>: error: " << diagnostic.message << "\n\n";
    return;
  }
  std::optional<Located> end = sources.locate(diagnostic.end);
  const SourceText& text = *start->text;
  const SpanInfo& begin = *start->info;
  SpanInfo finish = begin;
  if (end && end->text == start->text && end->info->end_offset >= begin.begin_offset) {
    finish = *end->info;
  }
  std::cerr << text.name << ":" << begin.begin.line << ":"
            << begin.begin.column + 1 << ": error: " << diagnostic.message
            << "\n";

  std::string_view content = text.content;
  size_t line_start = begin.begin_offset;
  while (line_start > 0 && content[line_start - 1] != '\n') --line_start;
  size_t line_end = content.find('\n', begin.begin_offset);
  if (line_end == std::string_view::npos) line_end = content.size();
  std::string_view line = content.substr(line_start, line_end - line_start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  std::string number = std::to_string(begin.begin.line);
  std::string gutter(number.size(), ' ');
  std::cerr << gutter << " |\n" << number << " | " << line << "\n";
  std::string carets;
  size_t column = 0;
  for (size_t i = 0; i < line.size() && column < begin.begin.column; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;
    carets += c == '\t' ? '\t' : ' ';
    ++column;
  }
  size_t last_column = finish.end.line == begin.begin.line
                           ? finish.end.column
                           : count_chars(line);
  size_t width = last_column > begin.begin.column ? last_column - begin.begin.column : 1;
  carets.append(width, '^');
  std::cerr << gutter << " | " << carets << "\n\n";
}

std::optional<std::string> read_all(const std::string& path) {
  if (path == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin),
                       std::istreambuf_iterator<char>());
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

void usage(std::ostream& out) {
  out << "usage: quarn-expand --macro NAME [--args TEXT] [--one-line] [FILE]\n"
         "  FILE (or standard input) is the annotated item of an attribute\n"
         "  macro, or the input of a function-like macro; --args gives an\n"
         "  attribute's arguments, the text inside its parentheses.\n"
         "macros:";
  for (const quarn::MacroEntry& entry : quarn::kMacroTable) {
    out << " " << entry.name;
  }
  out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> macro_name;
  std::optional<std::string> arguments;
  std::optional<std::string> path;
  quarn::Layout layout = quarn::Layout::Lines;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view flag) -> std::optional<std::string> {
      if (arg == flag) {
        if (i + 1 >= argc) return std::nullopt;
        return std::string(argv[++i]);
      }
      return std::string(arg.substr(flag.size() + 1));
    };
    if (arg == "-h" || arg == "--help") {
      usage(std::cout);
      return kExitClean;
    } else if (arg == "--macro" || arg.rfind("--macro=", 0) == 0) {
      macro_name = value("--macro");
      if (!macro_name) break;
    } else if (arg == "--args" || arg.rfind("--args=", 0) == 0) {
      arguments = value("--args");
      if (!arguments) {
        std::cerr << "quarn-expand: --args needs a value\n";
        return kExitUsage;
      }
    } else if (arg == "--one-line") {
      layout = quarn::Layout::OneLine;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "quarn-expand: unknown option " << arg << "\n";
      usage(std::cerr);
      return kExitUsage;
    } else if (path) {
      std::cerr << "quarn-expand: more than one input file\n";
      return kExitUsage;
    } else {
      path = std::string(arg);
    }
  }
  if (!macro_name) {
    usage(std::cerr);
    return kExitUsage;
  }
  const quarn::MacroEntry* entry = nullptr;
  for (const quarn::MacroEntry& candidate : quarn::kMacroTable) {
    if (candidate.name == *macro_name) entry = &candidate;
  }
  if (entry == nullptr) {
    std::cerr << "quarn-expand: no macro named `" << *macro_name << "`\n";
    usage(std::cerr);
    return kExitUsage;
  }
  bool attribute = entry->kind == quarn::MacroKind::Attribute;
  if (!attribute && arguments) {
    std::cerr << "quarn-expand: `" << entry->name
              << "` is function-like; its input is the file, not --args\n";
    return kExitUsage;
  }

  std::string input_path = path.value_or("-");
  std::optional<std::string> source = read_all(input_path);
  if (!source) {
    std::cerr << "quarn-expand: cannot read " << input_path << "\n";
    return kExitUsage;
  }

  Sources sources;
  TokenStream args_tokens;
  if (arguments) {
    quarn::Result<TokenStream> lexed = sources.lex("<args>", *arguments);
    if (!lexed) {
      for (const auto& m : lexed.error().messages()) report(sources, {m.text, m.start, m.end});
      return kExitErrors;
    }
    args_tokens = std::move(*lexed);
  }
  quarn::Result<TokenStream> input =
      sources.lex(input_path == "-" ? "<stdin>" : input_path, std::move(*source));
  if (!input) {
    for (const auto& m : input.error().messages()) report(sources, {m.text, m.start, m.end});
    return kExitErrors;
  }

  quarn::Expansion expansion =
      attribute ? quarn::expand(entry->id, std::move(args_tokens), std::move(*input))
                : quarn::expand(entry->id, std::move(*input), TokenStream());
  if (expansion.abandoned) {
    std::cerr << "error: " << expansion.abandon_message << "\n";
    return kExitErrors;
  }

  std::vector<Diagnostic> diagnostics;
  TokenStream rest;
  const TokenStream& out = expansion.tokens;
  for (size_t i = 0; i < out.size();) {
    if (is_compile_error(out, i)) {
      const TokenTree& group = out[i + 7];
      diagnostics.push_back(Diagnostic{
          string_value(group.group().stream()[0].text()), out[i].span(),
          group.span()});
      i += 8;
    } else {
      rest.push(out[i]);
      ++i;
    }
  }
  for (const Diagnostic& diagnostic : diagnostics) report(sources, diagnostic);
  std::string printed = quarn::print_tokens(rest, layout);
  if (!printed.empty()) std::cout << printed << "\n";
  return diagnostics.empty() ? kExitClean : kExitErrors;
}
