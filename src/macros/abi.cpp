// The C interface: records in, records out, and a wall that nothing thrown
// inside the core gets past. Conversions walk the streams with explicit
// stacks, so a group nested a hundred thousand deep costs heap, not stack.

#include "macros/abi.h"

#include <new>

#include "base/text.h"
#include "base/text_view.h"
#include "base/types.h"
#include "base/utility.h"
#include "macros/abi_streams.h"
#include "macros/macros.h"
#include "syntax/builder.h"

// The Rust side declares the same layout and checks it the same way.
static_assert(sizeof(QuarnToken) == 24);
static_assert(offsetof(QuarnToken, kind) == 0);
static_assert(offsetof(QuarnToken, delimiter) == 1);
static_assert(offsetof(QuarnToken, flags) == 2);
static_assert(offsetof(QuarnToken, reserved) == 3);
static_assert(offsetof(QuarnToken, span) == 4);
static_assert(offsetof(QuarnToken, a) == 8);
static_assert(offsetof(QuarnToken, b) == 12);
static_assert(offsetof(QuarnToken, c) == 16);
static_assert(offsetof(QuarnToken, handle) == 20);
static_assert(offsetof(QuarnStreamView, tokens) == 0);
static_assert(offsetof(QuarnStreamView, count) == sizeof(void*));
static_assert(offsetof(QuarnStreamView, text) == 2 * sizeof(void*));
static_assert(offsetof(QuarnStreamView, text_len) == 3 * sizeof(void*));
static_assert(sizeof(QuarnStreamView) == 4 * sizeof(void*));
static_assert(offsetof(QuarnHost, context) == 0);
static_assert(offsetof(QuarnHost, fetch_group) == sizeof(void*));
static_assert(offsetof(QuarnHost, fetch_group_shape) == 2 * sizeof(void*));
static_assert(offsetof(QuarnHost, outline_group) == 3 * sizeof(void*));
static_assert(sizeof(QuarnHost) == 4 * sizeof(void*));
static_assert(QUARN_OUTLINE_LEAD == quarn::GroupOutline::kLead);
static_assert(offsetof(QuarnGroupOutline, tree_count) == 0);
static_assert(offsetof(QuarnGroupOutline, lead_count) == 4);
static_assert(offsetof(QuarnGroupOutline, lead) == 8);
static_assert(offsetof(QuarnGroupOutline, last) == 8 + 3 * 24);
static_assert(offsetof(QuarnGroupOutline, after_mark_position) == 104);
static_assert(offsetof(QuarnGroupOutline, after_mark) == 108);
static_assert(sizeof(QuarnGroupOutline) == 132);
// Kinds and delimiters cross as the core's own enumerators.
static_assert(QUARN_TOKEN_GROUP == static_cast<int>(quarn::TokenKind::Group) &&
              QUARN_TOKEN_IDENT == static_cast<int>(quarn::TokenKind::Ident) &&
              QUARN_TOKEN_PUNCT == static_cast<int>(quarn::TokenKind::Punct) &&
              QUARN_TOKEN_LITERAL ==
                  static_cast<int>(quarn::TokenKind::Literal));
static_assert(
    QUARN_DELIMITER_PARENTHESIS ==
        static_cast<int>(quarn::Delimiter::Parenthesis) &&
    QUARN_DELIMITER_BRACE == static_cast<int>(quarn::Delimiter::Brace) &&
    QUARN_DELIMITER_BRACKET == static_cast<int>(quarn::Delimiter::Bracket) &&
    QUARN_DELIMITER_NONE == static_cast<int>(quarn::Delimiter::None));

struct QuarnOutput {
  quarn::abi::FlatStream stream;
  quarn::Text message;
  bool abandoned = false;
};

