#include "syntax/signature.h"

#include "syntax/attr.h"
#include "syntax/pat.h"
#include "syntax/path.h"

namespace quarn {

namespace {

// `self` as a receiver, not the start of a path `self::x`.
bool peek_self(const Cursor& cursor) {
  if (!cursor.peek_keyword("self")) return false;
  Cursor after = cursor;
  after.advance();
  return !after.peek_op("::");
}

// `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`;
// the cursor moves past it only when it is one, and `flags` and `self_at`
// then say what was written.
bool eat_receiver(Cursor& cursor, uint8_t& flags, TokenPosition& self_at) {
  Cursor ahead = cursor;
  uint8_t written = 0;
  if (ahead.eat_punct('&')) {
    written |= kNodeByReference;
    if (ahead.peek_lifetime()) {
      if (!parse_lifetime(ahead)) return false;
      written |= kNodeHasLifetime;
    }
  }
  if (ahead.eat_keyword("mut")) written |= kNodeMutable;
  if (!peek_self(ahead)) return false;
  self_at = ahead.token_position();
  ahead.advance();
  cursor = ahead;
  flags = written;
  return true;
}

Status parse_fn_param(Cursor& cursor, SyntaxTree& tree) {
  NodeId param = tree.open(cursor, NodeKind::TypedParam);
  QUARN_TRY_STATUS(skip_outer_attributes(cursor));
  Cursor pattern_begin = cursor;
  uint8_t flags = 0;
  TokenPosition self_at;
  if (cursor.eat_op("...")) {
    tree.node(param).kind = NodeKind::VariadicParam;
  } else if (eat_receiver(cursor, flags, self_at)) {
    tree.node(param).kind = NodeKind::ReceiverParam;
    tree.node(param).anchor = self_at;
    if (peek_single_colon(cursor)) {
      cursor.advance();
      flags |= kNodeHasType;
      QUARN_TRY_STATUS(parse_type(cursor, tree));
    }
  } else {
    // A single pattern (no top-level `|`) and `:`; without the `:` it is a
    // bare type, as 2015 trait methods may write.
    NodeId pattern_root = tree.next_id();
    auto pattern = parse_pattern_no_alternatives(cursor, tree);
    if (pattern && peek_single_colon(cursor)) {
      flags |= kNodeHasPattern;
      tree.node(param).anchor = cursor.token_position();
      cursor.advance();  // the `:`
      if (cursor.eat_op("...")) {
        tree.node(param).kind = NodeKind::VariadicParam;
      } else {
        QUARN_TRY_STATUS(parse_type(cursor, tree));
      }
    } else {
      tree.truncate(pattern_root);
      cursor = pattern_begin;
      auto type = parse_type(cursor, tree);
      if (!type) {
        if (!pattern) return pattern.error();
        return type.error();
      }
    }
  }
  tree.node(param).flags = flags;
  tree.finish(param, cursor.position());
  return {};
}

Status parse_fn_params(Cursor& inside, SyntaxTree& tree) {
  NodeId params = tree.open(inside, NodeKind::FnParams);
  while (!inside.eof()) {
    NodeId param = tree.next_id();
    QUARN_TRY_STATUS(parse_fn_param(inside, tree));
    bool variadic = tree.kind(param) == NodeKind::VariadicParam;
    if (!inside.eat_punct(',') && !inside.eof()) {
      return inside.expected("`,` or `)`");
    }
    if (variadic && !inside.eof()) return inside.expected("`)`");
  }
  tree.finish(params, inside.position());
  return {};
}

}  // namespace

Result<NodeId> parse_signature(Cursor& cursor, SyntaxTree& tree) {
  NodeId signature = tree.open(cursor, NodeKind::Signature);
  uint8_t flags = 0;
  if (cursor.eat_keyword("const")) flags |= kNodeConst;
  if (cursor.eat_keyword("async")) flags |= kNodeAsync;
  if (cursor.eat_keyword("unsafe")) flags |= kNodeUnsafe;
  if (cursor.eat_keyword("extern")) {
    flags |= kNodeExtern;
    if (cursor.peek() != nullptr && cursor.peek()->is_literal()) {
      cursor.advance();
    }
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
  QUARN_TRY_STATUS(parse_fn_params(inside, tree));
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
  Cursor after_fn = at_anchor();
  after_fn.advance();
  return *after_fn.peek();
}

bool Signature::is_variadic() const {
  NodeChildren all = parameters();
  if (all.empty()) return false;
  return tree_->kind(all[all.count() - 1]) == NodeKind::VariadicParam;
}

void Signature::print_without_async(TokenStream& out) const {
  if (!is_async()) return print(*tree_, id_, out);
  Cursor async_token = tree_->at(node().begin);
  if (has(kNodeConst)) async_token.advance();
  Array<TokenPosition> omitted;
  omitted.push_back(async_token.token_position());
  tree_->buffer().copy_without(node().begin, node().end, omitted, {}, out);
}

TokenStream FnParamView::attributes() const {
  Cursor cursor = tree_->at(node().begin);
  (void)skip_outer_attributes(cursor);
  return between(node().begin, cursor.position());
}

const TokenTree* ReceiverParam::lifetime() const {
  if (!has(kNodeHasLifetime)) return nullptr;
  // `&` `'` name [`mut`] `self`: the name is two or three before `self`.
  Cursor cursor = tree_->at(node().begin);
  (void)skip_outer_attributes(cursor);
  return cursor.peek_nth(2);
}

TokenStream ReceiverParam::receiver() const {
  Cursor cursor = tree_->at(node().begin);
  (void)skip_outer_attributes(cursor);
  Cursor after_self = at_anchor();
  after_self.advance();
  return between(cursor.position(), after_self.position());
}

Optional<NodeId> ReceiverParam::type() const {
  return first_child_if(kNodeHasType);
}

Optional<NodeId> TypedParam::pattern() const {
  return first_child_if(kNodeHasPattern);
}

Optional<NodeId> VariadicParam::pattern() const {
  return first_child_if(kNodeHasPattern);
}

}  // namespace quarn
