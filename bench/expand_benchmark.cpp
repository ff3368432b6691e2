// Per-invocation cost of the macros, each beside the floor of copying the
// same input through the token buffer of the C interface.
//
//   Core/...    quarn::expand on a token stream: the core alone.
//   Call/...    quarn_expand on the records a host sends: reading the
//               records, expanding and writing the answer, as one call of
//               the compiler costs.
//   Floor/...   reading the same records into a stream and writing it back,
//               with no macro in between: what any macro behind this
//               interface pays at least.
//   .../lazy    the same with nested groups sent as handles (HostForm::Lazy).
//   .../test_error  a function whose parameter has no type: the error path,
//               the item handed back with a compile error.
//
// The argument is the function's statement count (entry attributes), the
// pattern's part count (clean_pattern) or the branch count (output enum).
// `per_token` is the time per input token tree, groups and their contents
// included. `instructions` is the count per call of user-space instructions
// (Linux perf events, where the kernel allows them): unlike time, it stays
// put when the machine is busy.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "fixtures.h"
#include "macros/abi.h"
#include "macros/abi_streams.h"
#include "macros/macros.h"

namespace quarn::bench {
namespace {

enum class Input {
  Function,
  MainFunction,
  FunctionMissingType,
  Pattern,
  BranchList
};

// Counts the user-space instructions this thread retires between start()
// and stop(); inert where perf events are not permitted.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof(attr);
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
  }
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;

  void start() {
    if (fd_ < 0) return;
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  void stop(benchmark::State& state) {
    if (fd_ < 0) return;
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    uint64_t count = 0;
    if (read(fd_, &count, sizeof(count)) != sizeof(count) ||
        state.iterations() == 0) {
      return;
    }
    state.counters["instructions"] = static_cast<double>(count) /
                                     static_cast<double>(state.iterations());
  }

 private:
  int fd_ = -1;
};

TokenStream make_input(Input input, size_t size) {
  switch (input) {
    case Input::Function:
      return make_function("case", size);
    case Input::MainFunction:
      return make_function("main", size);
    case Input::FunctionMissingType:
      return make_function_missing_type("case", size);
    case Input::Pattern:
      return make_pattern(size);
    case Input::BranchList:
      return make_branch_list(size);
  }
  return {};
}

bool is_attribute(MacroId id) {
  return kMacroTable[static_cast<uint32_t>(id)].kind == MacroKind::Attribute;
}

void set_counters(benchmark::State& state, size_t trees) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trees));
  state.SetComplexityN(static_cast<int64_t>(trees));
  state.counters["tokens"] = static_cast<double>(trees);
  state.counters["per_token"] = benchmark::Counter(
      static_cast<double>(trees),
      benchmark::Counter::kIsIterationInvariantRate |
          benchmark::Counter::kInvert);
}

// A benchmark whose input does not expand as intended measures nothing:
// it is reported as an error instead of a figure.
void fail(benchmark::State& state, const std::string& what) {
  state.SkipWithError(what.c_str());
}

// Whether an entry attribute answers `tokens` with a compile error.
bool answers_error(MacroId id, const TokenStream& tokens) {
  for (const TokenTree& tree : tokens) {
    if (is_attribute(id) && tree.is_keyword("compile_error")) return true;
  }
  return false;
}

void core(benchmark::State& state, MacroId id, Input input,
          bool error_path) {
  const TokenStream stream = make_input(input, static_cast<size_t>(state.range(0)));
  {
    Expansion check = is_attribute(id) ? expand(id, {}, stream)
                                       : expand(id, stream, {});
    if (check.abandoned) {
      return fail(state,
                  "abandoned: " + std::string(std_view(check.abandon_message)));
    }
    // An entry attribute that answers its well-formed input with an error,
    // or its malformed input without one, is not doing the work being
    // measured.
    if (answers_error(id, check.tokens) != error_path) {
      return fail(state,
                  std::string(kMacroTable[static_cast<uint32_t>(id)].name) +
                      (error_path ? " answered without a compile error"
                                  : " answered with a compile error"));
    }
  }
  InstructionCounter instructions;
  instructions.start();
  for (auto _ : state) {
    // Each call owns its input and its arena, as a call from the host does;
    // copying a stream copies its top level only, groups are shared.
    TokenArenaScope arena;
    Expansion expansion = is_attribute(id) ? expand(id, {}, stream)
                                           : expand(id, stream, {});
    benchmark::DoNotOptimize(expansion.tokens.size());
  }
  instructions.stop(state);
  set_counters(state, count_trees(stream));
}

