// Records what the eight macros answer over real Rust sources, one line per
// call, so that two builds of the core can be compared call by call.
//
//   record_expansions [--shard K/N] [--accept-host-groups] FILE_OR_DIR...
//   record_expansions --compare OLD NEW [--ignore-brace-spans]
//                     [--accept-host-groups] [--show N]
//
// Each file is lexed with a source map, and every call goes through
// quarn_expand with its input laid out as the bridge lays it out (top-level
// trees as records, groups as lazy handles, shapes on request). The calls:
//
// - every function item (its attributes, visibility and qualifiers through
//   its body, or its `;`), under main, main_rt, test and test_rt with each
//   argument list of kArgumentLists (the first item of a file with those
//   of kCratePathLists too), as written and with `async` added when it is
//   missing; under main_fail and test_fail for one item in kFailEvery;
// - every pattern after `let` and in `match` arm heads under
//   select_priv_clean_pattern, as it is and wrapped in parentheses;
// - once per run (shard 0), select_priv_declare_output_enum over a table of
//   inputs.
//
// A line is: place, macro, variant, arguments, the host fetches the call
// made (full/shape), then the answer's records or the abandon message.
// Spans are written as byte ranges of the text they came from (`@12+3` in
// the file, `@a1:0+5` in argument list 1, `@cs` the call site), which do
// not depend on how the lexer numbers them. Handles are written as the
// bridge issued them, which depends only on the input.
//
// --compare reads two such recordings line by line and prints the number
// of calls, the number that differ and the first differences; exit status 1
// when any differ. --ignore-brace-spans accepts a host brace group whose
// delimiters moved to the group's own span (the body's async block), when
// that is the only change in the record.
//
// --accept-host-groups, given when recording the newer side and again to
// --compare, accepts that select_priv_clean_pattern passes back by handle
// a group of the pattern (the group of a slice, tuple, tuple struct,
// struct or parenthesised pattern in the input) that an older core spelled
// out: the recorder writes such a group spelled out from the input, as
// the older core wrote it (handle 0, the input's delimiter and spans, its
// contents the same way, recursively), and notes at the end of the line
// how many it wrote so. The comparison drops the note and counts the calls
// that had one. A group whose contents the core changed is spelled out by
// the core itself and compared as it is.
//
// A development tool: it reads files, which the macros never do.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/text_std.h"
#include "macros/abi.h"
#include "macros/abi_streams.h"
#include "syntax/cursor.h"
#include "syntax/lexer.h"
#include "syntax/pat.h"
// The differential script builds this recorder against older cores too,
// whose patterns were not yet a node array: there it reads patterns the
// old way and --accept-host-groups is not available (it is only needed on
// the newer side).
#if __has_include("syntax/tree.h")
#include "syntax/tree.h"
#define QUARN_RECORDER_HAS_SYNTAX_TREE 1
#else
#define QUARN_RECORDER_HAS_SYNTAX_TREE 0
#endif
#include "tests/boundary/fake_bridge.h"
#include "tools/source_walk.h"

