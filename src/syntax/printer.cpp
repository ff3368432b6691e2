#include "syntax/printer.h"

#include <vector>

namespace quarn {
namespace {

char open_char(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return '(';
    case Delimiter::Bracket: return '[';
    case Delimiter::Brace: return '{';
    case Delimiter::None: break;
  }
  return 0;
}

char close_char(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return ')';
    case Delimiter::Bracket: return ']';
    case Delimiter::Brace: return '}';
    case Delimiter::None: break;
  }
  return 0;
}

}  // namespace

std::string print_tokens(const TokenStream& tokens) {
  struct Level {
    const TokenStream* stream;
    size_t next;
    Delimiter delimiter;
  };
  std::string out;
  // Whether a space goes before the next token: not at the start of the
  // text or of a parenthesis or bracket, and not after joint punctuation.
  bool space = false;
  // The joint punctuation just written, to keep `/` `/` from turning into
  // a comment when read back.
  char joint_before = 0;
  std::vector<Level> levels;
  levels.push_back(Level{&tokens, 0, Delimiter::None});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.stream->size()) {
      Delimiter delimiter = level.delimiter;
      levels.pop_back();
      if (levels.empty() || delimiter == Delimiter::None) continue;
      if (delimiter == Delimiter::Brace && space) out += ' ';
      out += close_char(delimiter);
      space = true;
      joint_before = 0;
      continue;
    }
    const TokenTree& tree = (*level.stream)[level.next++];
    if (tree.is_group(Delimiter::None)) {
      // Its contents are spaced as if they stood here directly.
      levels.push_back(Level{&tree.group().stream(), 0, Delimiter::None});
      continue;
    }
    bool glued = joint_before != 0 &&
                 !(joint_before == '/' && tree.is_punct() &&
                   (tree.punct_char() == '/' || tree.punct_char() == '*'));
    if (space && !glued) out += ' ';
    joint_before = 0;
    switch (tree.kind()) {
      case TokenKind::Ident:
        if (tree.is_raw()) out += "r#";
        out += tree.text();
        space = true;
        break;
      case TokenKind::Literal:
        out += tree.text();
        space = true;
        break;
      case TokenKind::Punct:
        out += tree.punct_char();
        space = true;
        if (tree.is_joint()) joint_before = tree.punct_char();
        break;
      case TokenKind::Group: {
        const Group& group = tree.group();
        out += open_char(group.delimiter());
        space = group.delimiter() == Delimiter::Brace && !group.stream().empty();
        levels.push_back(Level{&group.stream(), 0, group.delimiter()});
        break;
      }
    }
  }
  return out;
}

}  // namespace quarn
