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

#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/lexer.h"
#include "syntax/pat.h"
#include "syntax/signature.h"
#include "syntax/visibility.h"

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
      if (x.group_ptr() == y.group_ptr()) continue;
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

class Validator {
 public:
  Validator(const std::string& file, const SourceMap& map, Counts& counts,
            bool quiet)
      : file_(file), map_(map), counts_(counts), quiet_(quiet) {}

  // Walks every level of the file, the nested ones through an explicit
  // stack.
  void run(Cursor top) {
    std::vector<std::pair<Cursor, bool>> levels{{top, false}};
    while (!levels.empty()) {
      auto [level, in_macro] = levels.back();
      levels.pop_back();
      in_macro_ = in_macro;
      std::vector<Cursor> at;  // a cursor at each tree of this level
      for (Cursor c = level; !c.eof(); c.advance_tree()) at.push_back(c);
      for (size_t i = 0; i < at.size(); ++i) {
        const TokenTree* tree = at[i].peek();
        if (tree->is_keyword("macro_rules")) {
          // `macro_rules! name {...}`: the body is a macro's own token
          // language, skipped.
          i += 3;
          continue;
        }
        if (tree->is_group()) {
          // A macro's input need not be Rust: refusals there are counted
          // apart.
          bool invocation = i > 1 && at[i - 1].peek()->is_punct('!') &&
                            at[i - 2].peek()->is_ident();
          levels.push_back({at[i].enter(), in_macro || invocation});
          continue;
        }
        if (tree->is_keyword("fn") && i + 1 < at.size() &&
            at[i + 1].peek()->is_ident()) {
          check_signature(at, i);
        } else if (tree->is_keyword("let")) {
          Cursor c = at[i];
          c.advance();
          check_pattern(c, /*alternatives=*/true, {":", "=", ";", "else"});
        } else if (tree->is_keyword("match")) {
          check_arms(at, i);
        }
      }
    }
  }

 private:
  void report(const char* what, const Cursor& from, const SyntaxError& error) {
    if (in_macro_) ++counts_.in_macro_refusals;
    if (quiet_) return;
    const ErrorMessage& message = error.messages()[0];
    std::cout << place(from.span()) << ": " << what
              << (in_macro_ ? " (macro input)" : "") << " refused: "
              << message.text << " (at " << place(message.start) << ")\n";
  }

  std::string place(Span span) const {
    std::ostringstream out;
    out << file_;
    if (const SpanInfo* info = map_.find(span)) {
      out << ":" << info->begin.line << ":" << info->begin.column + 1;
    }
    return out.str();
  }

  // Backs up from `fn` over what may stand in front of it: qualifiers, an
  // ABI, a visibility, attributes.
  void check_signature(const std::vector<Cursor>& at, size_t fn_index) {
    size_t start = fn_index;
    auto is = [&](size_t i, const char* word) {
      return at[i].peek()->is_keyword(word);
    };
    while (start > 0) {
      size_t p = start - 1;
      if (is(p, "const") || is(p, "async") || is(p, "unsafe") ||
          is(p, "extern")) {
        start = p;
      } else if (at[p].peek()->is_literal() && p > 0 && is(p - 1, "extern")) {
        start = p - 1;
      } else {
        break;
      }
    }
    if (start > 0 && is(start - 1, "pub")) {
      --start;
    } else if (start > 1 && at[start - 1].peek()->is_group(
                                Delimiter::Parenthesis) &&
               is(start - 2, "pub")) {
      start -= 2;
    }
    while (start > 1 && at[start - 1].peek()->is_group(Delimiter::Bracket) &&
           at[start - 2].peek()->is_punct('#')) {
      start -= 2;
    }
    ++counts_.signatures;
    Cursor cursor = at[start];
    Cursor begin = cursor;
    std::vector<Attribute> attributes;
    Status read = parse_outer_attributes(cursor, attributes);
    if (!read) return refuse_signature(begin, read.error());
    parse_visibility(cursor);  // skipped: the signature follows it
    Cursor signature_begin = cursor;
    auto signature = parse_signature(cursor);
    if (!signature) return refuse_signature(begin, signature.error());
    if (!cursor.peek_group(Delimiter::Brace) && !cursor.peek_punct(';')) {
      return refuse_signature(begin,
                              cursor.expected("the body or `;`"));
    }
    TokenStream printed;
    print(*signature, printed);
    if (!same_tokens(printed, cursor.tokens_since(signature_begin))) {
      ++counts_.reprint_mismatches;
      if (!quiet_) std::cout << place(begin.span()) << ": reprint differs\n";
    }
  }

