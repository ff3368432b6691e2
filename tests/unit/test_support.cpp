/*
 * Turns Rust source into token streams for tests, and streams back into text that assertions can
 * compare. Malformed source ends the process, so a test can use the stream without checking it.
 * The dump walks nested groups with a stack of its own rather than by recursion, writing a group's
 * opening word on entry and its closing word once its trees run out.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "syntax/printer.h"

namespace quarn {

TokenStream lex_or_die(std::string_view source, SourceMap* map) {
  Result<TokenStream> tokens = lex(source, map);
  if (!tokens) {
    const ErrorMessage message = tokens.error().message(0);
    std::fprintf(stderr, "lex_or_die: %.*s in:\n%.*s\n",
                 static_cast<int>(message.text.size()), message.text.data(),
                 static_cast<int>(source.size()), source.data());
    std::abort();
  }
  return std::move(*tokens);
}

std::string to_text(const TokenStream& tokens) { return print_tokens(tokens); }

std::string dump_tokens(const TokenStream& tokens, bool spans) {
  struct Level {
    const TokenStream* stream;
    size_t next;
    const Group* group;
  };
  std::string out;
  auto word = [&out](std::string_view text) {
    if (!out.empty()) out += ' ';
    out += text;
  };
  auto span_suffix = [spans](Span span) {
    return spans ? "@" + std::to_string(span.id) : std::string();
  };
  std::vector<Level> levels{{&tokens, 0, nullptr}};
  while (!levels.empty()) {
    // This reference dies when `levels` grows or shrinks, so `group` is copied out before the pop,
    // and the push below is the last step of its turn.
    Level& level = levels.back();
    if (level.next == level.stream->size()) {
      const Group* group = level.group;
      levels.pop_back();
      if (group == nullptr) continue;
      // Indexed by the delimiter's numeric value, so the order must match that enum and `kOpen`.
      static constexpr const char* kClose[] = {")", "}", "]", "»"};
      std::string text = kClose[static_cast<int>(group->delimiter())];
      if (spans) {
        text += span_suffix(group->span_close()) + span_suffix(group->span());
      }
      word(text);
      continue;
    }
    // The index moves on before a group is pushed, so the parent resumes after it: `f(x)` gives `f
    // ( x )`.
    const TokenTree& tree = (*level.stream)[level.next++];
    switch (tree.kind()) {
      case TokenKind::Ident:
        word((tree.is_raw() ? "r#" : "") + std::string(tree.text()) +
             span_suffix(tree.span()));
        break;
      case TokenKind::Literal:
        word(std::string(tree.text()) + span_suffix(tree.span()));
        break;
      case TokenKind::Punct:
        word(std::string(1, tree.punct_char()) + (tree.is_joint() ? "j" : "") +
             span_suffix(tree.span()));
        break;
      case TokenKind::Group: {
        static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
        const Group& group = tree.group();
        word(kOpen[static_cast<int>(group.delimiter())] +
             span_suffix(group.span_open()));
        levels.push_back(Level{&group.stream(), 0, &group});
        break;
      }
    }
  }
  return out;
}

}  // namespace quarn
