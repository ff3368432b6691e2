// Expands a whole Rust source file as the compiler would see it with the
// crate's attributes in it: every item carrying one is replaced by what the
// macro answers, and every other byte of the file is kept as written.

#ifndef QUARN_TOOLS_EXPAND_FILE_H_
#define QUARN_TOOLS_EXPAND_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "syntax/printer.h"
#include "tokens/token_stream.h"
#include "tools/expand_diagnostics.h"

namespace quarn::expand_tool {

// Which macros `main` and `test` of the runtime crate are, as its
// features choose them.
enum class RuntimeFeatures {
  MultiThread,        // `rt-multi-thread`: main, test
  CurrentThreadOnly,  // `rt` alone: main_rt, test_rt
  NoRuntime,          // neither: main_fail, test_fail
};

struct FileOptions {
  RuntimeFeatures features = RuntimeFeatures::MultiThread;
  // Paths the runtime crate is reached by besides `quarn`, as written
  // before `::main` (`my_rt`, `crate::rt`).
  std::vector<std::string> runtime_paths;
  Layout layout = Layout::Readable;
};

struct FileExpansion {
  std::string text;
  std::vector<Diagnostic> diagnostics;
  // Faults of the tool itself, for standard error.
  std::vector<std::string> warnings;
};

// Whether the leading attributes of `item` hold one of the crate's: an
// item given to --macro with its attribute line still on it.
bool carries_crate_attribute(const TokenStream& item, const FileOptions& options);

// `tokens` as `layout` prints them, or as the plain line layout prints
// them when that would not lex back to the same tokens (a printer fault,
// which `fault` then describes).
std::string print_checked(const TokenStream& tokens, Layout layout,
                          std::string* fault);

// `tokens` is all of `source` as lexed by `sources`. Attributes are looked
// for at the top level and inside braces, not inside attributes or macro
// input; an expansion's output is searched again, as the compiler does.
FileExpansion expand_file(const Sources& sources, std::string_view source,
                          const TokenStream& tokens,
                          const FileOptions& options);

}  // namespace quarn::expand_tool

#endif  // QUARN_TOOLS_EXPAND_FILE_H_
