// Inputs for the benchmarks, built the way the host hands them over: every
// token with a span of its own. The statement shapes mirror the Rust code
// that bench/e2e/generate.py writes, so the core figures and the cargo
// figures measure the same kind of function.
#ifndef QUARN_BENCH_FIXTURES_H_
#define QUARN_BENCH_FIXTURES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_std.h"
#include "macros/abi.h"
#include "tokens/token_stream.h"

namespace quarn::bench {

// Appends tokens to a stream, numbering spans from one shared counter so
// that nested groups never reuse a span.
class Writer {
 public:
  explicit Writer(uint32_t* next_span) : next_span_(next_span) {}

  Writer nested() const { return Writer(next_span_); }

  Writer& ident(std::string_view text) {
    out_.push(TokenTree::ident(text, fresh()));
    return *this;
  }
  Writer& punct(char ch) {
    out_.push(TokenTree::punct(ch, Spacing::Alone, fresh()));
    return *this;
  }
  Writer& joint(char ch) {
    out_.push(TokenTree::punct(ch, Spacing::Joint, fresh()));
    return *this;
  }
  Writer& literal(std::string_view text) {
    out_.push(TokenTree::literal(text, fresh()));
    return *this;
  }
  Writer& number(size_t value) { return literal(std::to_string(value)); }
  Writer& group(Delimiter delimiter, Writer&& inner) {
    const Span open = fresh();
    const Span close = fresh();
    out_.push(TokenTree::group(make_group(delimiter, std::move(inner.out_),
                                          open, open, close, 0, nullptr)));
    return *this;
  }

  TokenStream take() { return std::move(out_); }

 private:
  Span fresh() { return Span{(*next_span_)++}; }

  uint32_t* next_span_;
  TokenStream out_;
};

// Statement `index` of a generated body. The first binds the accumulator;
// the others cycle through four shapes: flat, a call with an argument
// group, an `if` with a nested block, an array.
inline void write_statement(Writer& body, size_t index) {
  const std::string name = "x" + std::to_string(index);
  if (index == 0) {
    // let mut acc: u64 = 0;
    body.ident("let").ident("mut").ident("acc").punct(':').ident("u64")
        .punct('=').number(0).punct(';');
    return;
  }
  switch (index % 4) {
    case 0: {
      // let xN = N + acc;
      body.ident("let").ident(name).punct('=').number(index).punct('+')
          .ident("acc").punct(';');
      break;
    }
    case 1: {
      // acc = helper(acc, N).await;
      Writer args = body.nested();
      args.ident("acc").punct(',').number(index);
      body.ident("acc").punct('=').ident("helper")
          .group(Delimiter::Parenthesis, std::move(args)).punct('.')
          .ident("await").punct(';');
      break;
    }
    case 2: {
      // if acc > N { acc -= 1; }
      Writer block = body.nested();
      block.ident("acc").joint('-').punct('=').number(1).punct(';');
      body.ident("if").ident("acc").punct('>').number(index)
          .group(Delimiter::Brace, std::move(block));
      break;
    }
    default: {
      // let xN = [acc, N, 2];
      Writer elements = body.nested();
      elements.ident("acc").punct(',').number(index).punct(',').number(2);
      body.ident("let").ident(name).punct('=')
          .group(Delimiter::Bracket, std::move(elements)).punct(';');
      break;
    }
  }
}

// `async fn NAME() { ... }` with `statements` statements.
inline TokenStream make_function(std::string_view name, size_t statements) {
  uint32_t next_span = 1;
  Writer item(&next_span);
  Writer body = item.nested();
  for (size_t i = 0; i < statements; ++i) write_statement(body, i);
  item.ident("async").ident("fn").ident(name)
      .group(Delimiter::Parenthesis, item.nested())
      .group(Delimiter::Brace, std::move(body));
  return item.take();
}

// `async fn NAME(value:) { ... }`: a parameter without its type, which an
// entry attribute answers with the item as it came and an error.
inline TokenStream make_function_missing_type(std::string_view name,
                                              size_t statements) {
  uint32_t next_span = 1;
  Writer item(&next_span);
  Writer parameters = item.nested();
  parameters.ident("value").punct(':');
  Writer body = item.nested();
  for (size_t i = 0; i < statements; ++i) write_statement(body, i);
  item.ident("async").ident("fn").ident(name)
      .group(Delimiter::Parenthesis, std::move(parameters))
      .group(Delimiter::Brace, std::move(body));
  return item.take();
}

// One sub-pattern of a generated pattern, cycling through bindings with
// markers, a tuple-struct pattern and a struct pattern.
inline void write_sub_pattern(Writer& out, size_t index) {
  const std::string name = "v" + std::to_string(index);
  switch (index % 3) {
    case 0:
      out.ident("ref").ident("mut").ident(name);
      break;
    case 1: {
      // Some(mut vN)
      Writer inner = out.nested();
      inner.ident("mut").ident(name);
      out.ident("Some").group(Delimiter::Parenthesis, std::move(inner));
      break;
    }
    default: {
      // Point { x: ref vN, y: _ }
      Writer fields = out.nested();
      fields.ident("x").punct(':').ident("ref").ident(name).punct(',')
          .ident("y").punct(':').ident("_");
      out.ident("Point").group(Delimiter::Brace, std::move(fields));
      break;
    }
  }
}

// A tuple pattern of `parts` sub-patterns; one part is a lone binding.
inline TokenStream make_pattern(size_t parts) {
  uint32_t next_span = 1;
  Writer pattern(&next_span);
  if (parts == 1) {
    write_sub_pattern(pattern, 0);
    return pattern.take();
  }
  Writer elements = pattern.nested();
  for (size_t i = 0; i < parts; ++i) {
    if (i != 0) elements.punct(',');
    write_sub_pattern(elements, i);
  }
  pattern.group(Delimiter::Parenthesis, std::move(elements));
  return pattern.take();
}

// The input `select!` hands its output-enum helper: one group holding one
// `_` per branch.
inline TokenStream make_branch_list(size_t branches) {
  uint32_t next_span = 1;
  Writer input(&next_span);
  Writer list = input.nested();
  for (size_t i = 0; i < branches; ++i) list.ident("_");
  input.group(Delimiter::Parenthesis, std::move(list));
  return input.take();
}

// Every token tree of the stream, groups and their contents included.
inline size_t count_trees(const TokenStream& stream) {
  size_t count = 0;
  std::vector<const TokenStream*> pending{&stream};
  while (!pending.empty()) {
    const TokenStream* level = pending.back();
    pending.pop_back();
    count += level->size();
    for (const TokenTree& tree : *level) {
      if (tree.is_group()) pending.push_back(&tree.group().stream());
    }
  }
  return count;
}

// How a host sends a stream. `Flat` spells out every group and gives none a
// handle: the fully lexed form of unit tests and the command-line tool, in
// which every token is read and written back. `Lazy` gives every group a
// handle and sends the groups nested inside top-level groups (the trees of
// a function body) as handles only, their contents fetched through the
// host callback when the core asks: the form of a bridge that copies only
// what the core reads.
enum class HostForm { Flat, Lazy };

// The records a host writes for a stream, in the layout of macros/abi.h.
class HostBuffer {
 public:
  explicit HostBuffer(const TokenStream& stream, HostForm form = HostForm::Flat)
      : form_(form) {
    write(stream, 0, records_, text_);
  }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;

