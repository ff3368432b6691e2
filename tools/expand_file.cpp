#include "tools/expand_file.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/text_std.h"
#include "macros/macros.h"
#include "syntax/cursor.h"
#include "syntax/lexer.h"

namespace quarn::expand_tool {
namespace {

struct RuntimeMacros {
  RuntimeFeatures features;
  MacroId main;
  MacroId test;
};

// What the runtime crate re-exports as `main` and `test` under each feature
// set.
constexpr RuntimeMacros kRuntimeMacros[] = {
    {RuntimeFeatures::MultiThread, MacroId::Main, MacroId::Test},
    {RuntimeFeatures::CurrentThreadOnly, MacroId::MainRt, MacroId::TestRt},
    {RuntimeFeatures::NoRuntime, MacroId::MainFail, MacroId::TestFail},
};

constexpr std::string_view kRuntimeCrate = "quarn";
constexpr std::string_view kMacroCrate = "quarn_macros";

// One of the crate's attributes, as written inside `#[...]`.
struct Recognised {
  MacroId id;
  // The text inside the delimiters after the path; empty without them.
  TokenStream arguments;
  // Set when the attribute is the crate's but not a form a macro accepts,
  // such as `#[quarn::main = "x"]`; `error_at` is where it goes wrong.
  std::optional<std::string> error;
  Span error_at;
  bool whole_attribute = false;  // the error is over `#` to `]`
};

// An item carrying one of the crate's attributes: trees [first, end) of
// its level, the attribute being the `#` at `attribute` and its brackets.
struct Site {
  size_t first;
  size_t attribute;
  size_t end;
  Recognised recognised;
};

bool is_path_separator(const TokenStream& trees, size_t at) {
  return at + 1 < trees.size() && trees[at].is_punct(':') &&
         trees[at].is_joint() && trees[at + 1].is_punct(':');
}

bool is_outer_attribute(const TokenStream& trees, size_t at) {
  return at + 1 < trees.size() && trees[at].is_punct('#') &&
         trees[at + 1].is_group(Delimiter::Bracket);
}

// The end of the run of outer attributes starting at `at` (`at` itself
// when none starts there).
size_t attribute_run_end(const TokenStream& trees, size_t at) {
  while (is_outer_attribute(trees, at)) at += 2;
  return at;
}

std::optional<MacroId> macro_named(std::string_view prefix,
                                   std::string_view name,
                                   const FileOptions& options) {
  if (prefix == kMacroCrate) {
    for (const MacroEntry& entry : kMacroTable) {
      if (entry.kind == MacroKind::Attribute && entry.name == name) {
        return entry.id;
      }
    }
    return std::nullopt;
  }
  bool runtime = prefix == kRuntimeCrate;
  for (const std::string& path : options.runtime_paths) {
    runtime = runtime || prefix == path;
  }
  if (!runtime) return std::nullopt;
  for (const RuntimeMacros& macros : kRuntimeMacros) {
    if (macros.features != options.features) continue;
    if (name == "main") return macros.main;
    if (name == "test") return macros.test;
  }
  return std::nullopt;
}

// A token as an error message quotes it: a group by its opening delimiter.
std::string token_text(const TokenTree& tree) {
  switch (tree.kind()) {
    case TokenKind::Group:
      switch (tree.group().delimiter()) {
        case Delimiter::Parenthesis: return "(";
        case Delimiter::Brace: return "{";
        case Delimiter::Bracket: return "[";
        case Delimiter::None: break;
      }
      return "";
    case TokenKind::Punct: return std::string(1, tree.punct_char());
    case TokenKind::Ident:
      return (tree.is_raw() ? "r#" : "") + std::string(tree.text());
    case TokenKind::Literal: break;
  }
  return std::string(tree.text());
}

// Where an error about a token is shown: a group at its opening delimiter.
Span place_of(const TokenTree& tree) {
  return tree.is_group() ? tree.group().span_open() : tree.span();
}

// Whether the brackets of an attribute name one of the crate's macros:
// `::`? path, then nothing or one delimited group. The path is compared as
// written; what it resolves to is for the compiler.
std::optional<Recognised> recognise(const TokenTree& brackets,
                                    const FileOptions& options) {
  const TokenStream& inside = brackets.group().stream();
  size_t at = is_path_separator(inside, 0) ? 2 : 0;
  std::string prefix;
  std::string_view name;
  while (true) {
    if (at >= inside.size() || !inside[at].is_ident()) return std::nullopt;
    if (!name.empty()) {
      if (!prefix.empty()) prefix += "::";
      prefix += name;
    }
    name = std_view(inside[at].text());
    ++at;
    if (!is_path_separator(inside, at)) break;
    at += 2;
  }
  std::optional<MacroId> id = macro_named(prefix, name, options);
  if (!id) return std::nullopt;
  Recognised recognised{*id, TokenStream(), std::nullopt, Span::call_site(),
                        false};
  if (at == inside.size()) return recognised;
  const TokenTree& next = inside[at];
  if (at + 1 == inside.size() && next.is_group() &&
      !next.is_group(Delimiter::None)) {
    recognised.arguments = next.group().stream();
  } else if (next.is_punct('=')) {
    recognised.error = "key-value macro attributes are not supported";
    recognised.whole_attribute = true;
  } else if (next.is_group() && !next.is_group(Delimiter::None)) {
    const TokenTree& extra = inside[at + 1];
    recognised.error = "expected `]`, found `" + token_text(extra) + "`";
    recognised.error_at = place_of(extra);
  } else {
    recognised.error = "expected one of `(`, `::`, `=`, `[`, `]`, or `{`, found `" +
                       token_text(next) + "`";
    recognised.error_at = place_of(next);
  }
  return recognised;
}

// Items that run to their `;` even when a brace group comes first:
// `use a::{b, c};`, `const X: T = { .. };`, `static`, `type`, `let`,
// `extern crate`. Everything else ends at its first `;` or at the first
// brace group outside generics (a body, fields, a block of items).
bool runs_to_semicolon(const TokenStream& trees, size_t at) {
  if (at < trees.size() && trees[at].is_keyword("pub")) {
    ++at;
    if (at < trees.size() && trees[at].is_group(Delimiter::Parenthesis)) ++at;
  }
  if (at >= trees.size()) return false;
  const TokenTree& word = trees[at];
  if (word.is_keyword("use") || word.is_keyword("static") ||
      word.is_keyword("type") || word.is_keyword("let")) {
    return true;
  }
  if (word.is_keyword("extern")) {
    return at + 1 < trees.size() && trees[at + 1].is_keyword("crate");
  }
  if (!word.is_keyword("const")) return false;
  // `const fn` and `const unsafe extern "C" fn` are functions.
  for (++at; at < trees.size(); ++at) {
    const TokenTree& next = trees[at];
    if (next.is_keyword("fn")) return false;
    if (!next.is_keyword("async") && !next.is_keyword("unsafe") &&
        !next.is_keyword("extern") && !next.is_literal()) {
      return true;
    }
  }
  return true;
}

// One past the last tree of the item whose attributes end at `at`.
// Generics are tracked by their angle brackets, so that a brace group in
// `-> Foo<{ N }>` does not end a signature; `->` and `=>` are not angles.
size_t item_end(const TokenStream& trees, size_t at) {
  bool to_semicolon = runs_to_semicolon(trees, at);
  size_t angles = 0;
  for (size_t i = at; i < trees.size(); ++i) {
    const TokenTree& tree = trees[i];
    if (tree.is_punct(';')) return i + 1;
    if (to_semicolon) continue;
    if (tree.is_punct('<')) {
      ++angles;
    } else if (tree.is_punct('>')) {
      bool arrow = i > at && trees[i - 1].is_joint() &&
                   (trees[i - 1].is_punct('-') || trees[i - 1].is_punct('='));
      if (!arrow && angles > 0) --angles;
    } else if (angles == 0 && tree.is_group(Delimiter::Brace)) {
      return i + 1;
    }
  }
  return trees.size();
}

// Whether the group at `at` is the input of a macro (`m!(..)`, `m! {..}`,
// `macro_rules! m {..}`): the compiler does not look for attributes there.
bool is_macro_input(const TokenStream& trees, size_t at) {
  if (at >= 1 && trees[at - 1].is_punct('!')) return true;
  return at >= 3 && trees[at - 1].is_ident() && trees[at - 2].is_punct('!') &&
         trees[at - 3].is_keyword("macro_rules");
}

// The item at the run of attributes starting at `at`, when one of them is
// the crate's; the first such attribute is the one that expands, the others
// stay on the item.
std::optional<Site> site_at(const TokenStream& trees, size_t at,
                            const FileOptions& options) {
  size_t run_end = attribute_run_end(trees, at);
  for (size_t i = at; i < run_end; i += 2) {
    std::optional<Recognised> recognised = recognise(trees[i + 1], options);
    if (recognised) {
      return Site{at, i, item_end(trees, run_end), std::move(*recognised)};
    }
  }
  return std::nullopt;
}

bool has_multiline_literal(const TokenStream& tokens, int depth) {
  for (const TokenTree& tree : tokens) {
    if (tree.is_literal() && tree.text().find('\n') != std::string_view::npos) {
      return true;
    }
    if (tree.is_group() &&
        (depth >= kMaxSyntaxDepth ||
         has_multiline_literal(tree.group().stream(), depth + 1))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool carries_crate_attribute(const TokenStream& item, const FileOptions& options) {
  size_t run_end = attribute_run_end(item, 0);
  for (size_t i = 0; i < run_end; i += 2) {
    if (recognise(item[i + 1], options)) return true;
  }
  return false;
}

std::string print_checked(const TokenStream& tokens, Layout layout,
                          std::string* fault) {
  std::string printed = print_tokens(tokens, layout);
  if (layout == Layout::OneLine) return printed;
  // Printed on one line, a stream shows every token and its spacing, so
  // two streams that print alike there are alike.
  Result<TokenStream> read_back = lex(printed, nullptr);
  if (read_back &&
      print_tokens(*read_back, Layout::OneLine) == print_tokens(tokens, Layout::OneLine)) {
    return printed;
  }
  *fault = "the expansion printed for reading does not read back as the same "
           "tokens; printed with every token spaced instead";
  return print_tokens(tokens, Layout::Lines);
}

namespace {

class Expander {
 public:
  Expander(const Sources& sources, std::string_view source,
           const FileOptions& options)
      : sources_(sources), source_(source), options_(options) {}

  FileExpansion run(const TokenStream& tokens) {
    find_in(tokens, true, 0);
    std::string text;
    size_t copied = 0;
    for (Splice& splice : splices_) {
      text.append(source_.substr(copied, splice.begin - copied));
      text += indented(splice.begin, splice.tokens);
      copied = splice.end;
    }
    text.append(source_.substr(copied));
    return FileExpansion{std::move(text), std::move(diagnostics_),
                         std::move(warnings_)};
  }

 private:
  // Source bytes [begin, end) replaced by an expansion.
  struct Splice {
    size_t begin;
    size_t end;
    TokenStream tokens;
  };

  // Goes through `trees` in source order, calling `on_site(at, site)` for
  // each site starting at `at` and `on_group(at, group)` for each group
  // the compiler looks for attributes in. `items` says whether items stand
  // here (the top level, braces); a run of attributes that makes no site is
  // stepped over whole, brackets and all.
  template <typename OnSite, typename OnGroup>
  void visit(const TokenStream& trees, bool items, int depth, OnSite on_site,
             OnGroup on_group) {
    for (size_t i = 0; i < trees.size();) {
      if (items) {
        if (std::optional<Site> site = site_at(trees, i, options_)) {
          on_site(i, *site);
          i = site->end;
          continue;
        }
        size_t run_end = attribute_run_end(trees, i);
        if (run_end != i) {
          i = run_end;
          continue;
        }
      }
      const TokenTree& tree = trees[i];
      if (tree.is_group() && depth < kMaxSyntaxDepth &&
          !is_macro_input(trees, i)) {
        on_group(i, tree.group());
      }
      ++i;
    }
  }

  // Records the sites of `trees` and of the groups in it, in source order.
  void find_in(const TokenStream& trees, bool items, int depth) {
    visit(
        trees, items, depth,
        [&](size_t, const Site& site) {
          splices_.push_back(Splice{begin_offset(trees[site.first]),
                                    end_offset(trees[site.end - 1]),
                                    expand_site(trees, site, depth)});
        },
        [&](size_t, const Group& group) {
          find_in(group.stream(), group.delimiter() == Delimiter::Brace,
                  depth + 1);
        });
  }

  // `trees` with every site in it and in its groups expanded; nothing when
  // none is there.
  std::optional<TokenStream> expand_in(const TokenStream& trees, bool items,
                                       int depth) {
    std::optional<TokenStream> out;
    size_t copied = 0;
    auto copy_up_to = [&](size_t end) {
      if (!out) out.emplace();
      for (; copied < end; ++copied) out->push(trees[copied]);
    };
    visit(
        trees, items, depth,
        [&](size_t at, const Site& site) {
          copy_up_to(at);
          out->append(expand_site(trees, site, depth));
          copied = site.end;
        },
        [&](size_t at, const Group& group) {
          std::optional<TokenStream> inner = expand_in(
              group.stream(), group.delimiter() == Delimiter::Brace,
              depth + 1);
          if (!inner) return;
          copy_up_to(at);
          out->push(TokenTree::group(make_group(
              group.delimiter(), std::move(*inner), group.span(),
              group.span_open(), group.span_close(), 0, nullptr)));
          copied = at + 1;
        });
    if (out) copy_up_to(trees.size());
    return out;
  }

  // The site's item handed to its macro without the attribute, as the
  // compiler hands it; errors go to the diagnostics, and the output is
  // searched again.
  TokenStream expand_site(const TokenStream& trees, const Site& site,
                          int depth) {
    Span pound = trees[site.attribute].span();
    Span brackets = trees[site.attribute + 1].span();
    TokenStream item;
    for (size_t i = site.first; i < site.end; ++i) {
      if (i != site.attribute && i != site.attribute + 1) item.push(trees[i]);
    }
    const Recognised& recognised = site.recognised;
    if (recognised.error) {
      diagnostics_.push_back(
          recognised.whole_attribute
              ? Diagnostic{*recognised.error, pound, brackets}
              : Diagnostic{*recognised.error, recognised.error_at,
                           recognised.error_at});
      return item;
    }
    Expansion expansion = expand(recognised.id, recognised.arguments, std::move(item));
    if (expansion.abandoned) {
      diagnostics_.push_back(
          Diagnostic{"custom attribute panicked: " +
                         std::string(expansion.abandon_message.view()),
                     pound, brackets});
      return TokenStream();
    }
    size_t first_new = diagnostics_.size();
    TokenStream rest = take_compile_errors(expansion.tokens, diagnostics_);
    // The compiler shows what is at the call site over the attribute.
    for (size_t i = first_new; i < diagnostics_.size(); ++i) {
      Diagnostic& diagnostic = diagnostics_[i];
      if (diagnostic.start == Span::call_site()) diagnostic.start = pound;
      if (diagnostic.end == Span::call_site()) diagnostic.end = brackets;
    }
    if (depth >= kMaxSyntaxDepth) return rest;
    std::optional<TokenStream> again = expand_in(rest, true, depth + 1);
    return again ? std::move(*again) : std::move(rest);
  }

  [[nodiscard]] size_t begin_offset(const TokenTree& tree) const {
    return sources_.locate(tree.span())->info->begin_offset;
  }
  [[nodiscard]] size_t end_offset(const TokenTree& tree) const {
    return sources_.locate(tree.span())->info->end_offset;
  }

  // The expansion printed, its lines after the first indented as the line
  // the item started on, unless a literal spans lines and would change.
  std::string indented(size_t begin, const TokenStream& tokens) {
    std::string fault;
    std::string printed = print_checked(tokens, options_.layout, &fault);
    if (!fault.empty()) warnings_.push_back(std::move(fault));
    size_t line_start = begin;
    while (line_start > 0 && source_[line_start - 1] != '\n') --line_start;
    std::string_view indent = source_.substr(line_start, begin - line_start);
    if (indent.find_first_not_of(" \t") != std::string_view::npos ||
        indent.empty() || has_multiline_literal(tokens, 0)) {
      return printed;
    }
    std::string out;
    for (char c : printed) {
      out += c;
      if (c == '\n') out.append(indent);
    }
    return out;
  }

  const Sources& sources_;
  std::string_view source_;
  const FileOptions& options_;
  std::vector<Splice> splices_;
  std::vector<Diagnostic> diagnostics_;
  std::vector<std::string> warnings_;
};

}  // namespace

FileExpansion expand_file(const Sources& sources, std::string_view source,
                          const TokenStream& tokens,
                          const FileOptions& options) {
  return Expander(sources, source, options).run(tokens);
}

}  // namespace quarn::expand_tool
