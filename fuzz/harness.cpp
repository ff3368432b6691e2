/*
 * Expands a macro twice on the same input and ends the process at the first answer that breaks a
 * rule. Source text enters through run_lexed, ready-made trees through expand_and_check. The first
 * answer is checked token by token and sent through the C interface and back, and only then
 * compared with the second. Pattern cleaning gets two further tests. Streams are walked with
 * explicit stacks, since input may nest deeper than the call stack allows. A check either passes
 * silently or calls fail, which does not come back.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/text_std.h"
#include "macros/abi_streams.h"
#include "syntax/lexer.h"
#include "syntax/printer.h"

namespace quarn::fuzz {
namespace {

// The apostrophe belongs here because a lifetime arrives as a joint `'` followed by an identifier.
// Brackets do not, as they delimit groups.
constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";

// Identifiers that the compiler refuses to take raw.
constexpr std::string_view kNeverRaw[] = {"self", "super", "crate", "Self",
                                          "_"};

bool is_ascii_digit(char ch) { return ch >= '0' && ch <= '9'; }

// ASCII is checked exactly; beyond ASCII the core only ever copies text
// that came in, so any non-ASCII byte passes.
bool acceptable_identifier(std::string_view text, bool raw) {
  // `x1` passes, while `1x` would read as a number.
  if (text.empty() || is_ascii_digit(text.front())) return false;
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative, and without the cast the test below
    // would not recognise them.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x80) continue;
    if (!(ch == '_' || is_ascii_digit(ch) || (ch >= 'a' && ch <= 'z') ||
          (ch >= 'A' && ch <= 'Z'))) {
      return false;
    }
  }
  // `self` passes as a plain identifier, but `r#self` does not.
  if (raw) {
    for (std::string_view word : kNeverRaw) {
      if (text == word) return false;
    }
  }
  return true;
}

// A literal the compiler's literal constructor takes: one literal token,
// or `-` followed by one (as a negative number literal).
bool acceptable_literal(std::string_view text) {
  if (text.empty()) return false;
  std::string_view body = text;
  // Only one sign comes off: `-1` leaves `1`, while `--1` leaves `-1`, which lexes as two tokens
  // and is refused. A lone `-` leaves no token at all.
  if (body.front() == '-') body.remove_prefix(1);
  Result<TokenStream> lexed = lex(body, nullptr);
  // The text is compared too, because whitespace or a comment around a literal would still lex to
  // a single token.
  return lexed && lexed->size() == 1 && (*lexed)[0].is_literal() &&
         (*lexed)[0].text() == body;
}

std::string printed(const TokenStream& tokens) {
  std::string text = print_tokens(tokens);
  if (text.size() > 400) {
    text.resize(400);
    text += " ...";
  }
  return text;
}

// Calls `visit` on every tree of `stream`, depth first, with an explicit
// stack.
template <typename Visit>
void walk(const TokenStream& stream, Visit&& visit) {
  // Each entry is a stream and the index of its next tree. The entries point into the caller's
  // stream, so `visit` must not change it.
  std::vector<std::pair<const TokenStream*, size_t>> stack{{&stream, 0}};
  while (!stack.empty()) {
    auto& [level, next] = stack.back();
    if (next == level->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the push below, which may reallocate the stack and leave `level`
    // and `next` dangling. `tree` lives in the stream and stays valid.
    const TokenTree& tree = (*level)[next++];
    visit(tree);
    if (tree.is_group()) stack.emplace_back(&tree.group().stream(), 0);
  }
}

void check_tokens(const TokenStream& tokens, const OutputRules& rules) {
  walk(tokens, [&rules, &tokens](const TokenTree& tree) {
    auto check_span = [&](Span span) {
      // The limit itself is already out of range: with a limit of 5, ids 0 to 4 pass.
      if (span.id >= rules.span_limit) {
        fail("span made up by the core", std::to_string(span.id) + " in " +
                                             printed(tokens));
      }
    };
    check_span(tree.span());
    switch (tree.kind()) {
      case TokenKind::Group:
        check_span(tree.span_open());
        check_span(tree.span_close());
        if (tree.group().host_handle() != 0) fail("group handle made up");
        break;
      case TokenKind::Ident:
        if (!acceptable_identifier(std_view(tree.text()), tree.is_raw())) {
          fail("identifier the compiler refuses", std::string(tree.text()));
        }
        break;
      case TokenKind::Punct:
        if (kPunctChars.find(tree.punct_char()) == std::string_view::npos) {
          fail("punctuation the compiler refuses",
               std::string(1, tree.punct_char()));
        }
        break;
      case TokenKind::Literal:
        if (tree.host_handle() != 0) fail("literal handle made up");
        if (!acceptable_literal(std_view(tree.text()))) {
          fail("literal the compiler refuses", std::string(tree.text()));
        }
        break;
    }
  });

  // The trees are now known to be well formed one by one; this tests the stream as a whole,
  // written flat and rebuilt. The comparison at the end includes spans, so a token that returns
  // with another position fails as well.
  abi::FlatStream flat;
  Text failure;
  if (!abi::write_stream(tokens, flat, failure)) {
    fail("answer does not cross the C interface", std_view(failure));
  }
  TokenStream back;
  if (!abi::read_stream(flat.view(), nullptr, back, failure)) {
    fail("answer does not read back from the C interface", std_view(failure));
  }
  if (!same_tokens(back, tokens)) {
    fail("answer changed crossing the C interface", printed(tokens));
  }
}

// Looks inside groups of every kind. One marker at any depth is enough to lift the demand that the
// pattern come back unchanged.
bool contains_binding_marker(const TokenStream& tokens) {
  bool found = false;
  walk(tokens, [&found](const TokenTree& tree) {
    if (tree.is_keyword("ref") || tree.is_keyword("mut")) found = true;
  });
  return found;
}

// One token of a stream with its invisible groups dissolved: what a parser
// that sees through them reads, and what the printer writes.
struct Seen {
  TokenKind kind;
  bool open;  // groups: the opening (true) or closing (false) delimiter
  Delimiter delimiter;
  Spacing spacing;
  bool raw;
  char ch;
  Span span;
  // Borrowed from the token, so the stream's text must outlive this record.
  std::string_view text;

  // Spans count, so a token rebuilt with the same text at another position is a difference.
  friend bool operator==(const Seen& a, const Seen& b) {
    return a.kind == b.kind && a.open == b.open && a.delimiter == b.delimiter &&
           a.spacing == b.spacing && a.raw == b.raw && a.ch == b.ch &&
           a.span == b.span && a.text == b.text;
  }
};

// Flattens the tree into a list. `(a)` gives three records, `(`, `a` and `)`, and still gives
// three when `a` sits in an invisible group.
std::vector<Seen> seen_tokens(const TokenStream& tokens) {
  std::vector<Seen> out;
  struct Level {
    const TokenStream* stream;
    size_t next;
    // Null for the outermost stream; otherwise the tree whose closing delimiter is due when the
    // level ends.
    const TokenTree* group;
  };
  std::vector<Level> stack{{&tokens, 0, nullptr}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.stream->size()) {
      // Copied out first, because pop_back destroys the entry that `level` refers to.
      const TokenTree* group = level.group;
      stack.pop_back();
      if (group != nullptr && group->group().delimiter() != Delimiter::None) {
        out.push_back(Seen{TokenKind::Group, false, group->group().delimiter(),
                           Spacing::Alone, false, 0, group->span_close(), {}});
      }
      continue;
    }
    const TokenTree& tree = (*level.stream)[level.next++];
    if (tree.is_group()) {
      const Group& group = tree.group();
      if (group.delimiter() != Delimiter::None) {
        out.push_back(Seen{TokenKind::Group, true, group.delimiter(),
                           Spacing::Alone, false, 0, tree.span_open(), {}});
      }
      stack.push_back(Level{&group.stream(), 0, &tree});
      continue;
    }
    out.push_back(Seen{tree.kind(), false, Delimiter::None, tree.spacing(),
                       tree.is_raw(), tree.punct_char(), tree.span(),
                       std_view(tree.text())});
  }
  return out;
}

// Both tests compare flattened tokens, so adding or dropping an invisible group does not count as
// a change.
void check_clean_pattern(const TokenStream& input, const TokenStream& output) {
  const std::vector<Seen> cleaned = seen_tokens(output);
  if (!contains_binding_marker(input) && seen_tokens(input) != cleaned) {
    fail("pattern without markers changed", printed(input) + "  =>  " +
                                                printed(output));
  }
  // The answer goes back in as the arguments, where the pattern came from, with an empty item.
  const TokenStream twice = expand(MacroId::SelectPrivCleanPattern, output, {})
                                .tokens;
  if (seen_tokens(twice) != cleaned) {
    fail("cleaning a cleaned pattern changed it",
         printed(output) + "  =>  " + printed(twice));
  }
}

}  // namespace

void fail(std::string_view what, std::string_view detail) {
  // A string_view need not end in NUL, so the length is passed along with the pointer.
  std::fprintf(stderr, "quarn fuzz: %.*s\n", static_cast<int>(what.size()),
               what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()),
                 detail.data());
  }
  std::abort();
}

// Pairs of streams wait in `pending`. Their order does not matter, since one mismatch anywhere
// settles the answer.
bool same_tokens(const TokenStream& a, const TokenStream& b) {
  std::vector<std::pair<const TokenStream*, const TokenStream*>> pending{
      {&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    // Equal sizes make the index below valid in both streams.
    if (x->size() != y->size()) return false;
    for (size_t i = 0; i < x->size(); ++i) {
      const TokenTree& s = (*x)[i];
      const TokenTree& t = (*y)[i];
      // With the kinds known to be equal, the accessors chosen by the kind of `s` also fit `t`.
      if (s.kind() != t.kind() || s.span() != t.span()) return false;
      switch (s.kind()) {
        case TokenKind::Group: {
          const Group& g = s.group();
          const Group& h = t.group();
          if (g.delimiter() != h.delimiter() || s.span_open() != t.span_open() ||
              s.span_close() != t.span_close() ||
              g.host_handle() != h.host_handle()) {
            return false;
          }
          pending.emplace_back(&g.stream(), &h.stream());
          break;
        }
        case TokenKind::Ident:
          if (s.text() != t.text() || s.is_raw() != t.is_raw()) return false;
          break;
        case TokenKind::Punct:
          if (s.punct_char() != t.punct_char() || s.spacing() != t.spacing()) {
            return false;
          }
          break;
        case TokenKind::Literal:
          if (s.text() != t.text() || s.host_handle() != t.host_handle()) {
            return false;
          }
          break;
      }
    }
  }
  return true;
}

void check_expansion(MacroId id, const Expansion& expansion,
                     const OutputRules& rules) {
  if (expansion.abandoned) {
    if (id != MacroId::SelectPrivDeclareOutputEnum) {
      fail("abandoned by a macro that never abandons",
           std_view(expansion.abandon_message));
    }
    // The wording is compared exactly, so a message changed in the macro must be changed here too.
    if (expansion.abandon_message != "unexpected macro input" &&
        expansion.abandon_message != "up to 64 branches supported") {
      fail("unknown abandon message", std_view(expansion.abandon_message));
    }
    if (!expansion.tokens.empty()) fail("abandoned with tokens");
    return;
  }
  // Counts top-level trees only: a group is one, whatever it holds.
  if ((id == MacroId::MainFail || id == MacroId::TestFail) &&
      expansion.tokens.size() != 8) {
    fail("always-failing attribute answered with other than eight trees",
         printed(expansion.tokens));
  }
  check_tokens(expansion.tokens, rules);
}

void expand_and_check(MacroId id, const TokenStream& arguments,
                      const TokenStream& item, const OutputRules& rules) {
  const Expansion first = expand(id, arguments, item);
  check_expansion(id, first, rules);
  // Runs in the same process and on the same objects, so state left behind by the first expansion,
  // or a change to its input, can show up as a difference.
  const Expansion second = expand(id, arguments, item);
  if (second.abandoned != first.abandoned ||
      second.abandon_message.view() != first.abandon_message.view() ||
      !same_tokens(second.tokens, first.tokens)) {
    fail("two expansions of the same input differ", printed(first.tokens));
  }
  // An abandoned answer cannot get here, as check_expansion has already refused it for this macro.
  if (id == MacroId::SelectPrivCleanPattern) {
    check_clean_pattern(arguments, first.tokens);
  }
}

int run_lexed(MacroId id, const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The id is used as an index, so the table must keep the order of MacroId.
  const bool attribute = kMacroTable[static_cast<size_t>(id)].kind ==
                         MacroKind::Attribute;
  std::string_view arguments_text;
  std::string_view item_text = bytes;
  const size_t split = bytes.find('\0');
  if (!attribute) {
    arguments_text = bytes;
    item_text = {};
  } else if (split != std::string_view::npos) {
    arguments_text = bytes.substr(0, split);
    item_text = bytes.substr(split + 1);
  }
  // One arena per input, so that memory does not grow over a run.
  TokenArenaScope arena;
  // Both texts share one map, so its size bounds the spans of both. It must be read after the
  // second lex.
  SourceMap map;
  Result<TokenStream> arguments = lex(arguments_text, &map);
  if (!arguments) return 0;
  Result<TokenStream> item = lex(item_text, &map);
  if (!item) return 0;
  const OutputRules rules{static_cast<uint32_t>(map.size())};
  expand_and_check(id, *arguments, *item, rules);
  return 0;
}

}  // namespace quarn::fuzz