  void refuse_signature(const Cursor& from, const SyntaxError& error) {
    ++counts_.signature_refusals;
    report("signature", from, error);
  }

  // Parses a pattern at `cursor`; it must be followed by one of `ends`.
  bool check_pattern(Cursor& cursor, bool alternatives,
                     std::initializer_list<const char*> ends) {
    ++counts_.patterns;
    Cursor begin = cursor;
    auto pattern = alternatives ? parse_pattern(cursor)
                                : parse_pattern_no_alternatives(cursor);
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
              : cursor.peek_keyword(word)) {
        ended = true;
      }
    }
    if (!ended) {
      ++counts_.pattern_refusals;
      report("pattern", begin, cursor.expected("end of pattern"));
      return false;
    }
    TokenStream printed;
    print(*pattern, printed);
    if (!same_tokens(printed, cursor.tokens_since(begin))) {
      ++counts_.reprint_mismatches;
      if (!quiet_) std::cout << place(begin.span()) << ": reprint differs\n";
    }
    return true;
  }

  // `match scrutinee { arms }`: the arms are the first brace group that is
  // not a block of the scrutinee.
  void check_arms(const std::vector<Cursor>& at, size_t match_index) {
    for (size_t i = match_index + 1; i < at.size(); ++i) {
      const TokenTree* tree = at[i].peek();
      if (tree->is_punct(';')) return;
      if (!tree->is_group(Delimiter::Brace)) continue;
      const TokenTree* before = at[i - 1].peek();
      if (before->is_keyword("unsafe") || before->is_keyword("async") ||
          before->is_keyword("move") || before->is_keyword("loop")) {
        continue;
      }
      check_arm_list(at[i].enter());
      return;
    }
  }

  void check_arm_list(Cursor cursor) {
    while (!cursor.eof()) {
      std::vector<Attribute> attributes;
      if (!parse_outer_attributes(cursor, attributes)) return;
      if (!check_pattern(cursor, true, {"=>", "if"})) return;
      // Skip the guard and the body.
      while (!cursor.eof() && !cursor.peek_op("=>")) cursor.advance_tree();
      if (!cursor.eat_op("=>")) return;
      skip_arm_body(cursor);
    }
  }

  // An arm's body ends at a `,` at this level, or after a block-like
  // expression that nothing continues.
  static void skip_arm_body(Cursor& cursor) {
    const TokenTree* first = cursor.peek();
    bool block_like =
        first != nullptr &&
        (first->is_group(Delimiter::Brace) || first->is_keyword("if") ||
         first->is_keyword("match") || first->is_keyword("loop") ||
         first->is_keyword("while") || first->is_keyword("for") ||
         first->is_keyword("unsafe"));
    while (!cursor.eof()) {
      if (cursor.eat_punct(',')) return;
      if (cursor.peek_op("::") && cursor.peek_nth(2) &&
          cursor.peek_nth(2)->is_punct('<')) {
        // A turbofish's commas are not the arm's end.
        cursor.eat_op("::");
        size_t open = 0;
        do {
          const TokenTree* angle = cursor.advance_tree();
          if (angle == nullptr) return;
          if (angle->is_punct('<')) ++open;
          if (angle->is_punct('>')) --open;
        } while (open > 0);
        continue;
      }
      const TokenTree* tree = cursor.advance_tree();
      if (block_like && tree->is_group(Delimiter::Brace)) {
        if (cursor.eat_punct(',')) return;
        if (cursor.peek_keyword("else")) continue;
        if (cursor.peek_punct('.') || cursor.peek_punct('?')) {
          block_like = false;
          continue;
        }
        // The scrutinee's or condition's brace is followed by another.
        if (cursor.peek_group(Delimiter::Brace)) continue;
        return;
      }
    }
  }

  std::string file_;
  const SourceMap& map_;
  Counts& counts_;
  bool quiet_;
  bool in_macro_ = false;
};

void validate_file(const std::filesystem::path& path, Counts& counts,
                   bool quiet) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  ++counts.files;
  SourceMap map;
  auto tokens = lex(source, &map);
  if (!tokens) {
    ++counts.unlexable;
    if (!quiet) {
      std::cout << path.string() << ": not lexed: "
                << tokens.error().messages()[0].text << "\n";
    }
    return;
  }
  TokenBuffer buffer(*tokens);
  Validator(path.string(), map, counts, quiet).run(buffer.begin());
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
