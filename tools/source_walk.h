// The walk the development tools make over a lexed Rust file: every
// function item (found at its `fn`, backed up over what may stand in front
// of it) and every pattern after `let` and in `match` arm heads, at every
// level of nesting. What to do with each is the tool's.

#ifndef QUARN_TOOLS_SOURCE_WALK_H_
#define QUARN_TOOLS_SOURCE_WALK_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "syntax/cursor.h"
#include "syntax/lexer.h"

namespace quarn::source_walk {

// A function item at one level of the file. `level` holds a cursor at each
// tree of that level; the indices point into it.
struct FunctionItem {
  const std::vector<Cursor>& level;
  // The `fn`; its name follows it.
  size_t fn_index;
  // The first tree of the item: its first attribute, else its visibility,
  // else its first qualifier, else the `fn`.
  size_t start;
  // Whether `async` is among the qualifiers.
  bool is_async;
  // Where an `async` goes when added: after `const`, before `unsafe` and
  // `extern`.
  size_t async_at;
};

// Walks a file lexed with `map` and calls the hooks in source order within
// each level; the nested levels are walked through an explicit stack, so
// deep input does not exhaust the tool's stack. The bodies of
// `macro_rules!` are skipped: a macro's own token language is not Rust.
class SourceWalker {
 public:
  SourceWalker(std::string file, const SourceMap& map)
      : file_(std::move(file)), map_(map) {}
  virtual ~SourceWalker() = default;

  void walk(Cursor top);

 protected:
  // `file:line:column` of the span's start, or the file alone for a span
  // the map does not know.
  std::string place(Span span) const;

  // Whether the level being walked is inside the input of a macro call
  // (`name!(...)`), which need not be Rust.
  bool in_macro_input() const { return in_macro_input_; }

  virtual void on_function(const FunctionItem& item) = 0;
  // `cursor` is just past the `let`.
  virtual void on_let_pattern(Cursor cursor) = 0;
  // Reads the pattern of a `match` arm at `cursor`, past the arm's
  // attributes, leaving `cursor` after it; false ends the arm list (the
  // pattern was refused). The walk then skips the guard and the body.
  virtual bool on_arm_pattern(Cursor& cursor) = 0;

 private:
  void find_arms(const std::vector<Cursor>& level, size_t match_index);
  void walk_arm_list(Cursor cursor);

  std::string file_;
  const SourceMap& map_;
  bool in_macro_input_ = false;
};

}  // namespace quarn::source_walk

#endif  // QUARN_TOOLS_SOURCE_WALK_H_
