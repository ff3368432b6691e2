// The C interface on records made from the bytes: whatever a buggy or
// hostile bridge hands over, `quarn_expand` answers with tokens that read
// back or with an abandon message, never a crash. Spans and handles in the
// answer must be ones the input carried, as the bridge looks them up in its
// tables.
//
// Layout: byte 0 picks the macro (also numbers past the table), byte 1
// holds switches (null views, no host, refused fetches, shape fetches,
// outlines), byte 2 how many
// records go to the arguments. Then records of four bytes each, shaped
// towards valid ones most of the time, until the last quarter of the input,
// which is the text buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "macros/abi.h"

namespace quarn::fuzz {
namespace {

// Bounds on what the fake host serves in one call: a handle names a level at
// most this deep, and at most this many levels are served, so the tree it
// describes stays small.
constexpr uint32_t kMaxHandle = 16;
constexpr size_t kMaxFetches = 64;

enum Switch : uint8_t {
  kNullArguments = 1,
  kNullItem = 2,
  kNoHost = 4,
  kRefuseFetch = 8,
  kNullText = 16,
  kShapeFetch = 32,
  kOutline = 64,
};

struct Input {
  std::vector<QuarnToken> records;
  std::string text;
};

QuarnToken record_from(const uint8_t* b, size_t text_len) {
  QuarnToken record{};
  const uint8_t shape = b[0];
  if ((shape & 0xE0) == 0xE0) {
    // Now and then a record of raw bytes, every field out of shape.
    record.kind = b[1];
    record.delimiter = b[2];
    record.flags = b[3];
    record.span = b[1] * 0x01010101u;
    record.a = static_cast<uint32_t>(b[2]) << 24 | b[3];
    record.b = b[1] * 0x10001u;
    record.c = b[3];
    record.handle = b[2];
    return record;
  }
  record.kind = shape % 4;
  record.delimiter = (shape >> 2) % 5;
  record.flags = (b[1] >> 5) & 7;
  record.span = b[1] & 0x1F;
  const uint32_t bound = static_cast<uint32_t>(text_len) + 2;
  switch (record.kind) {
    case QUARN_TOKEN_GROUP:
      record.a = b[2] % 8;
      record.b = b[3] & 0x1F;
      record.c = (b[3] >> 3) & 0x1F;
      record.handle = (record.flags & QUARN_FLAG_LAZY) != 0 ? 1 + b[2] % 8 : 0;
      break;
    case QUARN_TOKEN_PUNCT:
      record.a = b[2];
      break;
    default:
      record.a = b[2] % bound;
      record.b = 1 + b[3] % 6;
      record.handle = (shape & 0x10) != 0 ? 1 + b[3] % 8 : 0;
      break;
  }
  return record;
}

// Serves lazy groups from slices of the input's records. Each fetched
// level is a copy whose own lazy groups get larger handles, up to a
// bound, so the tree it describes is finite as every compiler's is.
struct Host {
  const Input* input;
  bool refuse;
  std::vector<std::vector<QuarnToken>> served;
  std::set<uint32_t>* spans;
  std::set<uint32_t>* handles;

  static int fetch(void* context, uint32_t handle, QuarnStreamView* out) {
    return serve(context, handle, out, false);
  }

  // The same levels as their shape: identifiers and literals as opaque
  // references, as a bridge sends them.
  static int fetch_shape(void* context, uint32_t handle, QuarnStreamView* out) {
    return serve(context, handle, out, true);
  }

  static int serve(void* context, uint32_t handle, QuarnStreamView* out,
                   bool shape) {
    auto* self = static_cast<Host*>(context);
    const auto& records = self->input->records;
    if (self->refuse || handle == 0 || handle > kMaxHandle || records.empty() ||
        self->served.size() == kMaxFetches) {
      return 1;
    }
    const size_t start = (handle * 7u) % records.size();
    std::vector<QuarnToken> level(records.begin() + static_cast<long>(start),
                                  records.end());
    for (QuarnToken& record : level) {
      if (record.handle != 0 && (record.flags & QUARN_FLAG_LAZY) != 0) {
        record.handle = handle + 1 + record.handle % 3;
      }
      if (shape && (record.kind == QUARN_TOKEN_IDENT ||
                    record.kind == QUARN_TOKEN_LITERAL)) {
        record.flags = QUARN_FLAG_OPAQUE;
        record.a = record.b = 0;
        if (record.handle == 0) record.handle = 100 + handle;
      }
    }
    note(level, *self->spans, *self->handles);
    self->served.push_back(std::move(level));
    const auto& kept = self->served.back();
    *out = QuarnStreamView{kept.data(), kept.size(), self->input->text.data(),
                           self->input->text.size()};
    return 0;
  }

  // An outline of the level a fetch would serve, read off its records as
  // if each were one tree; the first record's spare bits make the counts
  // disagree with the records now and then, which the core must refuse.
  static int outline(void* context, uint32_t handle, uint32_t mark,
                     QuarnGroupOutline* out) {
    auto* self = static_cast<Host*>(context);
    const auto& records = self->input->records;
    if (self->refuse || handle == 0 || handle > kMaxHandle || records.empty()) {
      return 1;
    }
    const size_t start = (handle * 7u) % records.size();
    const auto count = static_cast<uint32_t>(records.size() - start);
    const uint8_t skew = records[start].reserved;
    *out = QuarnGroupOutline{};
    out->tree_count = count + ((skew & 1) != 0 ? 1 : 0);
    out->lead_count = count < 3 ? count : 3;
    if ((skew & 2) != 0) out->lead_count ^= 1;
    for (uint32_t i = 0; i < out->lead_count && i < count; ++i) {
      out->lead[i] = records[start + i];
    }
    out->last = records.back();
    out->after_mark_position = count;
    for (uint32_t i = 1; i < count; ++i) {
      const QuarnToken& before = records[start + i - 1];
      if (before.kind == QUARN_TOKEN_PUNCT && before.a == mark) {
        out->after_mark_position = i;
        out->after_mark = records[start + i];
      }
    }
    if ((skew & 4) != 0) out->after_mark_position = 0;
    std::vector<QuarnToken> level(records.begin() + static_cast<long>(start),
                                  records.end());
    note(level, *self->spans, *self->handles);
    return 0;
  }

