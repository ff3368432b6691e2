// quarn-expand: expands the crate's attributes in a Rust source file, or
// runs one macro of the table on Rust source, outside the compiler, and
// prints the answer the way the compiler would see it.
//
//   quarn-expand [--features LIST] [--crate-path PATH]... FILE
//   quarn-expand --macro main [--args 'flavor = "current_thread"'] [FILE]
//   quarn-expand --macro select_priv_clean_pattern FILE
//
// Without --macro, FILE (or standard input, without FILE or with `-`) is a
// source file: every item carrying one of the crate's attributes is
// expanded with the macro and arguments the attribute names, and the file
// is printed with the expansions in place, all else as written. With
// --macro, the input is the annotated item of an attribute macro, or the
// input of a function-like macro, and the answer is printed alone.
//
// Each `::core::compile_error!{"..."}` in an answer is reported as the
// compiler reports it on standard error, with the source line and carets
// under its span range. Exit status: 0 when no answer holds an error, 1
// when one does, when the input does not lex, or when a macro abandons the
// call; 2 for a usage error.

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_std.h"
#include "macros/macros.h"
#include "syntax/printer.h"
#include "tools/expand_diagnostics.h"
#include "tools/expand_file.h"

namespace {

using quarn::TokenStream;
using quarn::expand_tool::Diagnostic;
using quarn::expand_tool::FileOptions;
using quarn::expand_tool::RuntimeFeatures;
using quarn::expand_tool::Sources;

constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

std::optional<std::string> read_all(const std::string& path) {
  if (path == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin),
                       std::istreambuf_iterator<char>());
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

void usage(std::ostream& out) {
  out << "usage: quarn-expand [--features LIST] [--crate-path PATH]...\n"
         "                    [--spaced | --one-line] [FILE]\n"
         "       quarn-expand --macro NAME [--args TEXT] [--spaced | --one-line] [FILE]\n"
         "  Without --macro, FILE (or standard input) is a Rust source file:\n"
         "  each item under #[quarn::main], #[quarn::test] or an attribute of\n"
         "  quarn_macros (#[quarn_macros::test_rt], ...), in modules and bodies\n"
         "  too, is expanded with the attribute's arguments, and the file is\n"
         "  printed with the expansions in place, the rest as written. Errors\n"
         "  are reported as the compiler reports them, and nothing is printed.\n"
         "  --features LIST    the runtime's features, comma-separated, which\n"
         "                     choose what quarn::main and quarn::test are:\n"
         "                     rt-multi-thread (the default): main, test;\n"
         "                     rt: main_rt, test_rt; none: main_fail, test_fail\n"
         "  --crate-path PATH  another path the runtime is reached by, such as\n"
         "                     my_rt for #[my_rt::test]; may be repeated\n"
         "  --macro NAME       run one macro on FILE alone: the annotated item\n"
         "                     of an attribute macro, or the input of a\n"
         "                     function-like macro\n"
         "  --args TEXT        with --macro, an attribute's arguments, the text\n"
         "                     inside its parentheses\n"
         "  --spaced           a space between every two tokens, as the\n"
         "                     compiler's token streams print\n"
         "  --one-line         each expansion on one line, every token spaced\n"
         "exit status: 0 clean, 1 errors, 2 usage\n"
         "macros:";
  for (const quarn::MacroEntry& entry : quarn::kMacroTable) {
    out << " " << entry.name;
  }
  out << "\n";
}

// The feature set a comma-separated list selects, as the runtime reads it.
std::optional<RuntimeFeatures> parse_features(std::string_view list) {
  bool rt = false;
  bool multi_thread = false;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view feature = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (feature == "rt-multi-thread") {
      multi_thread = true;
    } else if (feature == "rt") {
      rt = true;
    } else if (feature != "none" && !feature.empty()) {
      return std::nullopt;
    }
  }
  if (multi_thread) return RuntimeFeatures::MultiThread;
  return rt ? RuntimeFeatures::CurrentThreadOnly : RuntimeFeatures::NoRuntime;
}

void report_all(const Sources& sources, const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& diagnostic : diagnostics) {
    report(sources, diagnostic, std::cerr);
  }
}

void report_lex_error(const Sources& sources, const quarn::SyntaxError& error) {
  for (size_t index = 0; index < error.message_count(); ++index) {
    const quarn::ErrorMessage m = error.message(index);
    report(sources, Diagnostic{std::string(m.text), m.start, m.end}, std::cerr);
  }
}

int expand_source_file(std::string name, std::string source,
                       const FileOptions& options) {
  // The file's trees and errors go when this returns: every diagnostic is
  // reported or copied out as text before.
  quarn::TokenArenaScope arena;
  Sources sources;
  quarn::Result<TokenStream> tokens = sources.lex(std::move(name), source);
  if (!tokens) {
    report_lex_error(sources, tokens.error());
    return kExitErrors;
  }
  quarn::expand_tool::FileExpansion expansion =
      quarn::expand_tool::expand_file(sources, source, *tokens, options);
  for (const std::string& warning : expansion.warnings) {
    std::cerr << "warning: " << warning << "\n\n";
  }
  if (!expansion.diagnostics.empty()) {
    report_all(sources, expansion.diagnostics);
    return kExitErrors;
  }
  std::cout << expansion.text;
  return kExitClean;
}