namespace quarn::abi {
namespace {

constexpr uint32_t kMaxRecordValue = kUint32Max;

// The characters the host accepts as punctuation, as a bit per ASCII
// character: every punctuation record is checked against it.
struct PunctSet {
  uint64_t bits[2] = {0, 0};
  constexpr explicit PunctSet(TextView chars) {
    for (char ch : chars) {
      const auto code = static_cast<unsigned char>(ch);
      bits[code / 64] |= uint64_t{1} << (code % 64);
    }
  }
};
constexpr PunctSet kPunctChars("=<>!~+-*/%^&|@.,;:#$?'");

bool is_punct_char(uint32_t ch) {
  return ch < 0x80 && ((kPunctChars.bits[ch / 64] >> (ch % 64)) & 1) != 0;
}

// Sets the failure of a malformed record and answers false, so that every
// check of the reader ends in one call.
bool malformed_record(Text& failure, size_t index, const char* what) {
  failure.assign("malformed token buffer: record ");
  failure.append_decimal(index);
  failure += ": ";
  failure += what;
  return false;
}

// The text of an identifier or literal record, if it lies in the buffer.
[[gnu::always_inline]] inline bool record_text(const QuarnStreamView& view,
                                               const QuarnToken& record,
                                               TextView& text) {
  if (record.a > view.text_len || record.b > view.text_len - record.a) {
    return false;
  }
  text = TextView(view.text + record.a, record.b);
  return true;
}

// A group being filled while its records are read.
struct ReadFrame {
  Delimiter delimiter = Delimiter::None;
  Span span, open, close;
  uint32_t handle = 0;
  size_t end = 0;  // one past the last record of its contents
  TokenStream stream;

  // A frame moves twice per group read: inlined, where -Og would call it.
  ReadFrame() = default;
  [[gnu::always_inline]] ReadFrame(ReadFrame&&) noexcept = default;
  ReadFrame& operator=(ReadFrame&&) noexcept = default;
};

}  // namespace
}  // namespace quarn::abi

// A frame holds a stream, which moves by its bytes, and plain fields.
template <>
inline constexpr bool quarn::kMovesByBytes<quarn::abi::ReadFrame> = true;

