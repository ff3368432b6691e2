// Runs the grammar over real Rust sources: every function signature (with
// the attributes, visibility and qualifiers in front of it) and every
// pattern after `let` and in `match` arm heads. Reports each refusal with
// its place, and whether what was read prints back token for token.
//
//   validate_syntax [--quiet] FILE_OR_DIR...
//
// A development tool: it reads files, which the macros never do.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_std.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/lexer.h"
#include "syntax/pat.h"
#include "syntax/signature.h"
#include "syntax/visibility.h"
#include "tools/source_walk.h"

namespace quarn {
namespace {

struct Counts {
  size_t files = 0;
  size_t unlexable = 0;
  size_t signatures = 0;
  size_t signature_refusals = 0;
  size_t patterns = 0;
  size_t pattern_refusals = 0;
  size_t reprint_mismatches = 0;
  size_t in_macro_refusals = 0;  // of the refusals, inside macro input
};

// Same trees, spans and spacings, group contents compared too (a printer
// may rebuild a group around reprinted contents).
bool same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    if (x.kind() != y.kind() || x.span() != y.span()) return false;
    if (x.is_group()) {
      if (&x.group() == &y.group()) continue;
      const Group& g = x.group();
      const Group& h = y.group();
      if (g.delimiter() != h.delimiter() || g.span_open() != h.span_open() ||
          g.span_close() != h.span_close() ||
          !same_tokens(g.stream(), h.stream())) {
        return false;
      }
    } else if (x.text() != y.text() || x.is_raw() != y.is_raw() ||
               x.punct_char() != y.punct_char() ||
               (x.is_punct() && x.spacing() != y.spacing())) {
      return false;
    }
  }
  return true;
}

class Validator : public source_walk::SourceWalker {
 public:
  Validator(const std::string& file, const SourceMap& map, Counts& counts,
            bool quiet)
      : SourceWalker(file, map), counts_(counts), quiet_(quiet) {}

 private:
  // Refusals inside macro input are counted apart: such input need not be
  // Rust.
  void report(const char* what, const Cursor& from, const SyntaxError& error) {
    if (in_macro_input()) ++counts_.in_macro_refusals;
    if (quiet_) return;
    const ErrorMessage message = error.message(0);
    std::cout << place(from.span()) << ": " << what
              << (in_macro_input() ? " (macro input)" : "") << " refused: "
              << message.text << " (at " << place(message.start) << ")\n";
  }

  void on_function(const source_walk::FunctionItem& item) override {
    ++counts_.signatures;
    Cursor cursor = item.level[item.start];
    Cursor begin = cursor;
    SyntaxTree nodes;
    Status read = parse_outer_attributes(cursor, nodes);
    if (!read) return refuse_signature(begin, read.error());
    parse_visibility(cursor, nodes);  // skipped: the signature follows it
    Cursor signature_begin = cursor;
    auto signature = parse_signature(cursor, nodes);
    if (!signature) return refuse_signature(begin, signature.error());
    if (!cursor.peek_group(Delimiter::Brace) && !cursor.peek_punct(';')) {
      return refuse_signature(begin,
                              cursor.expected("the body or `;`"));
    }
    TokenStream printed;
    print(nodes, *signature, printed);
    if (!same_tokens(printed, cursor.tokens_since(signature_begin))) {
      ++counts_.reprint_mismatches;
      if (!quiet_) std::cout << place(begin.span()) << ": reprint differs\n";
    }
  }

  void refuse_signature(const Cursor& from, const SyntaxError& error) {
    ++counts_.signature_refusals;
    report("signature", from, error);
  }

  void on_let_pattern(Cursor cursor) override {
    check_pattern(cursor, /*alternatives=*/true, {":", "=", ";", "else"});
  }

  bool on_arm_pattern(Cursor& cursor) override {
    return check_pattern(cursor, /*alternatives=*/true, {"=>", "if"});
  }

  // Parses a pattern at `cursor`; it must be followed by one of `ends`.
  bool check_pattern(Cursor& cursor, bool alternatives,
                     std::initializer_list<const char*> ends) {
    ++counts_.patterns;
    Cursor begin = cursor;
    SyntaxTree nodes;
    auto pattern = alternatives ? parse_pattern(cursor, nodes)
                                : parse_pattern_no_alternatives(cursor, nodes);
    if (!pattern) {
      ++counts_.pattern_refusals;
      report("pattern", begin, pattern.error());
      return false;
    }
    bool ended = false;
    for (const char* end : ends) {
      std::string_view word(end);
      if (word == "=>" ? cursor.peek_op("=>")
          : word.size() == 1 && !std::isalpha(word[0])
              ? cursor.peek_punct(word[0]) &&
                    (word != ":" || !cursor.peek_op("::")) &&
                    (word != "=" || (!cursor.peek_op("==") &&
                                     !cursor.peek_op("=>")))
              : cursor.peek_keyword(end)) {
        ended = true;
      }
    }
    if (!ended) {
      ++counts_.pattern_refusals;
      report("pattern", begin, cursor.expected("end of pattern"));
      return false;
    }
    TokenStream printed;
    print(nodes, *pattern, printed);
    if (!same_tokens(printed, cursor.tokens_since(begin))) {
      ++counts_.reprint_mismatches;
      if (!quiet_) std::cout << place(begin.span()) << ": reprint differs\n";
    }
    return true;
  }

  Counts& counts_;
  bool quiet_;
};

void validate_file(const std::filesystem::path& path, Counts& counts,
                   bool quiet) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  ++counts.files;
  // The file's trees, and any error about them, go at its end: an error is
  // printed before.
  TokenArenaScope arena;
  SourceMap map;
  auto tokens = lex(source, &map);
  if (!tokens) {
    ++counts.unlexable;
    if (!quiet) {
      std::cout << path.string()
                << ": not lexed: " << tokens.error().message(0).text << "\n";
    }
    return;
  }
  TokenBuffer buffer(*tokens);
  Validator(path.string(), map, counts, quiet).walk(buffer.begin());
}

}  // namespace
}  // namespace quarn

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  quarn::Counts counts;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quiet") {
      quiet = true;
      continue;
    }
    std::vector<fs::path> files;
    if (fs::is_directory(arg)) {
      for (const auto& entry : fs::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file() && entry.path().extension() == ".rs") {
          files.push_back(entry.path());
        }
      }
    } else {
      files.push_back(arg);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) quarn::validate_file(file, counts, quiet);
  }
  std::printf(
      "files %zu (not lexed %zu), signatures %zu (refused %zu), patterns %zu "
      "(refused %zu); refusals inside macro input %zu; reprint mismatches "
      "%zu\n",
      counts.files, counts.unlexable, counts.signatures,
      counts.signature_refusals, counts.patterns, counts.pattern_refusals,
      counts.in_macro_refusals, counts.reprint_mismatches);
  size_t faults = counts.signature_refusals + counts.pattern_refusals -
                  counts.in_macro_refusals + counts.reprint_mismatches;
  return faults == 0 ? 0 : 1;
}
