/*
 * Reads a function signature from a token cursor into syntax nodes, and answers a view's questions
 * about one by going back to the tokens. Nodes are appended parent first, and finishing a node
 * counts everything appended since it was opened, so nodes of an abandoned attempt must be dropped
 * before that. Qualifiers, generics, the parenthesised parameters, return type and where clause
 * are read in that order. The views find children by position and optional parts by flag, so both
 * must agree with what was parsed.
 */
#include "syntax/signature.h"

#include "syntax/attr.h"
#include "syntax/pat.h"
#include "syntax/path.h"

namespace quarn {

namespace {

// `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`,
// but not the start of a path `self::x`; the cursor moves past it only
// when it is one, and `param` then becomes a ReceiverParam that says what
// was written.
bool eat_receiver(Cursor& cursor, SyntaxNode& param) {
  Cursor ahead = cursor;
  uint8_t written = 0;
  if (ahead.eat_punct('&')) {
    written |= kNodeByReference;
    if (ahead.peek_lifetime()) {
      // A lifetime is two tokens, the `'` and its name, hence two steps.
      ahead.advance();
      ahead.advance();
      written |= kNodeHasLifetime;
    }
  }
  if (ahead.eat_keyword("mut")) written |= kNodeMutable;
  if (!ahead.peek_keyword("self")) return false;
  TokenPosition self_at = ahead.token_position();
  ahead.advance();
  if (ahead.peek_op("::")) return false;
  cursor = ahead;
  // `param` refers into the tree's node array, so nothing here may append a node, which could move
  // it.
  param.kind = NodeKind::ReceiverParam;
  param.flags = written;
  param.anchor = self_at;
  return true;
}

Status parse_fn_param(Cursor& cursor, SyntaxTree& tree) {
  NodeId param = tree.open(cursor, NodeKind::TypedParam);
  QUARN_TRY_STATUS(skip_outer_attributes(cursor));
  Cursor pattern_begin = cursor;
  if (cursor.eat_op("...")) {
    tree.node(param).kind = NodeKind::VariadicParam;
  } else if (eat_receiver(cursor, tree.node(param))) {
    if (peek_single_colon(cursor)) {
      cursor.advance();
      // Added with `|=` to keep the `&`, lifetime and `mut` flags that eat_receiver has just set.
      tree.node(param).flags |= kNodeHasType;
      QUARN_TRY_STATUS(parse_type(cursor, tree));
    }
  } else {
    // A single pattern (no top-level `|`) and `:`; without the `:` it is a
    // bare type, as 2015 trait methods may write.
    NodeId pattern_root = tree.next_id();
    auto pattern = parse_pattern_no_alternatives(cursor, tree);
    if (pattern && peek_single_colon(cursor)) {
      tree.node(param).flags |= kNodeHasPattern;
      tree.node(param).anchor = cursor.token_position();
      cursor.advance();  // the `:`
      if (cursor.eat_op("...")) {
        tree.node(param).kind = NodeKind::VariadicParam;
      } else {
        QUARN_TRY_STATUS(parse_type(cursor, tree));
      }
    } else {
      // For a bare `u8` the pattern attempt may succeed with no `:` after it. Its nodes must go,
      // or they would be counted as children of the parameter ahead of the type.
      tree.truncate(pattern_root);
      cursor = pattern_begin;
      auto type = parse_type(cursor, tree);
      if (!type) {
        // When both readings fail, the pattern's error is the one reported.
        if (!pattern) return pattern.error();
        return type.error();
      }
    }
  }
  tree.finish(param, cursor.position());
  return {};
}

}  // namespace

Result<NodeId> parse_signature(Cursor& cursor, SyntaxTree& tree) {
  NodeId signature = tree.open(cursor, NodeKind::Signature);
  struct Qualifier {
    const char* word;
    NodeFlag flag;
  };
  // In the order they must be written.
  static constexpr Qualifier kQualifiers[] = {
      {"const", kNodeConst},
      {"async", kNodeAsync},
      {"unsafe", kNodeUnsafe},
      {"extern", kNodeExtern},
  };
  uint8_t flags = 0;
  // Each word is tried once, in order: `async unsafe` gives 2 | 8 = 10, while in `unsafe const fn`
  // the `const` is left over and fails the `fn` check below.
  for (const Qualifier& qualifier : kQualifiers) {
    if (cursor.eat_keyword(qualifier.word)) flags |= qualifier.flag;
  }
  // `extern` was the last: its ABI string follows it.
  if ((flags & kNodeExtern) != 0 && cursor.peek() != nullptr &&
      cursor.peek()->is_literal()) {
    cursor.advance();
  }
  if (!cursor.peek_keyword("fn")) return cursor.expected("`fn`");
  tree.node(signature).anchor = cursor.token_position();
  cursor.advance();
  const TokenTree* name = cursor.peek();
  if (name == nullptr || !name->is_ident() || is_reserved_word(*name) ||
      name->is_keyword("_")) {
    return cursor.expected("identifier");
  }
  cursor.advance();
  QUARN_TRY_STATUS(parse_generics(cursor, tree));
  if (!cursor.peek_group(Delimiter::Parenthesis)) {
    return cursor.expected("`(`");
  }
  Cursor inside = cursor.enter();
  cursor.advance();
  NodeId params = tree.open(inside, NodeKind::FnParams);
  while (!inside.eof()) {
    // parse_fn_param opens the parameter's node before any other, so the next free id will be its
    // id.
    NodeId param = tree.next_id();
    QUARN_TRY_STATUS(parse_fn_param(inside, tree));
    bool variadic = tree.kind(param) == NodeKind::VariadicParam;
    if (!inside.eat_punct(',') && !inside.eof()) {
      return inside.expected("`,` or `)`");
    }
    // A comma may follow `...`, but another parameter may not.
    if (variadic && !inside.eof()) return inside.expected("`)`");
  }
  tree.finish(params, inside.position());
  if (cursor.eat_op("->")) {
    flags |= kNodeHasOutput;
    QUARN_TRY_STATUS(parse_type(cursor, tree));
  }
  QUARN_TRY_STATUS(parse_where_clause(cursor, tree));
  tree.node(signature).flags = flags;
  tree.finish(signature, cursor.position());
  return signature;
}

const TokenTree& Signature::name() const {
  // parse_signature accepted an identifier right after the `fn` anchor, so the peek finds a token.
  Cursor after_fn = at_anchor();
  after_fn.advance();
  return *after_fn.peek();
}

void Signature::print_without_async(TokenStream& out) const {
  if (!has(kNodeAsync)) return print(*tree_, id_, out);
  Cursor async_token = tree_->at(node().begin);
  // The fixed qualifier order puts `async` first, or second after `const`: `const async fn f()`
  // prints as `const fn f()`.
  if (has(kNodeConst)) async_token.advance();
  Array<TokenPosition> omitted;
  omitted.push_back(async_token.token_position());
  tree_->buffer().copy_without(node().begin, node().end, omitted, {}, out);
}

}  // namespace quarn
