#ifndef QUARN_MACROS_MACROS_H_
#define QUARN_MACROS_MACROS_H_

#include "base/text.h"
#include "base/text_view.h"
#include "base/types.h"
#include "errors/expansion.h"
#include "tokens/token_stream.h"

namespace quarn {

enum class MacroKind : uint8_t { Attribute, FunctionLike };

// The table the host loads, in this order; an index into it names a macro
// across the C interface.
enum class MacroId : uint32_t {
  Main,
  MainRt,
  Test,
  TestRt,
  MainFail,
  TestFail,
  SelectPrivDeclareOutputEnum,
  SelectPrivCleanPattern,
};

struct MacroEntry {
  MacroId id;
  MacroKind kind;
  TextView name;
};

inline constexpr MacroEntry kMacroTable[] = {
    {MacroId::Main, MacroKind::Attribute, "main"},
    {MacroId::MainRt, MacroKind::Attribute, "main_rt"},
    {MacroId::Test, MacroKind::Attribute, "test"},
    {MacroId::TestRt, MacroKind::Attribute, "test_rt"},
    {MacroId::MainFail, MacroKind::Attribute, "main_fail"},
    {MacroId::TestFail, MacroKind::Attribute, "test_fail"},
    {MacroId::SelectPrivDeclareOutputEnum, MacroKind::FunctionLike,
     "select_priv_declare_output_enum"},
    {MacroId::SelectPrivCleanPattern, MacroKind::FunctionLike,
     "select_priv_clean_pattern"},
};

// Runs one macro of the table. Function-like macros take `arguments` as
// their input and ignore `item`.
Expansion expand(MacroId id, TokenStream arguments, TokenStream item);

}  // namespace quarn

#endif  // QUARN_MACROS_MACROS_H_