namespace quarn {
namespace {

constexpr uint32_t kMain = 0;
constexpr uint32_t kTestRt = 3;
constexpr uint32_t kMainFail = 4;
constexpr uint32_t kTestFail = 5;
constexpr uint32_t kDeclareOutputEnum = 6;
constexpr uint32_t kCleanPattern = 7;

// Set by --accept-host-groups when recording (see the top of the file).
bool record_host_groups_spelled_out = false;

// Indexed as the macro table of the C interface.
const char* const kMacroNames[] = {"main",
                                   "main_rt",
                                   "test",
                                   "test_rt",
                                   "main_fail",
                                   "test_fail",
                                   "select_priv_declare_output_enum",
                                   "select_priv_clean_pattern"};

// Argument lists every entry attribute is tried with: none, the two
// flavors with their options, a crate path and a refused value.
const char* const kArgumentLists[] = {
    "",
    "flavor = \"multi_thread\", worker_threads = 2",
    "flavor = \"current_thread\", start_paused = true",
    "crate = \"::my_rt\"",
    "worker_threads = 0",
};
// Crate paths the path scanner must split or refuse, tried on the first
// function item of each file only.
const char* const kCratePathLists[] = {
    "crate = \"my_rt::inner\"",
    "crate = \"r#my_rt\"",
    "crate = \"::\"",
    "crate = \"my rt\"",
    "crate = \"\"",
    "crate = \"a::b::\"",
};
// main_fail and test_fail on one function item in this many.
constexpr size_t kFailEvery = 16;

// A byte string with spaces, backslashes and control bytes escaped, so a
// record stays one field.
std::string escape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == ' ') {
      out += "\\s";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Where span ids came from: the file's text, then each argument list lexed
// into the same map.
class SpanNames {
 public:
  explicit SpanNames(const SourceMap& map) : map_(map) {}

  // Span ids from `first` on belong to argument list `index`.
  void start_arguments(size_t index) {
    argument_starts_.push_back({map_.size(), index});
  }

  std::string name(uint32_t id) const {
    if (id == 0) return "cs";
    const SpanInfo* info = map_.find(Span{id});
    if (info == nullptr) return "#" + std::to_string(id);
    std::string prefix;
    for (auto it = argument_starts_.rbegin(); it != argument_starts_.rend();
         ++it) {
      if (id >= it->first) {
        prefix = "a" + std::to_string(it->second) + ":";
        break;
      }
    }
    return prefix + std::to_string(info->begin_offset) + "+" +
           std::to_string(info->end_offset - info->begin_offset);
  }

 private:
  const SourceMap& map_;
  std::vector<std::pair<size_t, size_t>> argument_starts_;
};

// Whether the C interface's host has outlines: older cores' has not.
template <typename Host, typename = void>
constexpr bool kAnswersOutlines = false;
template <typename Host>
constexpr bool kAnswersOutlines<
    Host, std::void_t<decltype(&Host::outline_group)>> = true;

// Forwards the core's requests to the fake bridge and counts them: full
// fetches, and the groups whose top level was read only, as a shape or an
// outline (a group asked for both counts once, so that a core that outlines
// a body and one that fetches its shape count alike).
struct CountingHost {
  QuarnHost inner;
  size_t fetches = 0;
  std::vector<uint32_t> top_level_reads;

  [[nodiscard]] size_t shape_fetches() const { return top_level_reads.size(); }

  void read_top_level(uint32_t handle) {
    if (std::find(top_level_reads.begin(), top_level_reads.end(), handle) ==
        top_level_reads.end()) {
      top_level_reads.push_back(handle);
    }
  }
  static int fetch(void* context, uint32_t handle, QuarnStreamView* out) {
    auto* self = static_cast<CountingHost*>(context);
    ++self->fetches;
    return self->inner.fetch_group(self->inner.context, handle, out);
  }
  static int fetch_shape(void* context, uint32_t handle,
                         QuarnStreamView* out) {
    auto* self = static_cast<CountingHost*>(context);
    self->read_top_level(handle);
    return self->inner.fetch_group_shape(self->inner.context, handle, out);
  }
  // The host as the core's C interface has it; with outlines where the
  // interface has them (the differential script builds this recorder
  // against older cores too).
  template <typename Host = QuarnHost>
  Host host() {
    Host host{};
    host.context = this;
    host.fetch_group = &fetch;
    host.fetch_group_shape = &fetch_shape;
    if constexpr (kAnswersOutlines<Host>) {
      host.outline_group = [](void* context, uint32_t handle, uint32_t mark,
                              auto* out) -> int {
        auto* self = static_cast<CountingHost*>(context);
        self->read_top_level(handle);
        const Host& bridge = self->inner;
        return bridge.outline_group(bridge.context, handle, mark, out);
      };
    }
    return host;
  }
};

const char kDelimiterChars[] = {'(', '{', '[', '_'};

// A group as records name it: delimiter and the three spans.
struct GroupKey {
  uint32_t delimiter, span, open, close;
  friend bool operator==(const GroupKey& a, const GroupKey& b) {
    return a.delimiter == b.delimiter && a.span == b.span && a.open == b.open &&
           a.close == b.close;
  }
};

GroupKey key_of(const QuarnToken& record) {
  return {record.delimiter, record.span, record.b, record.c};
}

// Whether the pattern at `cursor` parses, taking it.
bool read_pattern(Cursor& cursor) {
#if QUARN_RECORDER_HAS_SYNTAX_TREE
  SyntaxTree tree;
  return parse_pattern(cursor, tree).has_value();
#else
  return parse_pattern(cursor).has_value();
#endif
}

// The groups of the pattern nodes of `input` that own one, when it is one
// single pattern: those an older core spelled out.
std::vector<GroupKey> pattern_groups(const TokenStream& input) {
  std::vector<GroupKey> keys;
#if !QUARN_RECORDER_HAS_SYNTAX_TREE
  (void)input;
  std::cerr << "record_expansions: --accept-host-groups needs the newer core\n";
  std::exit(2);
#else
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  SyntaxTree tree;
  Result<NodeId> root = parse_pattern_no_alternatives(cursor, tree);
  if (!root || !cursor.eof()) return keys;
  for (uint32_t i = root->index; i < root->index + tree[*root].size; ++i) {
    const TokenTree* group = nullptr;
    NodeId id{i};
    if (auto slice = as<SlicePat>(tree, id)) group = &slice.group();
    if (auto tuple = as<TuplePat>(tree, id)) group = &tuple.group();
    if (auto paren = as<ParenPat>(tree, id)) group = &paren.group();
    if (auto ts = as<TupleStructPat>(tree, id)) group = &ts.group();
    if (auto st = as<StructPat>(tree, id)) group = &st.group();
    if (group == nullptr) continue;
    const Group& g = group->group();
    keys.push_back({static_cast<uint32_t>(g.delimiter()), g.span().id,
                    g.span_open().id, g.span_close().id});
  }
  return keys;
#endif
}

// The answer's records with every host group listed in `spell` written
// out from the host's contents as a core that rebuilt it would: handle 0,
// identifiers with their text, literals by their handle, groups not
// listed by handle. Counts the groups so written in `spelled`.
class HostGroupSpeller {
 public:
  HostGroupSpeller(const QuarnHost& host, std::vector<GroupKey> spell)
      : host_(host), spell_(std::move(spell)) {}

  void answer(const QuarnStreamView& view) {
    copy(view.tokens, view.count, std::string_view(view.text, view.text_len));
  }

  std::vector<QuarnToken> records;
  std::string text;
  size_t spelled = 0;

 private:
  bool listed(const QuarnToken& record) const {
    return std::find(spell_.begin(), spell_.end(), key_of(record)) !=
           spell_.end();
  }

  // Copies `count` records (with what nests in them); the tool reads real
  // sources, whose nesting its stack takes.
  void copy(const QuarnToken* tokens, size_t count, std::string_view from,
            bool as_answer = true) {
    for (size_t i = 0; i < count; ++i) {
      QuarnToken record = tokens[i];
      if (record.kind == QUARN_TOKEN_GROUP) {
        bool by_handle = record.handle != 0 && record.a == 0;
        if (by_handle && listed(record)) {
          spell_out(record);
          continue;
        }
        if (!as_answer) record.flags = 0;  // a host group sent back whole
        size_t header = records.size();
        records.push_back(record);
        if (!by_handle) {
          copy(tokens + i + 1, record.a, from, as_answer);
          records[header].a = static_cast<uint32_t>(records.size() - header - 1);
          i += record.a;
        }
        continue;
      }
      if (record.kind == QUARN_TOKEN_LITERAL && !as_answer) {
        // A core passes a host literal back by its handle, without text.
        record.a = 0;
        record.b = 0;
        records.push_back(record);
        continue;
      }
      if ((record.kind == QUARN_TOKEN_IDENT ||
           record.kind == QUARN_TOKEN_LITERAL) &&
          static_cast<size_t>(record.a) + record.b <= from.size()) {
        std::string_view word = from.substr(record.a, record.b);
        record.a = static_cast<uint32_t>(text.size());
        text.append(word);
      }
      records.push_back(record);
    }
  }

  void spell_out(QuarnToken record) {
    QuarnStreamView contents{};
    if (host_.fetch_group(host_.context, record.handle, &contents) != 0) {
      records.push_back(record);
      return;
    }
    ++spelled;
    record.handle = 0;
    record.flags = 0;
    size_t header = records.size();
    records.push_back(record);
    copy(contents.tokens, contents.count,
         std::string_view(contents.text, contents.text_len), false);
    records[header].a = static_cast<uint32_t>(records.size() - header - 1);
  }

  QuarnHost host_;
  std::vector<GroupKey> spell_;
};

void write_record(const QuarnToken& t, std::string_view text,
                  const SpanNames& spans, std::string& out) {
  std::string flags;
  if (t.flags & QUARN_FLAG_JOINT) flags += 'j';
  if (t.flags & QUARN_FLAG_RAW) flags += 'r';
  if (t.flags & QUARN_FLAG_LAZY) flags += 'l';
  if (t.flags & QUARN_FLAG_OPAQUE) flags += 'o';
  if (t.flags & ~0xfu) flags += "?" + std::to_string(t.flags);
  out += ' ';
  switch (t.kind) {
    case QUARN_TOKEN_GROUP:
      // The delimiters' spans come last, where --ignore-brace-spans cuts.
      out += 'G';
      out += t.delimiter < 4 ? kDelimiterChars[t.delimiter] : '?';
      out += flags + "#" + std::to_string(t.handle) + "/" +
             std::to_string(t.a) + "@" + spans.name(t.span) + "<" +
             spans.name(t.b) + ">" + spans.name(t.c);
      return;
    case QUARN_TOKEN_PUNCT:
      out += 'P';
      out += escape(std::string(1, static_cast<char>(t.a)));
      out += flags + "@" + spans.name(t.span);
      return;
    case QUARN_TOKEN_IDENT:
    case QUARN_TOKEN_LITERAL: {
      out += t.kind == QUARN_TOKEN_IDENT ? 'I' : 'L';
      std::string_view word;
      if (static_cast<size_t>(t.a) + t.b <= text.size()) {
        word = text.substr(t.a, t.b);
      }
      out += flags + "#" + std::to_string(t.handle) + "'" + escape(word) +
             "@" + spans.name(t.span);
      return;
    }
    default:
      out += "?kind" + std::to_string(t.kind);
  }
}

class Recorder : public source_walk::SourceWalker {
 public:
  Recorder(std::string file, SourceMap& map)
      : SourceWalker(std::move(file), map), map_(map), spans_(map) {
    for (size_t i = 0; i < std::size(kArgumentLists); ++i) {
      arguments_.push_back(lex_arguments(kArgumentLists[i], i));
    }
    for (size_t i = 0; i < std::size(kCratePathLists); ++i) {
      crate_arguments_.push_back(
          lex_arguments(kCratePathLists[i], std::size(kArgumentLists) + i));
    }
  }

  // select_priv_declare_output_enum over counts of branches and malformed
  // inputs, lexed as their own text.
  void record_output_enums() {
    std::vector<std::string> inputs;
    for (size_t count = 0; count <= 65; ++count) {
      std::string text = "(";
      for (size_t i = 0; i < count; ++i) text += i == 0 ? "_" : " _";
      inputs.push_back(text + ")");
    }
    for (const char* text :
         {"", "_", "x (a)", ", (a)", "[_ _]", "{_ _ _}", "(a b) x",
          "((_ _) _)", "(\"s\" 'c' 1 a::b)", "(_, _, _)", "()()"}) {
      inputs.emplace_back(text);
    }
    for (const std::string& text : inputs) {
      auto lexed = lex(text, &map_);
      if (!lexed) continue;
      std::string place = "<enum>:\"" + escape(text) + "\"";
      call(place, kDeclareOutputEnum, "input", "", *lexed, TokenStream());
    }
  }

 private:
  TokenStream lex_arguments(const char* text, size_t index) {
    spans_.start_arguments(index);
    auto lexed = lex(text, &map_);
    if (!lexed) {
      std::cerr << "record_expansions: argument list does not lex: " << text
                << "\n";
      std::exit(2);
    }
    return std::move(*lexed);
  }

  void call(const std::string& where, uint32_t macro, const char* variant,
            const char* arguments_text, const TokenStream& args,
            const TokenStream& item) {
    testing::FakeBridge bridge;
    abi::FlatStream args_records = bridge.send(args);
    abi::FlatStream item_records = bridge.send(item);
    CountingHost counting{bridge.host(), 0, {}};
    QuarnHost host = counting.host();
    QuarnStreamView args_view = args_records.view();
    QuarnStreamView item_view = item_records.view();
    QuarnOutput* output = quarn_expand(macro, &args_view, &item_view, &host);
    std::string line = where + "\t" + kMacroNames[macro] + "\t" + variant +
                       "\t(" + escape(arguments_text) + ")\tfetch=" +
                       std::to_string(counting.fetches) + "/" +
                       std::to_string(counting.shape_fetches()) + "\t";
    size_t length = 0;
    if (const char* message = quarn_output_abandon_message(output, &length)) {
      line += "abandon " + escape(std::string_view(message, length));
    } else {
      QuarnStreamView view = quarn_output_tokens(output);
      std::string_view text(view.text, view.text_len);
      size_t spelled = 0;
      if (record_host_groups_spelled_out && macro == kCleanPattern) {
        HostGroupSpeller speller(bridge.host(), pattern_groups(args));
        speller.answer(view);
        spelled = speller.spelled;
        if (spelled != 0) {
          std::string spelled_text = std::move(speller.text);
          line += "tokens " + std::to_string(speller.records.size());
          for (const QuarnToken& record : speller.records) {
            write_record(record, spelled_text, spans_, line);
          }
          line += "\thost-groups=" + std::to_string(spelled);
        }
      }
      if (spelled == 0) {
        line += "tokens " + std::to_string(view.count);
        for (size_t i = 0; i < view.count; ++i) {
          write_record(view.tokens[i], text, spans_, line);
        }
      }
    }
    quarn_output_free(output);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }

  // Runs the entry attributes on the item through its body.
  void on_function(const source_walk::FunctionItem& function) override {
    const std::vector<Cursor>& at = function.level;
    size_t fn_index = function.fn_index;
    size_t start = function.start;
    // The item ends after the first brace group or `;` past the name.
    size_t end = fn_index + 2;
    while (end < at.size() && !at[end].peek()->is_group(Delimiter::Brace) &&
           !at[end].peek()->is_punct(';')) {
      ++end;
    }
    if (end == at.size()) return;
    Cursor after = at[end];
    after.advance_tree();
    TokenStream item = after.tokens_since(at[start]);

    std::string where = place(at[start].span());
    size_t ordinal = functions_++;
    std::vector<std::pair<const char*, TokenStream>> variants{
        {"as-written", item}};
    if (!function.is_async) {
      TokenStream with_async;
      size_t index = start;
      for (const TokenTree& tree : item) {
        if (index++ == function.async_at) {
          with_async.push(TokenTree::ident("async", at[fn_index].span()));
        }
        with_async.push(tree);
      }
      variants.push_back({"async-added", std::move(with_async)});
    }
    for (const auto& [variant, input] : variants) {
      for (uint32_t macro = kMain; macro <= kTestRt; ++macro) {
        for (size_t a = 0; a < arguments_.size(); ++a) {
          call(where, macro, variant, kArgumentLists[a], arguments_[a], input);
        }
        if (ordinal == 0) {
          for (size_t a = 0; a < crate_arguments_.size(); ++a) {
            call(where, macro, variant, kCratePathLists[a],
                 crate_arguments_[a], input);
          }
        }
      }
      if (ordinal % kFailEvery == 0) {
        for (uint32_t macro : {kMainFail, kTestFail}) {
          for (size_t a = 0; a < 2; ++a) {
            call(where, macro, variant, kArgumentLists[a], arguments_[a],
                 input);
          }
        }
      }
    }
  }

  void record_pattern(const Cursor& begin, const TokenStream& pattern) {
    std::string where = place(begin.span());
    call(where, kCleanPattern, "as-written", "", pattern, TokenStream());
    TokenStream wrapped;
    Span span = pattern.empty() ? Span::call_site() : pattern.front().span();
    wrapped.push(TokenTree::group(Delimiter::Parenthesis, pattern, span));
    call(where, kCleanPattern, "parenthesized", "", wrapped, TokenStream());
  }

  // The pattern of a `let`: as far as it parses, else up to the `=`, `:`,
  // `;` or `else` that ends it.
  void on_let_pattern(Cursor cursor) override {
    Cursor begin = cursor;
    if (read_pattern(cursor)) {
      record_pattern(begin, cursor.tokens_since(begin));
      return;
    }
    cursor = begin;
    while (!cursor.eof()) {
      if (cursor.peek_op("::") || cursor.peek_op("..=") ||
          cursor.peek_op("==") || cursor.peek_op("=>")) {
        cursor.advance();
        cursor.advance();
        continue;
      }
      if (cursor.peek_punct('=') || cursor.peek_punct(':') ||
          cursor.peek_punct(';') || cursor.peek_keyword("else")) {
        break;
      }
      cursor.advance_tree();
    }
    record_pattern(begin, cursor.tokens_since(begin));
  }

  bool on_arm_pattern(Cursor& cursor) override {
    Cursor begin = cursor;
    if (!read_pattern(cursor)) return false;
    record_pattern(begin, cursor.tokens_since(begin));
    return true;
  }

  // The walk's map, which the argument lists are lexed into as well.
  SourceMap& map_;
  SpanNames spans_;
  std::vector<TokenStream> arguments_;
  std::vector<TokenStream> crate_arguments_;
  size_t functions_ = 0;
};

void record_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  // The file's trees, those of every call made from it and the errors of
  // its lexing, go at its end: each is written out before.
  TokenArenaScope arena;
  SourceMap map;
  auto tokens = lex(source, &map);
  if (!tokens) {
    std::printf("%s\tnot-lexed\t%s\n", path.string().c_str(),
                escape(std_view(tokens.error().message(0).text)).c_str());
    return;
  }
  TokenBuffer buffer(*tokens);
  Recorder(path.string(), map).walk(buffer.begin());
}

// --- comparison ---

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at <= line.size()) {
    size_t next = line.find(' ', at);
    if (next == std::string_view::npos) next = line.size();
    out.push_back(line.substr(at, next - at));
    at = next + 1;
  }
  return out;
}

