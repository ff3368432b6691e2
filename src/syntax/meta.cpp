#include "syntax/meta.h"

#include "base/text_view.h"
#include "syntax/cursor.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace quarn {
namespace {

// Whether `tree` is one of the punctuation characters `chars`.
bool is_punct_in(const TokenTree* tree, TextView chars) {
  return tree != nullptr && tree->is_punct() &&
         chars.find(tree->punct_char()) != TextView::npos;
}

// The characters binary operators are made of.
constexpr TextView kOperatorChars = "+-*/%^&|<>=!.";

// Finds where an expression ends, without building it. Only the extent
// matters to attribute arguments: a top-level `,` ends the value, and the
// places where a `,` stands outside any group inside one expression
// (closure parameters between bars, generic arguments in paths) are read
// with their grammar. Prefix forms (`-`, `&mut`, closure heads, `return`,
// `..`) are taken as prefix operators, so nothing here recurses. The types
// and paths read with their grammar go to one scratch tree, never looked
// at.
class ExpressionExtent {
 public:
  explicit ExpressionExtent(Cursor& cursor) : cursor_(cursor) {}

  Status read() {
    while (true) {
      QUARN_TRY_STATUS(operand());
      QUARN_TRY_STATUS(postfix());
      if (!binary_operator()) return {};
    }
  }

 private:
  [[nodiscard]] bool at_end_of_operand() const {
    return cursor_.eof() || cursor_.peek_punct(',');
  }

  // Prefix operators and forms that take an optional or a required
  // expression after them, then one primary expression.
  Status operand() {
    while (true) {
      if (is_punct_in(cursor_.peek(), "-!*")) {
        cursor_.advance();
        continue;
      }
      if (cursor_.peek_punct('&')) {
        cursor_.advance();
        if (cursor_.peek_punct('&')) cursor_.advance();
        cursor_.eat_keyword("mut");
        continue;
      }
      if (cursor_.peek_punct('#')) {  // attributes on an expression
        cursor_.advance();
        if (!cursor_.peek_group(Delimiter::Bracket)) {
          return cursor_.expected("`[`");
        }
        cursor_.advance();
        continue;
      }
      if (cursor_.peek_op("..")) {  // `..`, `..=`, `..x`
        if (!cursor_.eat_op("..=")) cursor_.eat_op("..");
        if (at_end_of_operand()) return {};
        continue;
      }
      if (cursor_.peek_lifetime()) {  // `'label: loop {}`
        cursor_.advance();
        cursor_.advance();
        if (!cursor_.eat_punct(':')) return cursor_.expected("`:`");
        continue;
      }
      if (cursor_.peek_keyword_in("return break continue yield become")) {
        cursor_.advance();
        if (cursor_.peek_lifetime()) {
          cursor_.advance();
          cursor_.advance();
        }
        if (at_end_of_operand() || cursor_.peek_punct(';')) return {};
        continue;
      }
      if (cursor_.peek_keyword_in("static move") || cursor_.peek_punct('|') ||
          (cursor_.peek_keyword("async") && !async_block_follows())) {
        QUARN_TRY_STATUS(closure_head());
        if (cursor_.peek_group(Delimiter::Brace)) break;
        continue;
      }
      break;
    }
    return primary();
  }

  [[nodiscard]] bool async_block_follows() const {
    Cursor ahead = cursor_;
    ahead.advance();
    ahead.eat_keyword("move");
    return ahead.peek_group(Delimiter::Brace);
  }

  // `static`? `async`? `move`? `|params|`: the parameters are patterns with
  // optional types, which hold no `|` outside a group.
  Status closure_head() {
    cursor_.eat_keyword("static");
    cursor_.eat_keyword("async");
    cursor_.eat_keyword("move");
    if (!cursor_.eat_punct('|')) return cursor_.expected("`|`");
    while (!cursor_.eat_punct('|')) {
      if (cursor_.eof()) return cursor_.expected("`|`");
      cursor_.advance();
    }
    if (cursor_.eat_op("->")) {
      // A return type forces a block body.
      QUARN_TRY_STATUS(parse_type_no_plus(cursor_, scratch_));
      if (!cursor_.peek_group(Delimiter::Brace)) {
        return cursor_.expected("`{`");
      }
    }
    return {};
  }