namespace quarn::abi {
namespace {

constexpr size_t kNoRecord = static_cast<size_t>(-1);

// How many trees the records in [begin, end) make at their own level, the
// contents of their groups skipped: what the level's stream reserves, so
// that it is written once, whatever the arena allocates in between (a
// group per nested group). A bound for each level would add up to the
// input times its depth. Only a size: the records are validated as they
// are read, and malformed ones merely end the count.
size_t level_tree_count(const QuarnStreamView& view, size_t begin,
                        size_t end) {
  size_t count = 0;
  for (size_t index = begin; index < end; ++count) {
    const QuarnToken& record = view.tokens[index++];
    if (record.kind == QUARN_TOKEN_GROUP &&
        (record.flags & QUARN_FLAG_LAZY) == 0) {
      if (record.a > end - index) return count + 1;
      index += record.a;
    }
  }
  return count;
}

}  // namespace

bool read_stream(const QuarnStreamView& view, const GroupSource* lazy_source,
                 TokenStream& out, Text& failure, bool allow_opaque) {
  if (view.count > 0 && view.tokens == nullptr) {
    failure.assign("malformed token buffer: records missing");
    return false;
  }
  if (view.text_len > 0 && view.text == nullptr) {
    failure.assign("malformed token buffer: text missing");
    return false;
  }
  Array<ReadFrame> stack;
  stack.push_back(ReadFrame());
  stack.back().end = view.count;
  stack.back().stream.reserve(level_tree_count(view, 0, view.count));
  size_t index = 0;
  for (;;) {
    while (index == stack.back().end) {
      if (stack.size() == 1) {
        out = quarn::move(stack.back().stream);
        return true;
      }
      ReadFrame done = quarn::move(stack.back());
      stack.pop_back();
      stack.back().stream.push(TokenTree::group(
          make_group(done.delimiter, quarn::move(done.stream), done.span,
                     done.open, done.close, done.handle, nullptr)));
    }
    const QuarnToken& record = view.tokens[index];
    const Span span{record.span};
    const bool leaf = record.kind == QUARN_TOKEN_IDENT ||
                      record.kind == QUARN_TOKEN_LITERAL;
    if (leaf && (record.flags & QUARN_FLAG_OPAQUE) != 0) {
      // Names the host's token and spells nothing out.
      if (!allow_opaque || record.flags != QUARN_FLAG_OPAQUE ||
          record.handle == 0 || record.a != 0 || record.b != 0) {
        return malformed_record(
            failure, index,
            "opaque token outside a shape fetch, without handle, or with text");
      }
      stack.back().stream.push(TokenTree::opaque(
          static_cast<TokenKind>(record.kind), span, record.handle));
      ++index;
      continue;
    }
    TextView text;
    switch (record.kind) {
      case QUARN_TOKEN_GROUP: {
        if (record.delimiter > QUARN_DELIMITER_NONE) {
          return malformed_record(failure, index, "unknown delimiter");
        }
        if ((record.flags & ~QUARN_FLAG_LAZY) != 0) {
          return malformed_record(failure, index, "flags not valid on a group");
        }
        const auto delimiter = static_cast<Delimiter>(record.delimiter);
        if ((record.flags & QUARN_FLAG_LAZY) != 0) {
          if (record.a != 0 || record.handle == 0 || lazy_source == nullptr) {
            return malformed_record(
                failure, index,
                "lazy group without handle, host, or with contents");
          }
          stack.back().stream.push(TokenTree::group(
              make_group(delimiter, TokenStream(), span, Span{record.b},
                         Span{record.c}, record.handle, lazy_source)));
          ++index;
          break;
        }
        if (record.a > stack.back().end - (index + 1)) {
          return malformed_record(failure, index,
                                  "group contents overrun its parent");
        }
        ReadFrame frame;
        frame.delimiter = delimiter;
        frame.span = span;
        frame.open = Span{record.b};
        frame.close = Span{record.c};
        frame.handle = record.handle;
        frame.end = index + 1 + record.a;
        frame.stream.reserve(level_tree_count(view, index + 1, frame.end));
        stack.push_back(quarn::move(frame));
        ++index;
        break;
      }
      case QUARN_TOKEN_IDENT:
        if ((record.flags & ~QUARN_FLAG_RAW) != 0) {
          return malformed_record(failure, index,
                                  "flags not valid on an identifier");
        }
        if (!record_text(view, record, text) || text.empty()) {
          return malformed_record(failure, index,
                                  "identifier text out of range");
        }
        stack.back().stream.push(TokenTree::ident_in_place(
            text, span, (record.flags & QUARN_FLAG_RAW) != 0));
        ++index;
        break;
      case QUARN_TOKEN_PUNCT:
        if ((record.flags & ~QUARN_FLAG_JOINT) != 0) {
          return malformed_record(failure, index,
                                  "flags not valid on punctuation");
        }
        if (!is_punct_char(record.a)) {
          return malformed_record(failure, index,
                                  "not a punctuation character");
        }
        stack.back().stream.push(TokenTree::punct(
            static_cast<char>(record.a),
            (record.flags & QUARN_FLAG_JOINT) != 0 ? Spacing::Joint
                                                   : Spacing::Alone,
            span));
        ++index;
        break;
      case QUARN_TOKEN_LITERAL:
        if (record.flags != 0) {
          return malformed_record(failure, index,
                                  "flags not valid on a literal");
        }
        if (!record_text(view, record, text) || text.empty()) {
          return malformed_record(failure, index, "literal text out of range");
        }
        stack.back().stream.push(
            TokenTree::literal_in_place(text, span, record.handle));
        ++index;
        break;
      default:
        return malformed_record(failure, index, "unknown token kind");
    }
  }
}

namespace {

// Whether a tree is written with its text: identifiers and literals the
// core made, or whose text it holds; the host's own go by handle.
[[gnu::always_inline]] inline bool written_with_text(const TokenTree& tree) {
  return (tree.is_ident() && !tree.is_opaque()) ||
         (tree.is_literal() && tree.host_handle() == 0);
}

// The records and text bytes a stream is written as, so that the writer
// sizes both buffers once instead of growing them record by record.
[[gnu::always_inline]] inline void measure_written(
    const TokenStream& stream, ArenaArray<StreamWalkLevel>& stack,
    size_t& records, size_t& text) {
  StreamWalkLevel level = StreamWalkLevel::of(stream, 0);
  for (;;) {
    if (level.next == level.end) {
      if (stack.empty()) return;
      level = stack.back();
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = *level.next++;
    ++records;
    if (tree.is_group()) {
      const Group& group = tree.group();
      if (group.host_handle() == 0) {
        stack.push_back(level);
        level = StreamWalkLevel::of(group.stream(), 0);
      }
    } else if (written_with_text(tree)) {
      text += tree.text().size();
    }
  }
}

}  // namespace

bool write_stream(const TokenStream& stream, FlatStream& out, Text& failure) {
  ArenaArray<StreamWalkLevel> stack;
  size_t records = 0;
  size_t text_size = 0;
  measure_written(stream, stack, records, text_size);
  if (out.text.size() > kMaxRecordValue ||
      text_size > kMaxRecordValue - out.text.size()) {
    failure.assign("expansion too large for the token buffer");
    return false;
  }
  out.tokens.reserve(out.tokens.size() + records);
  size_t text_at = out.text.size();
  // The texts are measured, so their bytes are added at once and written
  // in place, one copy per token.
  char* next_byte = out.text.extend(text_size);
  auto add_text = [&next_byte, &text_at](TextView text, QuarnToken& record)
                      __attribute__((always_inline)) {
    record.a = static_cast<uint32_t>(text_at);
    record.b = static_cast<uint32_t>(text.size());
    if (!text.empty()) __builtin_memcpy(next_byte, text.data(), text.size());
    next_byte += text.size();
    text_at += text.size();
  };
  // A level's mark is the record of its group, whose count is filled in
  // when the level is done; kNoRecord at the top.
  StreamWalkLevel level = StreamWalkLevel::of(stream, kNoRecord);
  for (;;) {
    if (level.next == level.end) {
      if (level.mark != kNoRecord) {
        const size_t contents = out.tokens.size() - level.mark - 1;
        if (contents > kMaxRecordValue) {
          failure.assign("expansion too large for the token buffer");
          return false;
        }
        out.tokens[level.mark].a = static_cast<uint32_t>(contents);
      }
      if (stack.empty()) return true;
      level = stack.back();
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = *level.next++;
    QuarnToken record{};
    record.span = tree.span().id;
    switch (tree.kind()) {
      case TokenKind::Group: {
        const Group& group = tree.group();
        record.kind = QUARN_TOKEN_GROUP;
        record.delimiter = static_cast<uint8_t>(group.delimiter());
        record.b = tree.span_open().id;
        record.c = tree.span_close().id;
        record.handle = group.host_handle();
        out.tokens.push_back(record);
        // The host's own group goes back whole; only groups the core made
        // are spelled out.
        if (group.host_handle() == 0) {
          stack.push_back(level);
          level = StreamWalkLevel::of(group.stream(), out.tokens.size() - 1);
        }
        continue;
      }
      case TokenKind::Ident:
        record.kind = QUARN_TOKEN_IDENT;
        if (tree.is_opaque()) {
          record.flags = QUARN_FLAG_OPAQUE;
          record.handle = tree.host_handle();
          out.tokens.push_back(record);
          continue;
        }
        record.flags = tree.is_raw() ? QUARN_FLAG_RAW : 0;
        add_text(tree.text(), record);
        out.tokens.push_back(record);
        continue;
      case TokenKind::Punct:
        record.kind = QUARN_TOKEN_PUNCT;
        record.a = static_cast<unsigned char>(tree.punct_char());
        record.flags = tree.is_joint() ? QUARN_FLAG_JOINT : 0;
        out.tokens.push_back(record);
        continue;
      case TokenKind::Literal:
        record.kind = QUARN_TOKEN_LITERAL;
        record.handle = tree.host_handle();
        if (tree.is_opaque()) record.flags = QUARN_FLAG_OPAQUE;
        if (record.handle == 0) add_text(tree.text(), record);
        out.tokens.push_back(record);
        continue;
    }
  }
}

bool HostGroupSource::fetch(uint32_t handle, TokenStream& out) const {
  return fetch_with(can_fetch() ? host_->fetch_group : nullptr, handle, out,
                    false);
}

bool HostGroupSource::fetch_shape(uint32_t handle, TokenStream& out) const {
  if (host_ == nullptr || host_->fetch_group_shape == nullptr) {
    return fetch(handle, out);
  }
  return fetch_with(host_->fetch_group_shape, handle, out, true);
}

namespace {

// The sketch of an outline's record: only its kind, span, character and
// delimiter are read, so that the host need not spell anything out.
bool read_sketch(const QuarnToken& record, TreeSketch& out) {
  out = TreeSketch();
  out.span = Span{record.span};
  if (record.kind > QUARN_TOKEN_LITERAL) return false;
  out.kind = static_cast<TokenKind>(record.kind);
  if (record.kind == QUARN_TOKEN_GROUP) {
    if (record.delimiter > QUARN_DELIMITER_NONE) return false;
    out.delimiter = static_cast<Delimiter>(record.delimiter);
  } else if (record.kind == QUARN_TOKEN_PUNCT) {
    if (!is_punct_char(record.a)) return false;
    out.punct = static_cast<char>(record.a);
  }
  return true;
}

// The host's outline as the core's, if it holds together: as many leading
// records as trees up to the limit, and a tree after a mark that stands
// after the first tree.
bool read_outline(const QuarnGroupOutline& answer, GroupOutline& out) {
  out = GroupOutline();
  out.tree_count = answer.tree_count;
  out.lead_count = answer.lead_count;
  out.after_mark_position = answer.after_mark_position;
  const uint32_t lead = answer.tree_count < GroupOutline::kLead
                            ? answer.tree_count
                            : static_cast<uint32_t>(GroupOutline::kLead);
  if (answer.lead_count != lead) return false;
  for (uint32_t i = 0; i < lead; ++i) {
    if (!read_sketch(answer.lead[i], out.lead[i])) return false;
  }
  if (answer.tree_count == 0) return answer.after_mark_position == 0;
  if (!read_sketch(answer.last, out.last)) return false;
  if (answer.after_mark_position == answer.tree_count) return true;
  return answer.after_mark_position > 0 &&
         answer.after_mark_position < answer.tree_count &&
         read_sketch(answer.after_mark, out.after_mark);
}

}  // namespace

bool HostGroupSource::outline(uint32_t handle, char mark,
                              GroupOutline& out) const {
  if (host_ == nullptr || host_->outline_group == nullptr) {
    return GroupSource::outline(handle, mark, out);
  }
  if (!failure_.empty()) return false;
  QuarnGroupOutline answer{};
  if (host_->outline_group(host_->context, handle,
                           static_cast<unsigned char>(mark), &answer) != 0) {
    failure_.assign("the compiler could not deliver the outline of a group");
    return false;
  }
  if (!read_outline(answer, out)) {
    failure_.assign("malformed group outline");
    return false;
  }
  return true;
}

bool HostGroupSource::fetch_with(Fetch host_fetch, uint32_t handle,
                                 TokenStream& out, bool shape) const {
  if (!failure_.empty()) return false;
  try {
    QuarnStreamView contents{nullptr, 0, nullptr, 0};
    if (host_fetch == nullptr ||
        host_fetch(host_->context, handle, &contents) != 0) {
      failure_.assign(
          "the compiler could not deliver the contents of a group");
      return false;
    }
    return read_stream(contents, this, out, failure_, shape);
  } catch (const std::bad_alloc&) {
    failure_ = "out of memory";
    return false;
  } catch (...) {
    failure_ = "internal error while reading a group";
    return false;
  }
}

}  // namespace quarn::abi

namespace {

constexpr char kOutOfMemory[] = "out of memory";
constexpr uint32_t kMacroCount =
    sizeof(quarn::kMacroTable) / sizeof(quarn::kMacroTable[0]);

// Handed out when not even an output could be made; never freed. Its
// message is answered from kOutOfMemory, so it holds no allocation.
QuarnOutput out_of_memory_output{{}, {}, true};

void abandon(QuarnOutput& output, quarn::Text&& message) {
  output.stream.tokens.clear();
  output.stream.text.clear();
  output.message = quarn::move(message);
  output.abandoned = true;
}

// Runs one macro into `out`; on an abandon answers false and says why in
// `failure`, so that the caller abandons in one place.
bool run(uint32_t macro_index, const QuarnStreamView* args_view,
         const QuarnStreamView* item_view, const QuarnHost* host,
         quarn::abi::FlatStream& out, quarn::Text& failure) {
  using namespace quarn;
  if (macro_index >= kMacroCount) {
    failure.assign("no macro number ");
    failure.append_decimal(macro_index);
    return false;
  }
  const MacroEntry& entry = kMacroTable[macro_index];
  // Every tree, group and text of the call is made here and goes at once
  // when the call returns, after its answer is written as records. Text
  // read from the records stays in the host's buffers, which the host
  // keeps until then.
  TokenArenaScope arena;
  // Declared before the streams: their lazy groups point at it.
  abi::HostGroupSource source(host);
  const GroupSource* lazy = source.can_fetch() ? &source : nullptr;
  TokenStream arguments;
  TokenStream item;
  // A stream the host leaves out (null) reads as an empty one.
  const QuarnStreamView none{nullptr, 0, nullptr, 0};
  if (!abi::read_stream(args_view != nullptr ? *args_view : none, lazy,
                        arguments, failure) ||
      (entry.kind == MacroKind::Attribute &&
       !abi::read_stream(item_view != nullptr ? *item_view : none, lazy, item,
                         failure))) {
    return false;
  }
  Expansion expansion =
      expand(entry.id, quarn::move(arguments), quarn::move(item));
  if (!source.failure().empty()) {
    failure.assign(source.failure());
    return false;
  }
  if (expansion.abandoned) {
    failure = quarn::move(expansion.abandon_message);
    return false;
  }
  return abi::write_stream(expansion.tokens, out, failure);
}

}  // namespace

extern "C" QuarnOutput* quarn_expand(uint32_t macro_index,
                                     const QuarnStreamView* args,
                                     const QuarnStreamView* item,
                                     const QuarnHost* host) {
  QuarnOutput* output = nullptr;
  try {
    output = new QuarnOutput();
    quarn::Text failure;
    if (!run(macro_index, args, item, host, output->stream, failure)) {
      abandon(*output, quarn::move(failure));
    }
    return output;
  } catch (const std::bad_alloc&) {
    delete output;
    return &out_of_memory_output;
  } catch (...) {
  }
  // Something other than allocation failed inside the core: report it as
  // the abandon of this one call rather than let it reach the compiler.
  try {
    if (output == nullptr) output = new QuarnOutput();
    abandon(*output, "internal error in the macro core");
    return output;
  } catch (...) {
    delete output;
    return &out_of_memory_output;
  }
}

extern "C" const char* quarn_output_abandon_message(const QuarnOutput* output,
                                                    size_t* len) {
  size_t ignored = 0;
  if (len == nullptr) len = &ignored;
  if (output == &out_of_memory_output) {
    *len = sizeof(kOutOfMemory) - 1;
    return kOutOfMemory;
  }
  if (output == nullptr || !output->abandoned) {
    *len = 0;
    return nullptr;
  }
  *len = output->message.size();
  return output->message.data();
}

extern "C" QuarnStreamView quarn_output_tokens(const QuarnOutput* output) {
  if (output == nullptr || output == &out_of_memory_output ||
      output->abandoned) {
    return QuarnStreamView{nullptr, 0, nullptr, 0};
  }
  return output->stream.view();
}

extern "C" void quarn_output_free(QuarnOutput* output) {
  if (output != &out_of_memory_output) delete output;
}