// A host brace group (`G{...#H` with H nonzero) in both, the same up to its
// delimiters' spans, which in `now` are the group's own span.
bool brace_spans_moved(std::string_view before, std::string_view now) {
  if (before.substr(0, 2) != "G{" || now.substr(0, 2) != "G{") return false;
  size_t cut_before = before.find('<');
  size_t cut_now = now.find('<');
  if (cut_before == std::string_view::npos ||
      cut_now == std::string_view::npos ||
      before.substr(0, cut_before) != now.substr(0, cut_now)) {
    return false;
  }
  size_t hash = now.find('#');
  if (hash == std::string_view::npos || now.substr(hash, 3) == "#0/") {
    return false;
  }
  std::string_view head = now.substr(0, cut_now);
  std::string_view own = head.substr(head.find('@') + 1);
  std::string_view delimiters = now.substr(cut_now + 1);
  std::string expected = std::string(own) + ">" + std::string(own);
  return delimiters == expected;
}

bool lines_agree(std::string_view before, std::string_view now,
                 bool ignore_brace_spans) {
  if (before == now) return true;
  if (!ignore_brace_spans) return false;
  std::vector<std::string_view> a = fields(before);
  std::vector<std::string_view> b = fields(now);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && !brace_spans_moved(a[i], b[i])) return false;
  }
  return true;
}

