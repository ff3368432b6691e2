#ifndef QUARN_SYNTAX_PAT_H_
#define QUARN_SYNTAX_PAT_H_

#include "base/optional.h"
#include "errors/result.h"
#include "syntax/cursor.h"
#include "syntax/tree.h"
#include "tokens/token_stream.h"

namespace quarn {

// Patterns are read into a SyntaxTree (see tree.h): one node per pattern,
// covering its tokens, and printed by copying them. The views below name
// the parts of one kind each (NodeView, as<View>: tree.h).

// One pattern without top-level alternatives and without a leading `|`
// (the grammar's PatternNoTopAlt): `a | b` stops before the `|`. Appends
// the pattern's nodes to `tree` and returns its root; after a failure the
// tree holds what was read up to it.
Result<NodeId> parse_pattern_no_alternatives(Cursor& cursor, SyntaxTree& tree);
// A pattern with alternatives and an optional leading `|`.
Result<NodeId> parse_pattern(Cursor& cursor, SyntaxTree& tree);
// A parameter's pattern: one without alternatives, then `: Type` when a
// `:` follows (closure parameters may leave the type out).
Result<NodeId> parse_pattern_with_type(Cursor& cursor, SyntaxTree& tree);

// `ref mut name @ sub`; its anchor is the name.
class IdentPat : public NodeView {
  QUARN_NODE_VIEW(IdentPat)
  [[nodiscard]] const TokenTree* by_ref() const;
  [[nodiscard]] const TokenTree* mutability() const;
  [[nodiscard]] const TokenTree& name() const { return anchor(); }
  [[nodiscard]] const TokenTree* at_sign() const {
    if (!has(kNodeHasSubpattern)) return nullptr;
    Cursor c = at_anchor();
    c.advance();
    return c.peek();
  }
  [[nodiscard]] Optional<NodeId> subpattern() const {
    return first_child_if(kNodeHasSubpattern);
  }
  // Where `ref` and `mut` stand, for an edit that leaves them out;
  // Cursor::token_position. Precondition: written.
  [[nodiscard]] TokenPosition by_ref_position() const;
  [[nodiscard]] TokenPosition mutability_position() const;
};

// `&mut inner`, one `&` each (`&&p` arrives as two `&` and is two
// references); its anchor is the `&`.
class ReferencePat : public NodeView {
  QUARN_NODE_VIEW(ReferencePat)
  [[nodiscard]] const TokenTree& ampersand() const { return anchor(); }
  [[nodiscard]] const TokenTree* mutability() const;
  [[nodiscard]] TokenPosition mutability_position() const;
  [[nodiscard]] NodeId inner() const { return first_child(); }
};

// `| a | b`: the cases are the children.
class OrPat : public NodeView {
  QUARN_NODE_VIEW(OrPat)
  [[nodiscard]] const TokenTree* leading_vert() const {
    return has(kNodeLeadingVert) ? tree_->at(node().begin).peek() : nullptr;
  }
  [[nodiscard]] NodeChildren cases() const { return children(); }
};

// `[a, b]`; its anchor is the group.
class SlicePat : public NodeView {
  QUARN_NODE_VIEW(SlicePat)
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeChildren elements() const { return children(); }
};

// `(a, b)`, `(a,)`, `()`, `(..)`; its anchor is the group.
class TuplePat : public NodeView {
  QUARN_NODE_VIEW(TuplePat)
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeChildren elements() const { return children(); }
};

// `(p)`, which means `p`; its anchor is the group.
class ParenPat : public NodeView {
  QUARN_NODE_VIEW(ParenPat)
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeId inner() const { return first_child(); }
};

// `Path(a, b)`; its anchor is the group.
class TupleStructPat : public NodeView {
  QUARN_NODE_VIEW(TupleStructPat)
  [[nodiscard]] TokenStream path() const {
    return between(node().begin, node().anchor);
  }
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeChildren elements() const { return children(); }
};

// `Path { field, .. }`; its anchor is the braces. The fields are FieldPat
// nodes.
class StructPat : public NodeView {
  QUARN_NODE_VIEW(StructPat)
  [[nodiscard]] TokenStream path() const {
    return between(node().begin, node().anchor);
  }
  [[nodiscard]] const TokenTree& group() const { return anchor(); }
  [[nodiscard]] NodeChildren fields() const { return children(); }
  // `..` with its attributes as read; empty when not written.
  [[nodiscard]] TokenStream rest() const {
    if (!has(kNodeHasRest)) return TokenStream();
    Cursor c = at_anchor().enter();
    if (!fields().empty()) {
      // Past the last field and the comma the parser required after it.
      c = tree_->at((*tree_)[last_child()].end);
      c.advance();
    }
    return c.rest();
  }
};

// One field of a struct pattern: its outer attributes, then `member: p`
// or the shorthand `ref mut x` (or `box x`), whose identifier names the
// member. Its anchor is the member when written.
class FieldPat : public NodeView {
  QUARN_NODE_VIEW(FieldPat)
  [[nodiscard]] TokenStream attributes() const {
    TokenPosition end =
        has(kNodeHasMember) ? node().anchor : (*tree_)[pattern()].begin;
    return between(node().begin, end);
  }
  // An identifier or a tuple index (`0: x`); null in shorthand.
  [[nodiscard]] const TokenTree* member() const {
    return has(kNodeHasMember) ? &anchor() : nullptr;
  }
  [[nodiscard]] NodeId pattern() const { return first_child(); }
};

// `p: Type`; its anchor is the `:`.
class TypePat : public NodeView {
  QUARN_NODE_VIEW(TypePat)
  [[nodiscard]] NodeId pattern() const { return first_child(); }
  [[nodiscard]] const TokenTree& colon() const { return anchor(); }
  [[nodiscard]] TokenStream type() const {
    Cursor c = at_anchor();
    c.advance();
    return between(c.position(), node().end);
  }
};

// The leaves: read whole, their parts are their tokens.
#define QUARN_LEAF_PATTERN_VIEW(Name) \
  class Name : public NodeView {       \
    QUARN_NODE_VIEW(Name)              \
  };
QUARN_LEAF_PATTERN_VIEW(ConstBlockPat)  // `const { ... }`
QUARN_LEAF_PATTERN_VIEW(LitPat)         // `42`, `-1.5`, `"s"`, `true`
QUARN_LEAF_PATTERN_VIEW(MacroPat)       // `m!(...)`
QUARN_LEAF_PATTERN_VIEW(PathPat)        // `None::<T>`, `<T as Tr>::C`
QUARN_LEAF_PATTERN_VIEW(RangePat)       // `a..=b`, `..b`, `a..`
QUARN_LEAF_PATTERN_VIEW(RestPat)        // `..`
QUARN_LEAF_PATTERN_VIEW(VerbatimPat)    // `box p`
QUARN_LEAF_PATTERN_VIEW(WildPat)        // `_`
#undef QUARN_LEAF_PATTERN_VIEW

}  // namespace quarn

#endif  // QUARN_SYNTAX_PAT_H_
