#include "macros/macros.h"

#include "base/utility.h"
#include "entry/drivers.h"
#include "errors/syntax_error.h"
#include "select/clean_pattern.h"
#include "select/output_enum.h"

namespace quarn {
namespace {

// The always-failing attributes drop both streams unread: the annotated
// item disappears and only the error remains.
TokenStream runtime_support_missing(const char* message) {
  return SyntaxError::at(Span::call_site(), message).to_compile_error();
}

}  // namespace

namespace macros {

TokenStream main(TokenStream arguments, TokenStream item) {
  return entry::main(quarn::move(arguments), quarn::move(item), true);
}

TokenStream main_rt(TokenStream arguments, TokenStream item) {
  return entry::main(quarn::move(arguments), quarn::move(item), false);
}

TokenStream test(TokenStream arguments, TokenStream item) {
  return entry::test(quarn::move(arguments), quarn::move(item), true);
}

TokenStream test_rt(TokenStream arguments, TokenStream item) {
  return entry::test(quarn::move(arguments), quarn::move(item), false);
}

TokenStream main_fail(TokenStream, TokenStream) {
  return runtime_support_missing(
      "The #[quarn::main] macro requires rt or rt-multi-thread.");
}

TokenStream test_fail(TokenStream, TokenStream) {
  return runtime_support_missing(
      "The #[quarn::test] macro requires rt or rt-multi-thread.");
}

Expansion select_priv_declare_output_enum(TokenStream input) {
  return declare_output_enum(input);
}

TokenStream select_priv_clean_pattern(TokenStream input) {
  return clean_pattern_macro(quarn::move(input));
}

}  // namespace macros

Expansion expand(MacroId id, TokenStream arguments, TokenStream item) {
  switch (id) {
    case MacroId::Main:
      return Expansion::of(
          macros::main(quarn::move(arguments), quarn::move(item)));
    case MacroId::MainRt:
      return Expansion::of(
          macros::main_rt(quarn::move(arguments), quarn::move(item)));
    case MacroId::Test:
      return Expansion::of(
          macros::test(quarn::move(arguments), quarn::move(item)));
    case MacroId::TestRt:
      return Expansion::of(
          macros::test_rt(quarn::move(arguments), quarn::move(item)));
    case MacroId::MainFail:
      return Expansion::of(
          macros::main_fail(quarn::move(arguments), quarn::move(item)));
    case MacroId::TestFail:
      return Expansion::of(
          macros::test_fail(quarn::move(arguments), quarn::move(item)));
    case MacroId::SelectPrivDeclareOutputEnum:
      return macros::select_priv_declare_output_enum(quarn::move(arguments));
    case MacroId::SelectPrivCleanPattern:
      return Expansion::of(
          macros::select_priv_clean_pattern(quarn::move(arguments)));
  }
  return Expansion::abandon("no such macro");
}

}  // namespace quarn