// The first field where two lines part, with a little context.
std::string where_they_part(std::string_view before, std::string_view now) {
  std::vector<std::string_view> a = fields(before);
  std::vector<std::string_view> b = fields(now);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  auto show = [&](const std::vector<std::string_view>& f) {
    std::string out;
    size_t from = i >= 2 ? i - 2 : 0;
    for (size_t k = from; k < f.size() && k < i + 4; ++k) {
      out += " ";
      out += f[k];
    }
    return out;
  };
  return "  at field " + std::to_string(i) + "\n    old:" + show(a) +
         "\n    new:" + show(b) + "\n";
}

int compare(const char* old_path, const char* new_path,
            bool ignore_brace_spans, bool strip_host_group_notes,
            size_t show) {
  std::ifstream old_file(old_path);
  std::ifstream new_file(new_path);
  if (!old_file || !new_file) {
    std::cerr << "record_expansions: cannot read the recordings\n";
    return 2;
  }
  size_t calls = 0;
  size_t differing = 0;
  size_t allowed = 0;
  size_t host_group_calls = 0;
  size_t host_groups = 0;
  std::string a;
  std::string b;
  while (true) {
    bool more_a = static_cast<bool>(std::getline(old_file, a));
    bool more_b = static_cast<bool>(std::getline(new_file, b));
    if (!more_a && !more_b) break;
    if (more_a != more_b) {
      // The recordings no longer line up call for call.
      std::printf("the recordings have different lengths after %zu calls\n",
                  calls);
      ++differing;
      break;
    }
    ++calls;
    if (strip_host_group_notes) {
      size_t note = b.rfind("\thost-groups=");
      if (note != std::string::npos) {
        ++host_group_calls;
        host_groups += std::strtoul(b.c_str() + note + 13, nullptr, 10);
        b.erase(note);
      }
    }
    if (a == b) continue;
    if (lines_agree(a, b, ignore_brace_spans)) {
      ++allowed;
      continue;
    }
    if (differing++ < show) {
      std::string_view head_a(a);
      head_a = head_a.substr(0, head_a.find("\ttokens"));
      head_a = head_a.substr(0, head_a.find("\tabandon"));
      std::printf("differs: %.*s\n%s", static_cast<int>(head_a.size()),
                  head_a.data(), where_they_part(a, b).c_str());
    }
  }
  std::printf("calls %zu, differ %zu, allowed differences %zu\n", calls,
              differing, allowed);
  if (strip_host_group_notes) {
    std::printf(
        "host groups accepted: %zu groups in %zu calls (counted as agreeing "
        "when the rest matched)\n",
        host_groups, host_group_calls);
  }
  return differing == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quarn

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--compare") {
    bool ignore_brace_spans = false;
    bool accept = false;
    size_t show = 5;
    std::vector<std::string> paths;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--ignore-brace-spans") {
        ignore_brace_spans = true;
      } else if (args[i] == "--accept-host-groups") {
        accept = true;
      } else if (args[i] == "--show" && i + 1 < args.size()) {
        show = std::strtoul(args[++i].c_str(), nullptr, 10);
      } else {
        paths.push_back(args[i]);
      }
    }
    if (paths.size() != 2) {
      std::cerr << "usage: record_expansions --compare OLD NEW "
                   "[--ignore-brace-spans] [--accept-host-groups] [--show N]\n";
      return 2;
    }
    return quarn::compare(paths[0].c_str(), paths[1].c_str(),
                          ignore_brace_spans, accept, show);
  }
  size_t shard = 0;
  size_t shards = 1;
  std::vector<fs::path> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--accept-host-groups") {
      quarn::record_host_groups_spelled_out = true;
      continue;
    }
    if (args[i] == "--shard" && i + 1 < args.size()) {
      const std::string& value = args[++i];
      size_t slash = value.find('/');
      shard = std::strtoul(value.c_str(), nullptr, 10);
      shards = slash == std::string::npos
                   ? 0
                   : std::strtoul(value.c_str() + slash + 1, nullptr, 10);
      if (shards == 0 || shard >= shards) {
        std::cerr << "record_expansions: --shard K/N with K < N\n";
        return 2;
      }
      continue;
    }
    if (fs::is_directory(args[i])) {
      std::vector<fs::path> found;
      for (const auto& entry : fs::recursive_directory_iterator(args[i])) {
        if (entry.is_regular_file() && entry.path().extension() == ".rs") {
          found.push_back(entry.path());
        }
      }
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty() && args.empty()) {
    std::cerr << "usage: record_expansions [--shard K/N] [--accept-host-groups] FILE_OR_DIR...\n"
                 "       record_expansions --compare OLD NEW "
                 "[--ignore-brace-spans] [--accept-host-groups] [--show N]\n";
    return 2;
  }
  if (shard == 0) {
    quarn::SourceMap map;
    quarn::Recorder("<enum>", map).record_output_enums();
  }
  for (size_t i = shard; i < files.size(); i += shards) {
    quarn::record_file(files[i]);
  }
  return 0;
}