int expand_one_macro(const quarn::MacroEntry& entry,
                     const std::optional<std::string>& arguments,
                     std::string name, std::string source,
                     quarn::Layout layout) {
  bool attribute = entry.kind == quarn::MacroKind::Attribute;
  quarn::TokenArenaScope arena;
  Sources sources;
  TokenStream args_tokens;
  if (arguments) {
    quarn::Result<TokenStream> lexed = sources.lex("<args>", *arguments);
    if (!lexed) {
      report_lex_error(sources, lexed.error());
      return kExitErrors;
    }
    args_tokens = std::move(*lexed);
  }
  quarn::Result<TokenStream> input = sources.lex(std::move(name), std::move(source));
  if (!input) {
    report_lex_error(sources, input.error());
    return kExitErrors;
  }

  if (attribute && quarn::expand_tool::carries_crate_attribute(*input, FileOptions())) {
    std::cerr << "warning: the item still carries one of the crate's attributes, "
                 "which --macro hands on untouched; without --macro, the "
                 "attribute itself chooses the macro and its arguments\n\n";
  }
  quarn::Expansion expansion =
      attribute ? quarn::expand(entry.id, std::move(args_tokens), std::move(*input))
                : quarn::expand(entry.id, std::move(*input), TokenStream());
  if (expansion.abandoned) {
    std::cerr << "error: " << expansion.abandon_message.view() << "\n";
    return kExitErrors;
  }
  std::vector<Diagnostic> diagnostics;
  TokenStream rest = quarn::expand_tool::take_compile_errors(expansion.tokens, diagnostics);
  report_all(sources, diagnostics);
  std::string fault;
  std::string printed = quarn::expand_tool::print_checked(rest, layout, &fault);
  if (!fault.empty()) std::cerr << "warning: " << fault << "\n\n";
  if (!printed.empty()) std::cout << printed << "\n";
  return diagnostics.empty() ? kExitClean : kExitErrors;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> macro_name;
  std::optional<std::string> arguments;
  std::optional<std::string> path;
  std::optional<std::string> features;
  FileOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // The value of `--flag VALUE` or `--flag=VALUE`; nothing when missing.
    auto value = [&](std::string_view flag) -> std::optional<std::string> {
      if (arg == flag) {
        if (i + 1 >= argc) return std::nullopt;
        return std::string(argv[++i]);
      }
      return std::string(arg.substr(flag.size() + 1));
    };
    auto is_flag = [&](std::string_view flag) {
      return arg == flag ||
             (arg.size() > flag.size() && arg.substr(0, flag.size()) == flag &&
              arg[flag.size()] == '=');
    };
    std::optional<std::string>* target = nullptr;
    std::optional<std::string> crate_path;
    if (arg == "-h" || arg == "--help") {
      usage(std::cout);
      return kExitClean;
    } else if (is_flag("--macro")) {
      target = &macro_name;
    } else if (is_flag("--args")) {
      target = &arguments;
    } else if (is_flag("--features")) {
      target = &features;
    } else if (is_flag("--crate-path")) {
      target = &crate_path;
    } else if (arg == "--one-line") {
      options.layout = quarn::Layout::OneLine;
      continue;
    } else if (arg == "--spaced") {
      options.layout = quarn::Layout::Lines;
      continue;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "quarn-expand: unknown option " << arg << "\n";
      usage(std::cerr);
      return kExitUsage;
    } else if (path) {
      std::cerr << "quarn-expand: more than one input file\n";
      return kExitUsage;
    } else {
      path = std::string(arg);
      continue;
    }
    std::string flag(arg.substr(0, arg.find('=')));
    *target = value(flag);
    if (!*target) {
      std::cerr << "quarn-expand: " << flag << " needs a value\n";
      return kExitUsage;
    }
    if (crate_path) options.runtime_paths.push_back(*crate_path);
  }

  if (features) {
    std::optional<RuntimeFeatures> selected = parse_features(*features);
    if (!selected) {
      std::cerr << "quarn-expand: unknown feature in `" << *features
                << "` (rt-multi-thread, rt, none)\n";
      return kExitUsage;
    }
    options.features = *selected;
  }
  const quarn::MacroEntry* entry = nullptr;
  if (macro_name) {
    for (const quarn::MacroEntry& candidate : quarn::kMacroTable) {
      if (candidate.name == *macro_name) entry = &candidate;
    }
    if (entry == nullptr) {
      std::cerr << "quarn-expand: no macro named `" << *macro_name << "`\n";
      usage(std::cerr);
      return kExitUsage;
    }
    if (entry->kind != quarn::MacroKind::Attribute && arguments) {
      std::cerr << "quarn-expand: `" << entry->name
                << "` is function-like; its input is the file, not --args\n";
      return kExitUsage;
    }
    if (features || !options.runtime_paths.empty()) {
      std::cerr << "quarn-expand: --features and --crate-path are for a whole "
                   "file, not --macro\n";
      return kExitUsage;
    }
  } else if (arguments) {
    std::cerr << "quarn-expand: --args needs --macro; in a file, the "
                 "attribute gives the arguments\n";
    return kExitUsage;
  }

  std::string input_path = path.value_or("-");
  std::optional<std::string> source = read_all(input_path);
  if (!source) {
    std::cerr << "quarn-expand: cannot read " << input_path << "\n";
    return kExitUsage;
  }
  std::string name = input_path == "-" ? "<stdin>" : input_path;
  if (entry != nullptr) {
    return expand_one_macro(*entry, arguments, std::move(name),
                            std::move(*source), options.layout);
  }
  return expand_source_file(std::move(name), std::move(*source), options);
}