  Status primary() {
    const TokenTree* tree = cursor_.peek();
    if (tree == nullptr || tree->is_punct(',')) {
      return cursor_.expected("an expression");
    }
    if (tree->is_literal() || tree->is_group()) {
      cursor_.advance();
      return {};
    }
    if (cursor_.peek_keyword_in("if while for match")) {
      return block_expression();
    }
    if (cursor_.peek_keyword_in("loop unsafe const try async")) {
      cursor_.advance();
      cursor_.eat_keyword("move");
      return block();
    }
    return path_expression();
  }

  Status block() {
    if (!cursor_.peek_group(Delimiter::Brace)) return cursor_.expected("`{`");
    cursor_.advance();
    return {};
  }

  // `if`, `while`, `for`, `match`: the head runs up to the first brace
  // group (struct literals are not allowed there), then `else` chains.
  Status block_expression() {
    bool is_if = cursor_.peek_keyword("if");
    while (true) {
      cursor_.advance();  // the keyword: `if` again after an `else`
      while (!cursor_.peek_group(Delimiter::Brace)) {
        if (at_end_of_operand()) return cursor_.expected("`{`");
        cursor_.advance();
      }
      cursor_.advance();
      if (!is_if || !cursor_.eat_keyword("else")) return {};
      if (!cursor_.peek_keyword("if")) return block();
    }
  }

  // `<...>` with everything inside, nested angles counted; `->` inside
  // does not close.
  Status angle_brackets() {
    int depth = 0;
    bool after_arrow_start = false;
    do {
      const TokenTree* tree = cursor_.advance();
      if (tree == nullptr) return cursor_.expected("`>`");
      if (tree->is_punct('<')) {
        ++depth;
      } else if (tree->is_punct('>') && !after_arrow_start) {
        --depth;
      }
      after_arrow_start = tree->is_punct('-') && tree->is_joint();
    } while (depth > 0);
    return {};
  }

  // `a::b::<T>::c`, `::a`, `<T as Trait>::f`, then `!(...)` for a macro
  // call or `{...}` for a struct literal.
  Status path_expression() {
    if (cursor_.peek_keyword_in("true false")) {
      cursor_.advance();
      return {};
    }
    if (!peek_path_start(cursor_)) return cursor_.expected("an expression");
    QUARN_TRY_STATUS(
        parse_qualified_path(cursor_, PathStyle::Expr, scratch_));
    if (cursor_.peek_punct('!') && !cursor_.peek_op("!=")) {
      Cursor ahead = cursor_;
      ahead.advance();
      // A visible group: a cursor looks through invisible ones.
      const TokenTree* args = ahead.peek();
      if (args != nullptr && args->is_group()) {
        cursor_ = ahead;
        cursor_.advance();
        return {};
      }
    }
    if (cursor_.peek_group(Delimiter::Brace)) cursor_.advance();
    return {};
  }

  // `?`, `.field`, `.method::<T>(...)`, `.await`, `.0`, calls, indexing.
  Status postfix() {
    while (true) {
      if (cursor_.eat_punct('?')) continue;
      if (cursor_.eat_keyword("as")) {
        QUARN_TRY_STATUS(parse_type_no_plus(cursor_, scratch_));
        continue;
      }
      if (cursor_.peek_group(Delimiter::Parenthesis) ||
          cursor_.peek_group(Delimiter::Bracket)) {
        cursor_.advance();
        continue;
      }
      if (cursor_.peek_punct('.') && !cursor_.peek_op("..")) {
        cursor_.advance();
        const TokenTree* member = cursor_.peek();
        if (member == nullptr ||
            !(member->is_ident() || member->is_literal())) {
          return cursor_.expected("identifier");
        }
        cursor_.advance();
        if (cursor_.eat_op("::")) {
          if (!cursor_.peek_punct('<')) return cursor_.expected("`<`");
          QUARN_TRY_STATUS(angle_brackets());
        }
        continue;
      }
      return {};
    }
  }

