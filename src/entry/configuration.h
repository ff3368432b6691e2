#ifndef QUARN_ENTRY_CONFIGURATION_H_
#define QUARN_ENTRY_CONFIGURATION_H_

#include <cstdint>

#include "base/optional.h"
#include "base/text.h"
#include "base/text_view.h"
#include "errors/result.h"
#include "syntax/lit.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace quarn::entry {

struct FlavorOrError;

// Which runtime the generated code builds.
class RuntimeFlavor {
 public:
  enum Kind : uint8_t { CurrentThread = 0, MultiThread = 1 };

  // Implicit both ways, so that the flavor reads and switches like an enum.
  constexpr RuntimeFlavor(Kind kind) : kind_(kind) {}
  constexpr operator Kind() const { return kind_; }

  // The flavor named exactly `text`, or the message telling the user what
  // to write instead.
  static FlavorOrError from_str(TextView text);

 private:
  Kind kind_;
};

struct FlavorOrError {
  Optional<RuntimeFlavor> flavor;
  Text error;  // set when `flavor` is absent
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

// Collects the attribute's options while they are read; `build` checks
// them against each other and against the runtime library's abilities.
class Configuration {
 public:
  Configuration(bool for_test, bool multi_thread_enabled);

  // "quarn::test" or "quarn::main": the attribute as users write it.
  [[nodiscard]] TextView macro_name() const;

  // Each fails at `span` and leaves the record unchanged on failure.
  Status set_flavor(Lit lit, Span span);
  Status set_worker_threads(Lit lit, Span span);
  Status set_start_paused(Lit lit, Span span);
  Status set_crate_name(Lit lit, Span span);

  [[nodiscard]] Result<ResolvedConfig> build() const;

 private:
  struct Count {
    uint64_t value;
    Span span;
  };
  struct Flag {
    bool value;
    Span span;
  };

  bool multi_thread_enabled_;
  RuntimeFlavor default_flavor_;
  Optional<RuntimeFlavor> flavor_;
  Optional<Count> worker_threads_;
  Optional<Flag> start_paused_;
  bool for_test_;
  TokenStream crate_name_;  // empty until set
};

// Value parsers for the literal after `name =`; `field` names the option
// in their messages, and every error stands at `span`.
Result<uint64_t> parse_int(const Lit& lit, Span span, TextView field);
Result<Text> parse_string(const Lit& lit, Span span, TextView field);
Result<TokenStream> parse_path(const Lit& lit, Span span, TextView field);
Result<bool> parse_bool(const Lit& lit, Span span, TextView field);

}  // namespace quarn::entry

#endif  // QUARN_ENTRY_CONFIGURATION_H_
