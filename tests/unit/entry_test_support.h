#ifndef QUARN_TESTS_UNIT_ENTRY_TEST_SUPPORT_H_
#define QUARN_TESTS_UNIT_ENTRY_TEST_SUPPORT_H_

#include <memory>
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "errors/syntax_error.h"
#include "syntax/cursor.h"
#include "syntax/meta.h"
#include "syntax/tree.h"
#include "test_support.h"
#include "tokens/token_stream.h"

namespace quarn {

// Finds the `nth` tree (0-based, depth first, in source order) whose text is
// `text`: an identifier, literal or punctuation character as written, or
// `(`, `[`, `{` for a group, whose whole span is then the answer. Returns
// the call-site span when there is none, which no lexed token has.
inline Span span_of(const TokenStream& tokens, std::string_view text,
                    int nth = 0) {
  struct Frame {
    const TokenStream* stream;
    size_t next;
  };
  std::vector<Frame> stack{{&tokens, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.stream->size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = (*frame.stream)[frame.next++];
    bool match = false;
    if (tree.is_group()) {
      static constexpr std::string_view kOpen[] = {"(", "{", "[", "«"};
      match = kOpen[static_cast<int>(tree.group().delimiter())] == text;
    } else if (tree.is_punct()) {
      match = text.size() == 1 && tree.punct_char() == text[0];
    } else {
      match = tree.text() == text && !tree.is_raw();
    }
    if (match && nth-- == 0) return tree.span();
    if (tree.is_group()) stack.push_back({&tree.group().stream(), 0});
  }
  return Span::call_site();
}

// The one message of an error, with its range, for comparing in tests.
struct Message {
  std::string text;
  Span start;
  Span end;
};

inline Message only_message(const SyntaxError& error) {
  if (error.message_count() != 1) return {"<not one message>", {}, {}};
  const ErrorMessage message = error.message(0);
  return {std::string(message.text), message.start, message.end};
}

// The meta items of a stream, or the error that ends the list: the tree
// with the copy of the stream and the buffer its nodes point into.
struct ParsedMetaList {
  explicit ParsedMetaList(const TokenStream& input)
      : tokens(input), buffer(tokens) {
    Cursor cursor = buffer.begin();
    root = parse_meta_list(cursor, tree);
  }
  ParsedMetaList(const ParsedMetaList&) = delete;
  ParsedMetaList& operator=(const ParsedMetaList&) = delete;

  [[nodiscard]] bool has_value() const { return root.has_value(); }
  [[nodiscard]] SyntaxError error() const { return root.error(); }
  [[nodiscard]] MetaItems list() const { return as<MetaItems>(tree, *root); }
  [[nodiscard]] size_t size() const { return list().items().count(); }
  // The item `n`, 0 the first.
  [[nodiscard]] NodeId operator[](size_t n) const { return list().items()[n]; }

  TokenStream tokens;
  TokenBuffer buffer;
  SyntaxTree tree;
  Result<NodeId> root = NodeId{};
};

inline std::unique_ptr<ParsedMetaList> meta_list(const TokenStream& tokens) {
  return std::make_unique<ParsedMetaList>(tokens);
}

}  // namespace quarn

#endif  // QUARN_TESTS_UNIT_ENTRY_TEST_SUPPORT_H_
