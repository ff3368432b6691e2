// Stands in for the proc-macro bridge in tests that drive the C interface:
// lays a stream out as the bridge does (top-level trees as records, every
// group as a lazy handle, every literal with a handle) and answers the
// core's requests for group contents. All levels are laid out up front and
// fetching only reads them, so one bridge may serve many threads at once.
#ifndef QUARN_TESTS_BOUNDARY_FAKE_BRIDGE_H_
#define QUARN_TESTS_BOUNDARY_FAKE_BRIDGE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/abi.h"
#include "lib/abi_streams.h"
#include "tokens/token_stream.h"

namespace quarn::testing {

class FakeBridge {
 public:
  // The records of `stream`; the contents of its groups stay here.
  abi::FlatStream send(const TokenStream& stream) {
    std::vector<std::pair<size_t, const TokenStream*>> pending;
    abi::FlatStream top = lay_out(stream, pending);
    while (!pending.empty()) {
      auto [index, contents] = pending.back();
      pending.pop_back();
      abi::FlatStream level = lay_out(*contents, pending);
      levels_[index] = std::move(level);
    }
    return top;
  }

  QuarnHost host() const {
    return QuarnHost{const_cast<FakeBridge*>(this), &FakeBridge::fetch};
  }

 private:
  abi::FlatStream lay_out(
      const TokenStream& stream,
      std::vector<std::pair<size_t, const TokenStream*>>& pending) {
    abi::FlatStream flat;
    for (const TokenTree& tree : stream) {
      QuarnToken record{};
      record.span = tree.span().id;
      switch (tree.kind()) {
        case TokenKind::Group: {
          const Group& group = tree.group();
          record.kind = QUARN_TOKEN_GROUP;
          record.delimiter = static_cast<uint8_t>(group.delimiter());
          record.flags = QUARN_FLAG_LAZY;
          record.b = group.span_open().id;
          record.c = group.span_close().id;
          levels_.emplace_back();
          record.handle = static_cast<uint32_t>(levels_.size());
          pending.emplace_back(levels_.size() - 1, &group.stream());
          break;
        }
        case TokenKind::Ident:
          record.kind = QUARN_TOKEN_IDENT;
          record.flags = tree.is_raw() ? QUARN_FLAG_RAW : 0;
          add_text(flat, tree.text(), record);
          break;
        case TokenKind::Punct:
          record.kind = QUARN_TOKEN_PUNCT;
          record.a = static_cast<unsigned char>(tree.punct_char());
          record.flags = tree.is_joint() ? QUARN_FLAG_JOINT : 0;
          break;
        case TokenKind::Literal:
          record.kind = QUARN_TOKEN_LITERAL;
          add_text(flat, tree.text(), record);
          record.handle = ++literals_;
          break;
      }
      flat.tokens.push_back(record);
    }
    return flat;
  }

  static void add_text(abi::FlatStream& flat, std::string_view text,
                       QuarnToken& record) {
    record.a = static_cast<uint32_t>(flat.text.size());
    record.b = static_cast<uint32_t>(text.size());
    flat.text.append(text);
  }

  static int fetch(void* context, uint32_t handle, QuarnStreamView* out) {
    const auto* self = static_cast<const FakeBridge*>(context);
    if (handle == 0 || handle > self->levels_.size()) return 1;
    *out = self->levels_[handle - 1].view();
    return 0;
  }

  std::vector<abi::FlatStream> levels_;  // group handle N is levels_[N - 1]
  uint32_t literals_ = 0;
};

// One answer of quarn_expand, copied out of the core's output.
struct Answer {
  bool abandoned = false;
  std::string message;
  std::vector<QuarnToken> tokens;
  std::string text;

  friend bool operator==(const Answer& a, const Answer& b) {
    if (a.abandoned != b.abandoned || a.message != b.message ||
        a.text != b.text || a.tokens.size() != b.tokens.size()) {
      return false;
    }
    for (size_t i = 0; i < a.tokens.size(); ++i) {
      const QuarnToken& x = a.tokens[i];
      const QuarnToken& y = b.tokens[i];
      if (x.kind != y.kind || x.delimiter != y.delimiter ||
          x.flags != y.flags || x.span != y.span || x.a != y.a ||
          x.b != y.b || x.c != y.c || x.handle != y.handle) {
        return false;
      }
    }
    return true;
  }
};

// Takes the answer out of `output` and frees it.
inline Answer take_answer(QuarnOutput* output) {
  Answer answer;
  size_t length = 0;
  if (const char* message = quarn_output_abandon_message(output, &length)) {
    answer.abandoned = true;
    answer.message.assign(message, length);
  }
  const QuarnStreamView view = quarn_output_tokens(output);
  if (view.count > 0) answer.tokens.assign(view.tokens, view.tokens + view.count);
  if (view.text_len > 0) answer.text.assign(view.text, view.text_len);
  quarn_output_free(output);
  return answer;
}

}  // namespace quarn::testing

#endif  // QUARN_TESTS_BOUNDARY_FAKE_BRIDGE_H_
