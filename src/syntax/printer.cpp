#include "syntax/printer.h"

#include <cstddef>
#include <string_view>

#include "base/text_std.h"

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

// One stream being printed, and how.
struct Level {
  const TokenStream* stream;
  size_t next;
  Delimiter delimiter;
  // Directly inside braces or at the top: where statements and items
  // stand, so the line layout breaks lines here.
  bool statements;
  // A brace group laid out over several lines.
  bool lined;
  // The brackets of an attribute (`#[...]`, `#![...]`) at statement level.
  bool attribute;
};

// The levels of the walk, innermost last; nesting costs heap, not stack.
// Levels are plain data, and this plain growing array of them costs far
// less to compile than a vector instance of their own.
class LevelStack {
 public:
  LevelStack() = default;
  LevelStack(const LevelStack&) = delete;
  LevelStack& operator=(const LevelStack&) = delete;
  ~LevelStack() { delete[] levels_; }

  [[nodiscard]] bool empty() const { return size_ == 0; }
  Level& back() { return levels_[size_ - 1]; }
  void pop_back() { --size_; }
  void push_back(const Level& level) {
    if (size_ == capacity_) grow();
    levels_[size_++] = level;
  }

 private:
  void grow() {
    size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
    Level* levels = new Level[capacity];
    for (size_t i = 0; i < size_; ++i) levels[i] = levels_[i];
    delete[] levels_;
    levels_ = levels;
    capacity_ = capacity;
  }

  Level* levels_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Words after which a parenthesis reads as the start of an expression or
// type rather than a call, or that never stand right before `:` or `::`.
constexpr std::string_view kSpacedKeywords[] = {
    "as",   "async",  "box",    "break", "const",  "continue", "dyn",
    "else", "enum",   "extern", "fn",    "for",    "if",       "impl",
    "in",   "let",    "loop",   "match", "mod",    "move",     "mut",
    "pub",  "ref",    "return", "static", "struct", "trait",   "type",
    "unsafe", "use",  "where",  "while", "yield",
};

bool is_spaced_keyword(const TokenTree& tree) {
  if (tree.is_raw()) return false;
  for (std::string_view keyword : kSpacedKeywords) {
    if (tree.text() == keyword) return true;
  }
  return false;
}

// What was written last, for the readable layout's choice of spaces.
struct Written {
  enum class Kind { Nothing, Open, Word, Keyword, Literal, Punct, Close };
  Kind kind = Kind::Nothing;
  // Punct: the character; Close: the closing delimiter.
  char ch = 0;
  bool joint = false;
  // The `:` closing a `::`.
  bool path_separator = false;
  // A `&` with no operand before it.
  bool prefix = false;
};

// Whether the readable layout writes `tree` right after `last`, with
// `after` the tree that follows it in its stream. Never between alone
// punctuation and more punctuation, which would make the first joint.
bool reads_tight(const Written& last, const TokenTree& tree,
                 const TokenTree* after) {
  using Kind = Written::Kind;
  bool punct_last = last.kind == Kind::Punct;
  if (tree.is_punct()) {
    if (punct_last || last.kind == Kind::Nothing || last.kind == Kind::Open) {
      return false;
    }
    bool word = last.kind == Kind::Word;
    switch (tree.punct_char()) {
      case ',':
      case ';':
      case '?':
        return true;
      case '.':
        // `1 .x` would read back as a float literal.
        return !tree.is_joint() && last.kind != Kind::Literal &&
               last.kind != Kind::Keyword;
      case ':':
        if (tree.is_joint()) {
          return word && after != nullptr && after->is_punct(':');
        }
        return word;
      case '!':
        return word && !tree.is_joint() && after != nullptr &&
               after->is_group();
      default:
        return false;
    }
  }
  if (tree.is_group()) {
    Delimiter delimiter = tree.group().delimiter();
    if (delimiter == Delimiter::Brace) {
      return punct_last && last.path_separator;  // `use a::{b, c}`
    }
    if (last.kind == Kind::Word) return true;
    if (last.kind == Kind::Close) return last.ch == ')' || last.ch == ']';
    return punct_last && !last.joint && (last.ch == '#' || last.ch == '!');
  }
  if (!tree.is_ident() || !punct_last || last.joint) return false;
  return last.ch == '.' || last.path_separator || (last.ch == '&' && last.prefix);
}

}  // namespace