  // Takes a binary operator if one follows; `..` may end the expression.
  bool binary_operator() {
    const TokenTree* tree = cursor_.peek();
    if (!is_punct_in(tree, kOperatorChars)) return false;
    if (tree->is_punct('!') && !cursor_.peek_op("!=")) return false;
    if (cursor_.peek_op("=>")) return false;
    bool range = cursor_.peek_op("..");
    if (tree->is_punct('.') && !range) return false;
    // A compound operator arrives as joint characters: `<<=`, `&&`, `..=`.
    const TokenTree* last = cursor_.advance();
    for (int length = 1; length < 3 && last->is_joint(); ++length) {
      if (!is_punct_in(cursor_.peek(), kOperatorChars)) break;
      last = cursor_.advance();
    }
    if (range && at_end_of_operand()) return false;
    return true;
  }

  Cursor& cursor_;
  SyntaxTree scratch_;
};

// A path alone, or the path wrapped in the item it starts.
Status read_meta_item(Cursor& cursor, SyntaxTree& tree) {
  // `::`? identifier (`::` identifier)*; any identifier counts, keywords
  // such as `crate` included.
  NodeId path = tree.open(cursor, NodeKind::MetaPath);
  uint8_t flags = cursor.eat_op("::") ? kNodeLeadingColon : 0;
  size_t segments = 0;
  do {
    if (!cursor.peek_ident()) return cursor.expected("identifier");
    cursor.advance();
    ++segments;
  } while (cursor.eat_op("::"));
  if (segments > 1) flags |= kNodeSeveralSegments;
  tree.node(path).flags = flags;
  tree.finish(path, cursor.position());
  const TokenTree* next = cursor.peek();
  if (peek_single_eq(cursor)) {
    NodeId item = tree.wrap(path, NodeKind::MetaNameValue);
    tree.node(item).anchor = cursor.token_position();
    cursor.advance();
    NodeId value = tree.open(cursor, NodeKind::ConstExpr);
    Cursor value_begin = cursor;
    QUARN_TRY_STATUS(ExpressionExtent(cursor).read());
    tree.finish(value, cursor.position());
    Optional<TokenTree> only = as<ConstExpr>(tree, value).single_token();
    if (only && is_lit_token(*only)) {
      mark_lit(tree, value, value_begin.token_position());
    }
    tree.finish(item, cursor.position());
  } else if (next != nullptr && next->is_group()) {
    // `(`, `[` or `{`: a cursor looks through invisible groups.
    NodeId item = tree.wrap(path, NodeKind::MetaList);
    tree.node(item).anchor = cursor.token_position();
    cursor.advance();
    tree.finish(item, cursor.position());
  }
  return {};
}

}  // namespace

Optional<TokenTree> MetaPath::ident() const {
  if (has(kNodeLeadingColon) || has(kNodeSeveralSegments)) return kNoValue;
  Optional<TokenTree> only = single_token();
  if (!only || !only->is_ident()) return kNoValue;
  return only;
}

Result<NodeId> parse_meta_list(Cursor& cursor, SyntaxTree& tree) {
  NodeId list = tree.open(cursor, NodeKind::MetaItems);
  while (!cursor.eof()) {
    QUARN_TRY_STATUS(read_meta_item(cursor, tree));
    if (cursor.eof()) break;
    if (!cursor.eat_punct(',')) return cursor.expected("`,`");
  }
  tree.finish(list, cursor.position());
  return list;
}

}  // namespace quarn
