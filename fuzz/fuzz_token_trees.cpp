// Every macro of the table on token trees built straight from the bytes,
// without the lexer: shapes that source text rarely gives, such as
// invisible groups anywhere, nesting a hundred thousand deep, long runs of
// joint punctuation and every form of literal.
//
// The first byte picks the macro. The rest is read as instructions, two
// bytes each (an operation and its operand); the first `Switch` moves from
// the arguments to the item. Groups still open at the end are closed.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.h"

namespace quarn::fuzz {
namespace {

constexpr std::string_view kIdentifiers[] = {
    "fn",     "async", "main",  "test",   "ref",          "mut",
    "box",    "self",  "Self",  "crate",  "super",        "_",
    "a",      "x",     "flavor", "worker_threads", "start_paused", "crate",
    "let",    "pub",   "where", "impl",   "dyn",          "const",
    "unsafe", "extern", "quarn", "Some",  "None",         "r",
    "in",     "for",   "return", "await", "move",         "static",
    "multi_thread", "current_thread", "core_threads", "max_threads", "true",
    "false",  "as",    "type",  "struct", "enum",         "é",
    "doc",    "cfg",   "allow", "runtime", "rt",           "unpin",
};

constexpr std::string_view kPunct = "=<>!~+-*/%^&|@.,;:#$?'";

constexpr std::string_view kLiterals[] = {
    "0", "1", "64", "65", "1usize", "4u8", "0x1F", "0o17", "0b1010", "1_000",
    "18446744073709551615", "18446744073709551616", "-1", "1.5", "1e10",
    "1f32", "2.", "'a'", "'\\n'", "'\\u{1F600}'", "b'a'", "b'\\xFF'",
    "\"\"", "\"s\"", "\"a::b\"", "\"::quarn\"", "\"multi_thread\"",
    "\"current_thread\"", "\"\\u{0}\"", "\"a\\\nb\"", "r\"raw\"",
    "r#\"a\"b\"#", "b\"bytes\"", "br\"b\"", "c\"c\"", "cr\"c\"", "\"x\"suffix",
    "1i128", "0.0e-5_f64",
};

constexpr size_t kDeepInputMaxSize = 16;

enum class Op : uint8_t {
  Open,        // operand: delimiter
  Close,
  Ident,       // operand: identifier, high bit raw
  Punct,       // operand: character, high bit joint
  Literal,     // operand: literal
  Nest,        // operand: depth, then a delimiter byte follows
  Switch,
  PunctRun,    // operand: length; joint run of one character
  Invisible,
  Count,
};

class Builder {
 public:
  Builder() { stack_.emplace_back(); }

  Span next_span() { return Span{next_span_++}; }
  uint32_t span_limit() const { return next_span_; }

  void push(TokenTree tree) { stack_.back().stream.push(std::move(tree)); }

  void open(Delimiter delimiter) {
    Frame frame;
    frame.delimiter = delimiter;
    frame.span = next_span();
    frame.open = next_span();
    frame.close = next_span();
    stack_.push_back(std::move(frame));
  }

  void close() {
    if (stack_.size() == 1) return;
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    push(TokenTree::group(make_group(done.delimiter, std::move(done.stream),
                                     done.span, done.open, done.close, 0,
                                     nullptr)));
  }

  TokenStream finish() {
    while (stack_.size() > 1) close();
    TokenStream out = std::move(stack_.back().stream);
    stack_.back().stream = TokenStream();
    return out;
  }

 private:
  struct Frame {
    Delimiter delimiter = Delimiter::None;
    Span span, open, close;
    TokenStream stream;
  };
  std::vector<Frame> stack_;
  uint32_t next_span_ = 1;
};

Delimiter delimiter_of(uint8_t byte) { return static_cast<Delimiter>(byte % 4); }

}  // namespace
}  // namespace quarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  using namespace quarn::fuzz;
  if (size == 0) return 0;
  const auto id = static_cast<MacroId>(data[0] % std::size(kMacroTable));
  // One arena per input, so that memory does not grow over a run.
  TokenArenaScope arena;
  Builder builder;
  TokenStream arguments;
  bool in_item = false;
  bool deep_nest_done = false;
  size_t at = 1;
  while (at + 1 < size) {
    const auto op = static_cast<Op>(data[at] % static_cast<uint8_t>(Op::Count));
    const uint8_t operand = data[at + 1];
    at += 2;
    switch (op) {
      case Op::Open:
        builder.open(delimiter_of(operand));
        break;
      case Op::Close:
        builder.close();
        break;
      case Op::Ident: {
        const std::string_view text =
            kIdentifiers[(operand & 0x7F) % std::size(kIdentifiers)];
        // The host never hands over a raw identifier it refuses.
        const bool raw = (operand & 0x80) != 0 && text != "self" &&
                         text != "Self" && text != "super" &&
                         text != "crate" && text != "_";
        builder.push(TokenTree::ident(text, builder.next_span(), raw));
        break;
      }
      case Op::Punct:
        builder.push(TokenTree::punct(
            kPunct[(operand & 0x7F) % kPunct.size()],
            (operand & 0x80) != 0 ? Spacing::Joint : Spacing::Alone,
            builder.next_span()));
        break;
      case Op::Literal:
        builder.push(TokenTree::literal(kLiterals[operand % std::size(kLiterals)],
                                        builder.next_span()));
        break;
      case Op::Nest: {
        // Up to a thousand levels, past every depth limit of the parsers.
        // The top operand nests 100,000 deep, once, in short inputs only:
        // such a run takes a second, and the fuzzer must stay quick.
        size_t depth = 1 + static_cast<size_t>(operand) * 4;
        if (operand == 0xFF && size <= kDeepInputMaxSize) {
          depth = deep_nest_done ? 1 : 100'000;
          deep_nest_done = true;
        }
        const Delimiter delimiter =
            at < size ? delimiter_of(data[at++]) : Delimiter::Parenthesis;
        for (size_t i = 0; i < depth; ++i) builder.open(delimiter);
        builder.push(TokenTree::ident("x", builder.next_span()));
        for (size_t i = 0; i < depth; ++i) builder.close();
        break;
      }
      case Op::Switch:
        if (!in_item) {
          arguments = builder.finish();
          in_item = true;
        }
        break;
      case Op::PunctRun: {
        const char ch = kPunct[operand % kPunct.size()];
        const size_t length = 1 + static_cast<size_t>(operand) * 4;
        for (size_t i = 0; i < length; ++i) {
          builder.push(TokenTree::punct(
              ch, i + 1 < length ? Spacing::Joint : Spacing::Alone,
              builder.next_span()));
        }
        break;
      }
      case Op::Invisible:
        builder.open(Delimiter::None);
        break;
      case Op::Count:
        break;
    }
  }
  TokenStream rest = builder.finish();
  TokenStream item;
  if (in_item) {
    item = std::move(rest);
  } else {
    arguments = std::move(rest);
  }
  expand_and_check(id, arguments, item, OutputRules{builder.span_limit()});
  return 0;
}
