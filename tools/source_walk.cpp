/*
 * Scans a token tree for functions, `let` patterns and `match` arms, working on tokens and not on
 * a parsed syntax tree. The walk keeps a stack of group levels: it scans one level by index, hands
 * what it finds to the `on_...` hooks, and pushes each group it meets for later. Hooks therefore
 * do not fire in source order across nested groups. `in_macro_input_` is set before a level is
 * scanned, so it describes the level of the keyword that led to the hook call.
 */
#include "tools/source_walk.h"

#include <cstdint>
#include <sstream>
#include <utility>

#include "syntax/attr.h"

namespace quarn::source_walk {
namespace {

// Backs up from `fn` over what may stand in front of it: qualifiers, an
// ABI, a visibility, attributes.
FunctionItem function_item_at(const std::vector<Cursor>& level,
                              size_t fn_index) {
  size_t start = fn_index;
  auto is = [&](size_t i, const char* word) {
    return level[i].peek()->is_keyword(word);
  };
  bool is_async = false;
  size_t const_index = SIZE_MAX;
  while (start > 0) {
    size_t p = start - 1;
    if (is(p, "const") || is(p, "async") || is(p, "unsafe") ||
        is(p, "extern")) {
      if (is(p, "async")) is_async = true;
      if (is(p, "const")) const_index = p;
      start = p;
    } else if (level[p].peek()->is_literal() && p > 0 && is(p - 1, "extern")) {
      // An ABI string such as `"C"` counts only with `extern` before it, so both trees are taken
      // in one step.
      start = p - 1;
    } else {
      break;
    }
  }
  // Taken before visibility and attributes move `start`. For `#[x] pub const unsafe fn f`, `fn` is
  // at 5 and `const` at 3, so this is 4, while `start` ends at 0. Without `const` it is the first
  // qualifier, or `fn` itself.
  size_t async_at = const_index != SIZE_MAX ? const_index + 1 : start;
  if (start > 0 && is(start - 1, "pub")) {
    --start;
  } else if (start > 1 &&
             level[start - 1].peek()->is_group(Delimiter::Parenthesis) &&
             is(start - 2, "pub")) {
    start -= 2;
  }
  while (start > 1 && level[start - 1].peek()->is_group(Delimiter::Bracket) &&
         level[start - 2].peek()->is_punct('#')) {
    start -= 2;
  }
  return FunctionItem{level, fn_index, start, is_async, async_at};
}

// An arm's body ends at a `,` at this level, or after a block-like
// expression that nothing continues.
void skip_arm_body(Cursor& cursor) {
  const TokenTree* first = cursor.peek();
  bool block_like =
      first != nullptr &&
      (first->is_group(Delimiter::Brace) || first->is_keyword("if") ||
       first->is_keyword("match") || first->is_keyword("loop") ||
       first->is_keyword("while") || first->is_keyword("for") ||
       first->is_keyword("unsafe"));
  while (!cursor.eof()) {
    if (cursor.eat_punct(',')) return;
    if (cursor.peek_op("::") && cursor.peek_nth(2) &&
        cursor.peek_nth(2)->is_punct('<')) {
      // A turbofish's commas are not the arm's end.
      cursor.eat_op("::");
      size_t open = 0;
      do {
        const TokenTree* angle = cursor.advance_tree();
        if (angle == nullptr) return;
        if (angle->is_punct('<')) ++open;
        if (angle->is_punct('>')) --open;
      } while (open > 0);
      continue;
    }
    const TokenTree* tree = cursor.advance_tree();
    if (block_like && tree->is_group(Delimiter::Brace)) {
      if (cursor.eat_punct(',')) return;
      if (cursor.peek_keyword("else")) continue;
      if (cursor.peek_punct('.') || cursor.peek_punct('?')) {
        // The block is now only the head of a longer expression, as in `{ a }.b()`, so only a
        // comma or the end of the level closes the arm.
        block_like = false;
        continue;
      }
      // The scrutinee's or condition's brace is followed by another.
      if (cursor.peek_group(Delimiter::Brace)) continue;
      return;
    }
  }
}

}  // namespace

std::string SourceWalker::place(Span span) const {
  std::ostringstream out;
  out << file_;
  if (const SpanInfo* info = map_.find(span)) {
    // The column gets one added and the line does not: a stored 12 and 4 print as `:12:5`. A span
    // the map cannot find gives the file name alone.
    out << ":" << info->begin.line << ":" << info->begin.column + 1;
  }
  return out.str();
}

void SourceWalker::walk(Cursor top) {
  std::vector<std::pair<Cursor, bool>> levels{{top, false}};
  while (!levels.empty()) {
    // Copied, not bound by reference, because `pop_back` destroys the element.
    auto [level_begin, in_macro] = levels.back();
    levels.pop_back();
    in_macro_input_ = in_macro;
    std::vector<Cursor> level;  // a cursor at each tree of this level
    for (Cursor c = level_begin; !c.eof(); c.advance_tree()) level.push_back(c);
    for (size_t i = 0; i < level.size(); ++i) {
      const TokenTree* tree = level[i].peek();
      if (tree->is_keyword("macro_rules")) {
        // `macro_rules! name {...}`
        i += 3;
        continue;
      }
      if (tree->is_group()) {
        bool invocation = i > 1 && level[i - 1].peek()->is_punct('!') &&
                          level[i - 2].peek()->is_ident();
        // The flag is inherited, so groups nested at any depth inside a macro's input keep it.
        levels.push_back({level[i].enter(), in_macro || invocation});
        continue;
      }
      // The name check leaves out function pointer types such as `fn(u8)`.
      if (tree->is_keyword("fn") && i + 1 < level.size() &&
          level[i + 1].peek()->is_ident()) {
        on_function(function_item_at(level, i));
      } else if (tree->is_keyword("let")) {
        Cursor c = level[i];
        c.advance();
        on_let_pattern(c);
      } else if (tree->is_keyword("match")) {
        find_arms(level, i);
      }
    }
  }
}

// `match scrutinee { arms }`: the arms are the first brace group that is
// not a block of the scrutinee.
void SourceWalker::find_arms(const std::vector<Cursor>& level,
                             size_t match_index) {
  for (size_t i = match_index + 1; i < level.size(); ++i) {
    const TokenTree* tree = level[i].peek();
    if (tree->is_punct(';')) return;
    if (!tree->is_group(Delimiter::Brace)) continue;
    const TokenTree* before = level[i - 1].peek();
    if (before->is_keyword("unsafe") || before->is_keyword("async") ||
        before->is_keyword("move") || before->is_keyword("loop")) {
      continue;
    }
    // The same group is also pushed by `walk`, which later finds what is nested in the arms; here
    // only the arms themselves are handled.
    walk_arm_list(level[i].enter());
    return;
  }
}

void SourceWalker::walk_arm_list(Cursor cursor) {
  while (!cursor.eof()) {
    if (!skip_outer_attributes(cursor)) return;
    if (!on_arm_pattern(cursor)) return;
    // Skip the guard and the body.
    while (!cursor.eof() && !cursor.peek_op("=>")) cursor.advance_tree();
    if (!cursor.eat_op("=>")) return;
    skip_arm_body(cursor);
  }
}

}  // namespace quarn::source_walk