void call(benchmark::State& state, MacroId id, Input input, HostForm form) {
  const TokenStream stream = make_input(input, static_cast<size_t>(state.range(0)));
  HostBuffer buffer(stream, form);
  const QuarnStreamView view = buffer.view();
  const QuarnStreamView empty{nullptr, 0, nullptr, 0};
  const QuarnHost host = buffer.host();
  const QuarnStreamView* args = is_attribute(id) ? &empty : &view;
  const QuarnStreamView* item = is_attribute(id) ? &view : &empty;
  const auto index = static_cast<uint32_t>(id);
  {
    QuarnOutput* output = quarn_expand(index, args, item, &host);
    size_t length = 0;
    const char* message = quarn_output_abandon_message(output, &length);
    const bool abandoned = message != nullptr;
    if (abandoned) fail(state, "abandoned: " + std::string(message, length));
    quarn_output_free(output);
    if (abandoned) return;
  }
  size_t records_out = 0;
  InstructionCounter instructions;
  instructions.start();
  for (auto _ : state) {
    QuarnOutput* output = quarn_expand(index, args, item, &host);
    records_out = quarn_output_tokens(output).count;
    benchmark::DoNotOptimize(records_out);
    quarn_output_free(output);
  }
  instructions.stop(state);
  set_counters(state, count_trees(stream));
  state.counters["records_in"] = static_cast<double>(buffer.record_count());
  state.counters["records_out"] = static_cast<double>(records_out);
}

void floor_copy(benchmark::State& state, Input input, HostForm form) {
  const TokenStream stream = make_input(input, static_cast<size_t>(state.range(0)));
  HostBuffer buffer(stream, form);
  const QuarnStreamView view = buffer.view();
  const QuarnHost host = buffer.host();
  abi::HostGroupSource source(&host);
  const GroupSource* lazy = source.can_fetch() ? &source : nullptr;
  Text failure;
  InstructionCounter instructions;
  instructions.start();
  for (auto _ : state) {
    // What quarn_expand pays per call too: an arena for the call's trees.
    TokenArenaScope arena;
    TokenStream copy;
    abi::FlatStream out;
    if (!abi::read_stream(view, lazy, copy, failure) ||
        !abi::write_stream(copy, out, failure)) {
      return fail(state, std::string(std_view(failure)));
    }
    benchmark::DoNotOptimize(out.tokens.data());
  }
  instructions.stop(state);
  set_counters(state, count_trees(stream));
  state.counters["records_in"] = static_cast<double>(buffer.record_count());
}

constexpr int64_t kStatementCounts[] = {1, 10, 100, 1000, 10000};
constexpr int64_t kErrorStatementCounts[] = {1, 100};
constexpr int64_t kPatternParts[] = {1, 16, 256};
constexpr int64_t kBranchCounts[] = {64};

struct Case {
  const char* name;
  // The floor copies the input kind this names; null: a floor listed
  // under another case serves.
  const char* floor_name;
  MacroId id;
  Input input;
  // The input is malformed and answered with a compile error.
  bool error_path;
  const int64_t* args;
  size_t arg_count;
};

template <size_t N>
constexpr Case make_case(const char* name, const char* floor_name, MacroId id,
                         Input input, const int64_t (&args)[N],
                         bool error_path = false) {
  return Case{name, floor_name, id, input, error_path, args, N};
}

const Case kCases[] = {
    make_case("test", "function", MacroId::Test, Input::Function,
              kStatementCounts),
    make_case("main", nullptr, MacroId::Main, Input::MainFunction,
              kStatementCounts),
    make_case("test_error", nullptr, MacroId::Test, Input::FunctionMissingType,
              kErrorStatementCounts, true),
    make_case("clean_pattern", "pattern", MacroId::SelectPrivCleanPattern,
              Input::Pattern, kPatternParts),
    make_case("output_enum", "branch_list",
              MacroId::SelectPrivDeclareOutputEnum, Input::BranchList,
              kBranchCounts),
};

void apply_sizes(benchmark::internal::Benchmark* bench, const Case& c) {
  for (size_t i = 0; i < c.arg_count; ++i) bench->Arg(c.args[i]);
  if (c.arg_count > 1) bench->Complexity(benchmark::oN);
}

int register_all() {
  for (const Case& c : kCases) {
    const std::string name = c.name;
    const Case* which = &c;
    apply_sizes(benchmark::RegisterBenchmark(
                    ("Core/" + name).c_str(),
                    [which](benchmark::State& s) {
                      core(s, which->id, which->input, which->error_path);
                    }),
                c);
    for (HostForm form : {HostForm::Flat, HostForm::Lazy}) {
      const std::string suffix = form == HostForm::Flat ? "" : "/lazy";
      apply_sizes(benchmark::RegisterBenchmark(
                      ("Call/" + name + suffix).c_str(),
                      [which, form](benchmark::State& s) {
                        call(s, which->id, which->input, form);
                      }),
                  c);
      if (c.floor_name == nullptr) continue;
      apply_sizes(benchmark::RegisterBenchmark(
                      ("Floor/" + std::string(c.floor_name) + suffix).c_str(),
                      [which, form](benchmark::State& s) {
                        floor_copy(s, which->input, form);
                      }),
                  c);
    }
  }
  return 0;
}

const int kRegistered = register_all();

}  // namespace
}  // namespace quarn::bench
