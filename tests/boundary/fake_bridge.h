// Stands in for the proc-macro bridge in tests that drive the C interface:
// lays a stream out as the bridge does (top-level trees as records, every
// group as a lazy handle, every literal with a handle) and answers the
// core's requests for group contents, in full or as their shape, and for
// outlines of them. All levels are laid out up front and fetching only
// reads them, so one bridge may serve many threads at once.
#ifndef QUARN_TESTS_BOUNDARY_FAKE_BRIDGE_H_
#define QUARN_TESTS_BOUNDARY_FAKE_BRIDGE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/text_std.h"
#include "macros/abi.h"
#include "macros/abi_streams.h"
#include "tokens/token_stream.h"

namespace quarn::testing {

class FakeBridge {
 public:
  // The records of `stream`; the contents of its groups stay here.
  abi::FlatStream send(const TokenStream& stream) {
    std::vector<std::pair<size_t, const TokenStream*>> pending;
    abi::FlatStream top;
    abi::FlatStream unused_shape;
    lay_out(stream, pending, top, unused_shape);
    while (!pending.empty()) {
      auto [index, contents] = pending.back();
      pending.pop_back();
      abi::FlatStream level;
      abi::FlatStream shape;
      lay_out(*contents, pending, level, shape);
      levels_[index] = std::move(level);
      shapes_[index] = std::move(shape);
    }
    return top;
  }

  QuarnHost host() const {
    return QuarnHost{const_cast<FakeBridge*>(this), &FakeBridge::fetch,
                     &FakeBridge::fetch_shape, &FakeBridge::outline};
  }

 private:
  // Writes the records of one level twice: in full, and as its shape, where
  // identifiers and literals go as handles without text.
  void lay_out(const TokenStream& stream,
               std::vector<std::pair<size_t, const TokenStream*>>& pending,
               abi::FlatStream& flat, abi::FlatStream& shape) {
    for (const TokenTree& tree : stream) {
      QuarnToken record{};
      record.span = tree.span().id;
      QuarnToken opaque = record;
      opaque.flags = QUARN_FLAG_OPAQUE;
      bool leaf = false;
      switch (tree.kind()) {
        case TokenKind::Group: {
          const Group& group = tree.group();
          record.kind = QUARN_TOKEN_GROUP;
          record.delimiter = static_cast<uint8_t>(group.delimiter());
          record.flags = QUARN_FLAG_LAZY;
          record.b = group.span_open().id;
          record.c = group.span_close().id;
          levels_.emplace_back();
          shapes_.emplace_back();
          record.handle = static_cast<uint32_t>(levels_.size());
          pending.emplace_back(levels_.size() - 1, &group.stream());
          break;
        }
        case TokenKind::Ident:
          record.kind = QUARN_TOKEN_IDENT;
          record.flags = tree.is_raw() ? QUARN_FLAG_RAW : 0;
          add_text(flat, std_view(tree.text()), record);
          opaque.kind = QUARN_TOKEN_IDENT;
          opaque.handle = ++idents_;
          leaf = true;
          break;
        case TokenKind::Punct:
          record.kind = QUARN_TOKEN_PUNCT;
          record.a = static_cast<unsigned char>(tree.punct_char());
          record.flags = tree.is_joint() ? QUARN_FLAG_JOINT : 0;
          break;
        case TokenKind::Literal:
          record.kind = QUARN_TOKEN_LITERAL;
          add_text(flat, std_view(tree.text()), record);
          record.handle = ++literals_;
          opaque.kind = QUARN_TOKEN_LITERAL;
          opaque.handle = record.handle;
          leaf = true;
          break;
      }
      flat.tokens.push_back(record);
      shape.tokens.push_back(leaf ? opaque : record);
    }
  }

  static void add_text(abi::FlatStream& flat, std::string_view text,
                       QuarnToken& record) {
    record.a = static_cast<uint32_t>(flat.text.size());
    record.b = static_cast<uint32_t>(text.size());
    flat.text.append(text);
  }

  static int serve(const std::vector<abi::FlatStream>& levels, uint32_t handle,
                   QuarnStreamView* out) {
    if (handle == 0 || handle > levels.size()) return 1;
    *out = levels[handle - 1].view();
    return 0;
  }
  static int fetch(void* context, uint32_t handle, QuarnStreamView* out) {
    return serve(static_cast<const FakeBridge*>(context)->levels_, handle, out);
  }
  static int fetch_shape(void* context, uint32_t handle, QuarnStreamView* out) {
    return serve(static_cast<const FakeBridge*>(context)->shapes_, handle, out);
  }

  // Read off the level's shape records, each of which is one top-level
  // tree; the records go whole, the core reads only what an outline holds.
  static int outline(void* context, uint32_t handle, uint32_t mark,
                     QuarnGroupOutline* out) {
    const auto& shapes = static_cast<const FakeBridge*>(context)->shapes_;
    if (handle == 0 || handle > shapes.size()) return 1;
    const auto& trees = shapes[handle - 1].tokens;
    const auto count = static_cast<uint32_t>(trees.size());
    *out = QuarnGroupOutline{};
    out->tree_count = count;
    const auto lead = static_cast<uint32_t>(QUARN_OUTLINE_LEAD);
    out->lead_count = count < lead ? count : lead;
    for (uint32_t i = 0; i < out->lead_count; ++i) out->lead[i] = trees[i];
    if (count > 0) out->last = trees[count - 1];
    out->after_mark_position = count;
    for (uint32_t i = 1; i < count; ++i) {
      if (trees[i - 1].kind == QUARN_TOKEN_PUNCT && trees[i - 1].a == mark) {
        out->after_mark_position = i;
        out->after_mark = trees[i];
      }
    }
    return 0;
  }

  // Group handle N is levels_[N - 1], its shape shapes_[N - 1].
  std::vector<abi::FlatStream> levels_;
  std::vector<abi::FlatStream> shapes_;
  uint32_t literals_ = 0;
  uint32_t idents_ = 0;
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