std::string print_tokens(const TokenStream& tokens, Layout layout) {
  const bool readable = layout == Layout::Readable;
  const bool lines = layout == Layout::Lines || readable;
  Written last;
  enum class Gap { None, Space, Newline };
  std::string out;
  Gap gap = Gap::None;
  size_t indent = 0;
  // The joint punctuation just written, to keep `/` `/` from turning into
  // a comment when read back.
  char joint_before = 0;
  // Whether the last tokens were `#` or `#!`, the head of an attribute.
  bool after_pound = false;
  auto new_line = [&] {
    out += '\n';
    // Deeper levels share the last indentation: indenting every level would
    // make deeply nested input print in quadratic size.
    constexpr size_t kMaxIndentLevels = 32;
    out.append((indent < kMaxIndentLevels ? indent : kMaxIndentLevels) * 4, ' ');
  };
  auto separate = [&](const TokenTree* tree, const TokenTree* after) {
    bool comment_risk = joint_before == '/' && tree != nullptr &&
                        tree->is_punct() &&
                        (tree->punct_char() == '/' || tree->punct_char() == '*');
    if (gap == Gap::Space && readable && !comment_risk && tree != nullptr &&
        reads_tight(last, *tree, after)) {
      gap = Gap::None;
    }
    if (gap == Gap::Newline) new_line();
    else if (gap == Gap::Space || comment_risk) out += ' ';
    gap = Gap::Space;
    joint_before = 0;
  };

  LevelStack levels;
  levels.push_back(Level{&tokens, 0, Delimiter::None, true, false, false});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.stream->size()) {
      Level done = level;
      levels.pop_back();
      if (levels.empty() || done.delimiter == Delimiter::None) continue;
      if (done.lined) {
        --indent;
        new_line();
      } else if (done.delimiter == Delimiter::Brace && !done.stream->empty()) {
        out += ' ';
      }
      out += close_char(done.delimiter);
      last = Written{Written::Kind::Close, close_char(done.delimiter), false,
                     false, false};
      gap = Gap::Space;
      joint_before = 0;
      after_pound = false;
      const Level& parent = levels.back();
      if (lines && parent.statements) {
        const TokenTree* next = parent.next < parent.stream->size()
                                    ? &(*parent.stream)[parent.next]
                                    : nullptr;
        bool block_ends_statement =
            done.lined && next != nullptr && !next->is_punct() &&
            !next->is_keyword("else");
        if (done.attribute || block_ends_statement) gap = Gap::Newline;
      }
      continue;
    }
    const TokenTree& tree = (*level.stream)[level.next++];
    if (tree.is_group(Delimiter::None)) {
      // Its contents are laid out as if they stood here directly.
      levels.push_back(Level{&tree.group().stream(), 0, Delimiter::None,
                             level.statements, false, false});
      continue;
    }
    const TokenTree* after = level.next < level.stream->size()
                                 ? &(*level.stream)[level.next]
                                 : nullptr;
    separate(&tree, after);
    switch (tree.kind()) {
      case TokenKind::Ident:
        if (tree.is_raw()) out += "r#";
        out += tree.text();
        after_pound = false;
        last = Written{is_spaced_keyword(tree) ? Written::Kind::Keyword
                                               : Written::Kind::Word,
                       0, false, false, false};
        break;
      case TokenKind::Literal:
        out += tree.text();
        after_pound = false;
        last = Written{Written::Kind::Literal, 0, false, false, false};
        break;
      case TokenKind::Punct: {
        char ch = tree.punct_char();
        out += ch;
        {
          using Kind = Written::Kind;
          bool separator = ch == ':' && last.kind == Kind::Punct &&
                           last.ch == ':' && last.joint;
          bool prefix = last.kind == Kind::Nothing || last.kind == Kind::Open ||
                        last.kind == Kind::Punct || last.kind == Kind::Keyword;
          last = Written{Kind::Punct, ch, tree.is_joint(), separator, prefix};
        }
        if (tree.is_joint()) {
          gap = Gap::None;
          joint_before = ch;
        }
        after_pound = ch == '#' || (ch == '!' && after_pound);
        // A joint `;` stays glued: a line break would make it alone.
        if (lines && ch == ';' && !tree.is_joint() && level.statements) {
          gap = Gap::Newline;
        }
        break;
      }
      case TokenKind::Group: {
        const Group& group = tree.group();
        Delimiter delimiter = group.delimiter();
        bool empty = group.stream().empty();
        bool brace = delimiter == Delimiter::Brace;
        bool lined = lines && brace && !empty;
        bool attribute = lines && level.statements && after_pound &&
                         delimiter == Delimiter::Bracket;
        out += open_char(delimiter);
        last = Written{Written::Kind::Open, 0, false, false, false};
        gap = brace && !empty ? Gap::Space : Gap::None;
        if (lined) {
          ++indent;
          gap = Gap::Newline;
        }
        after_pound = false;
        levels.push_back(
            Level{&group.stream(), 0, delimiter, brace, lined, attribute});
        break;
      }
    }
  }
  return out;
}

}  // namespace quarn
