#ifndef QUARN_ENTRY_CONFIGURATION_H_
#define QUARN_ENTRY_CONFIGURATION_H_

#include "base/optional.h"
#include "base/text_view.h"
#include "base/types.h"
#include "errors/result.h"
#include "syntax/lit.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn::entry {

// Which runtime the generated code builds.
class RuntimeFlavor {
 public:
  enum Kind : uint8_t { CurrentThread = 0, MultiThread = 1 };

  // Implicit both ways, so that the flavor reads and switches like an enum.
  constexpr RuntimeFlavor(Kind kind) : kind_(kind) {}
  constexpr operator Kind() const { return kind_; }

 private:
  Kind kind_;
};

// The checked settings the wrapper expansion is built from.
struct ResolvedConfig {
  RuntimeFlavor flavor = RuntimeFlavor::CurrentThread;
  Optional<uint64_t> worker_threads;
  Optional<bool> start_paused;
  // The path to reach the runtime library by, its tokens at the span of
  // the `crate = "..."` literal; empty (no path is) means the identifier
  // `quarn`.
  TokenStream crate_name;
};

// The attribute's options, in the order of kOptionNames.
enum class Option : uint8_t { Flavor, WorkerThreads, StartPaused, Crate };
inline constexpr size_t kOptionCount = 4;
// Each option's key as users write it (lower case) and as messages name it.
inline constexpr TextView kOptionNames[kOptionCount] = {
    "flavor", "worker_threads", "start_paused", "crate"};
inline TextView option_name(Option option) {
  return kOptionNames[static_cast<size_t>(option)];
}

// Collects the attribute's options while they are read; `build` checks
// them against each other and against the runtime library's abilities.
class Configuration {
 public:
  Configuration(bool for_test, bool multi_thread_enabled);

  // "quarn::test" or "quarn::main": the attribute as users write it.
  [[nodiscard]] TextView macro_name() const;

  // Sets `option` to the value of `lit`; fails at `span` when it was set
  // before or the value does not fit, and leaves the record unchanged then.
  Status set(Option option, Lit lit, Span span);

  [[nodiscard]] Result<ResolvedConfig> build() const;

 private:
  [[nodiscard]] const Optional<Span>& set_at(Option option) const {
    return set_at_[static_cast<size_t>(option)];
  }

  bool multi_thread_enabled_;
  bool for_test_;
  RuntimeFlavor flavor_ = RuntimeFlavor::CurrentThread;
  bool start_paused_ = false;
  uint64_t worker_threads_ = 0;
  TokenStream crate_name_;
  // Where each option was set, by Option; none while it is not.
  Optional<Span> set_at_[kOptionCount];
};

// The parts one after another, as a text in the current TokenArena: the
// messages that quote a key, a value or the macro are put together here
// rather than at every site that reports one.
TextView joined(TextView a, TextView b, TextView c = {}, TextView d = {},
                TextView e = {}, TextView f = {});

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_CONFIGURATION_H_
