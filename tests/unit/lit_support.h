#ifndef QUARN_TESTS_UNIT_LIT_SUPPORT_H_
#define QUARN_TESTS_UNIT_LIT_SUPPORT_H_

// One literal token read alone as a Lit node, for the tests of what a
// literal decodes to and of the options that take one.

#include <memory>
#include <string_view>
#include <utility>

#include "syntax/cursor.h"
#include "syntax/lit.h"
#include "syntax/tree.h"
#include "tokens/token_stream.h"

namespace quarn {

// The token, the buffer laid over it and the tree holding its node.
class LitFixture {
 public:
  explicit LitFixture(TokenTree token)
      : tokens_(alone(std::move(token))), buffer_(tokens_) {
    Cursor cursor = buffer_.begin();
    id_ = tree_.open(cursor, NodeKind::Lit);
    TokenPosition at = cursor.token_position();
    cursor.advance();
    tree_.finish(id_, cursor.position());
    mark_lit(tree_, id_, at);
  }
  LitFixture(const LitFixture&) = delete;
  LitFixture& operator=(const LitFixture&) = delete;

  [[nodiscard]] Lit lit() const { return as<Lit>(tree_, id_); }

 private:
  static TokenStream alone(TokenTree token) {
    TokenStream stream;
    stream.push(std::move(token));
    return stream;
  }

  TokenStream tokens_;
  TokenBuffer buffer_;
  SyntaxTree tree_;
  NodeId id_;
};

// The literal written `source` at `span`; `true` and `false` are the
// identifiers.
inline std::unique_ptr<LitFixture> lit_from_source(std::string_view source,
                                                   Span span) {
  bool boolean = source == "true" || source == "false";
  return std::make_unique<LitFixture>(boolean
                                          ? TokenTree::ident(source, span)
                                          : TokenTree::literal(source, span));
}

}  // namespace quarn

#endif  // QUARN_TESTS_UNIT_LIT_SUPPORT_H_