  QuarnStreamView view() const {
    return QuarnStreamView{records_.data(), records_.size(), text_.data(),
                           text_.size()};
  }
  QuarnHost host() {
    return QuarnHost{this, lazy_groups_.empty() ? nullptr : &fetch, nullptr};
  }
  size_t record_count() const { return records_.size(); }

 private:
  struct LazyGroup {
    std::vector<QuarnToken> records;
    std::string text;
  };

  static int fetch(void* context, uint32_t handle, QuarnStreamView* out) {
    auto* self = static_cast<HostBuffer*>(context);
    if (handle == 0 || handle > self->lazy_groups_.size()) return 1;
    const LazyGroup& group = *self->lazy_groups_[handle - 1];
    *out = QuarnStreamView{group.records.data(), group.records.size(),
                           group.text.data(), group.text.size()};
    return 0;
  }

  static uint32_t add_text(std::string& text, std::string_view piece) {
    const auto offset = static_cast<uint32_t>(text.size());
    text.append(piece);
    return offset;
  }

  void write(const TokenStream& stream, int depth,
             std::vector<QuarnToken>& records, std::string& text) {
    for (const TokenTree& tree : stream) {
      QuarnToken record{};
      record.span = tree.span().id;
      switch (tree.kind()) {
        case TokenKind::Ident:
          record.kind = QUARN_TOKEN_IDENT;
          record.flags = tree.is_raw() ? QUARN_FLAG_RAW : 0;
          record.a = add_text(text, std_view(tree.text()));
          record.b = static_cast<uint32_t>(tree.text().size());
          records.push_back(record);
          break;
        case TokenKind::Literal:
          record.kind = QUARN_TOKEN_LITERAL;
          record.a = add_text(text, std_view(tree.text()));
          record.b = static_cast<uint32_t>(tree.text().size());
          records.push_back(record);
          break;
        case TokenKind::Punct:
          record.kind = QUARN_TOKEN_PUNCT;
          record.flags = tree.is_joint() ? QUARN_FLAG_JOINT : 0;
          record.a = static_cast<unsigned char>(tree.punct_char());
          records.push_back(record);
          break;
        case TokenKind::Group: {
          const Group& group = tree.group();
          record.kind = QUARN_TOKEN_GROUP;
          record.delimiter = static_cast<uint8_t>(group.delimiter());
          record.b = group.span_open().id;
          record.c = group.span_close().id;
          if (form_ == HostForm::Lazy) record.handle = ++next_handle_;
          if (form_ == HostForm::Lazy && depth >= 1) {
            record.flags = QUARN_FLAG_LAZY;
            auto lazy = std::make_unique<LazyGroup>();
            write(group.stream(), depth + 1, lazy->records, lazy->text);
            if (lazy_groups_.size() < record.handle) {
              lazy_groups_.resize(record.handle);
            }
            lazy_groups_[record.handle - 1] = std::move(lazy);
            records.push_back(record);
            break;
          }
          const size_t at = records.size();
          records.push_back(record);
          write(group.stream(), depth + 1, records, text);
          records[at].a = static_cast<uint32_t>(records.size() - at - 1);
          break;
        }
      }
    }
  }

  HostForm form_;
  uint32_t next_handle_ = 0;
  std::vector<QuarnToken> records_;
  std::string text_;
  std::vector<std::unique_ptr<LazyGroup>> lazy_groups_;
};

}  // namespace quarn::bench

#endif  // QUARN_BENCH_FIXTURES_H_