  static void note(const std::vector<QuarnToken>& records,
                   std::set<uint32_t>& spans, std::set<uint32_t>& handles) {
    for (const QuarnToken& record : records) {
      spans.insert(record.span);
      if (record.kind == QUARN_TOKEN_GROUP) {
        spans.insert(record.b);
        spans.insert(record.c);
      }
      handles.insert(record.handle);
    }
  }
};

void check_output(QuarnOutput* output, const std::set<uint32_t>& spans,
                  const std::set<uint32_t>& handles) {
  if (output == nullptr) fail("quarn_expand returned null");
  size_t length = 0;
  const char* message = quarn_output_abandon_message(output, &length);
  const QuarnStreamView tokens = quarn_output_tokens(output);
  if (message != nullptr) {
    if (length == 0) fail("empty abandon message");
    if (tokens.count != 0) fail("abandoned with tokens");
    return;
  }
  // Read as the bridge rebuilds an answer: a token with a handle is the
  // host's own and brings no contents or text.
  std::vector<size_t> ends{tokens.count};
  for (size_t i = 0; i < tokens.count; ++i) {
    while (i == ends.back()) ends.pop_back();
    const QuarnToken& record = tokens.tokens[i];
    const bool text_in_range =
        record.a <= tokens.text_len && record.b <= tokens.text_len - record.a;
    switch (record.kind) {
      case QUARN_TOKEN_GROUP:
        if (record.delimiter > QUARN_DELIMITER_NONE) fail("unknown delimiter");
        if (record.handle != 0) {
          if (record.a != 0) fail("host group with contents");
        } else {
          if (record.a > ends.back() - (i + 1)) fail("group overruns its parent");
          ends.push_back(i + 1 + record.a);
        }
        break;
      case QUARN_TOKEN_IDENT:
        if (record.handle != 0) {
          // The host's own identifier, passed back.
          if (record.flags != QUARN_FLAG_OPAQUE || record.b != 0) {
            fail("identifier reference with text or without its flag");
          }
        } else if (!text_in_range || record.b == 0) {
          fail("identifier text out of range");
        }
        break;
      case QUARN_TOKEN_PUNCT:
        if (record.a >= 0x80 ||
            std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(
                static_cast<char>(record.a)) == std::string_view::npos) {
          fail("not a punctuation character");
        }
        break;
      case QUARN_TOKEN_LITERAL:
        if (record.handle == 0 && (!text_in_range || record.b == 0)) {
          fail("literal text out of range");
        }
        break;
      default:
        fail("unknown token kind");
    }
  }
  for (size_t i = 0; i < tokens.count; ++i) {
    const QuarnToken& record = tokens.tokens[i];
    const bool group = record.kind == QUARN_TOKEN_GROUP;
    for (uint32_t span : {record.span, group ? record.b : 0u,
                          group ? record.c : 0u}) {
      if (span != 0 && spans.count(span) == 0) {
        fail("span made up by the core", std::to_string(span));
      }
    }
    if (record.handle != 0 && handles.count(record.handle) == 0) {
      fail("handle made up by the core", std::to_string(record.handle));
    }
  }
}

}  // namespace
}  // namespace quarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::fuzz;
  if (size < 3) return 0;
  const uint32_t macro_index = data[0] % 10;
  const uint8_t switches = data[1];
  const size_t text_len = (size - 3) / 4;
  const size_t records_end = size - text_len;
  Input input;
  input.text.assign(reinterpret_cast<const char*>(data + records_end), text_len);
  for (size_t at = 3; at + 4 <= records_end; at += 4) {
    input.records.push_back(record_from(data + at, text_len));
  }
  const size_t argument_count =
      input.records.empty() ? 0 : data[2] % (input.records.size() + 1);

  std::set<uint32_t> spans;
  std::set<uint32_t> handles;
  Host::note(input.records, spans, handles);
  Host host_state{&input, (switches & kRefuseFetch) != 0, {}, &spans, &handles};
  const QuarnHost host{
      &host_state, &Host::fetch,
      (switches & kShapeFetch) != 0 ? &Host::fetch_shape : nullptr,
      (switches & kOutline) != 0 ? &Host::outline : nullptr};

  const char* text = (switches & kNullText) != 0 ? nullptr : input.text.data();
  const QuarnStreamView arguments{input.records.data(), argument_count, text,
                                  input.text.size()};
  const QuarnStreamView item{input.records.data() + argument_count,
                             input.records.size() - argument_count, text,
                             input.text.size()};
  QuarnOutput* output = quarn_expand(
      macro_index, (switches & kNullArguments) != 0 ? nullptr : &arguments,
      (switches & kNullItem) != 0 ? nullptr : &item,
      (switches & kNoHost) != 0 ? nullptr : &host);
  check_output(output, spans, handles);
  quarn_output_free(output);
  return 0;
}
