#include "macros/macros.h"

#include "base/utility.h"
#include "entry/drivers.h"
#include "errors/syntax_error.h"
#include "select/clean_pattern.h"
#include "select/output_enum.h"

namespace quarn {

Expansion expand(MacroId id, TokenStream arguments, TokenStream item) {
  switch (id) {
    case MacroId::Main:
    case MacroId::MainRt:
    case MacroId::Test:
    case MacroId::TestRt: {
      const bool is_main = id == MacroId::Main || id == MacroId::MainRt;
      // `main` and `test` may use the multi-threaded runtime; their `_rt`
      // forms, for builds with the current-thread runtime only, may not.
      const bool multi_thread_enabled =
          id == MacroId::Main || id == MacroId::Test;
      return Expansion::of((is_main ? entry::main : entry::test)(
          quarn::move(arguments), quarn::move(item), multi_thread_enabled));
    }
    // The always-failing attributes drop both streams unread: the
    // annotated item disappears and only the error remains.
    case MacroId::MainFail:
    case MacroId::TestFail: {
      const char* const message =
          id == MacroId::MainFail
              ? "The #[quarn::main] macro requires rt or rt-multi-thread."
              : "The #[quarn::test] macro requires rt or rt-multi-thread.";
      return Expansion::of(
          SyntaxError::at(Span::call_site(), message).to_compile_error());
    }
    case MacroId::SelectPrivDeclareOutputEnum:
      return declare_output_enum(arguments);
    case MacroId::SelectPrivCleanPattern:
      return Expansion::of(clean_pattern_macro(quarn::move(arguments)));
  }
  // A number from outside the table.
  return Expansion::abandon("no such macro");
}

}  // namespace quarn
