#ifndef QUARN_SYNTAX_TREE_H_
#define QUARN_SYNTAX_TREE_H_

#include "base/array.h"
#include "base/optional.h"
#include "base/types.h"
#include "errors/result.h"
#include "syntax/cursor.h"
#include "tokens/token_stream.h"

namespace quarn {

// What a node of a syntax tree is: patterns (pat.h), then types, paths,
// generics and function parameters (ty.h, path.h, generics.h,
// signature.h), then the parts of an item (attr.h, visibility.h,
// signature.h), attribute arguments (meta.h) and literals (lit.h).
enum class NodeKind : uint8_t {
  IdentPat,        // `ref mut name @ sub`
  ReferencePat,    // `&mut inner`
  OrPat,           // `a | b`
  SlicePat,        // `[a, b]`
  StructPat,       // `Path { field: p, .. }`
  FieldPat,        // one field of a struct pattern: `#[a] member: p`, `ref x`
  TuplePat,        // `()`, `(p,)`, `(..)`, `(a, b)`
  TupleStructPat,  // `Path(a, b)`
  TypePat,         // `p: Type`, in parameters only
  ParenPat,        // `(p)`
  ConstBlockPat,   // `const { ... }`
  LitPat,          // `42`, `-1.5`, `"s"`, `true`
  MacroPat,        // `m!(...)`, tokens not looked into
  PathPat,         // `None::<T>`, `<T as Tr>::C`, `a::B`
  RangePat,        // `a..=b`, `a..b`, `a..`, `..=b`, `..b`, `a...b`
  RestPat,         // `..`
  VerbatimPat,     // `box p`: kept as read
  WildPat,         // `_`

  // Types, from PathType to MacroType in one run: is_type (ty.h) tests
  // the range.
  PathType,         // `Vec<T>`, `<T as Tr>::A`
  ReferenceType,    // `&'a mut T`
  RawPointerType,   // `*const T`
  SliceType,        // `[T]`
  ArrayType,        // `[T; N]`
  TupleType,        // `()`, `(T,)`, `(A, B)`
  ParenType,        // `(T)`
  NeverType,        // `!`
  InferType,        // `_`
  BareFnType,       // `for<'a> unsafe extern "C" fn(&'a u8, ...) -> R`
  ImplTraitType,    // `impl A + 'a`
  TraitObjectType,  // `dyn A + Send`, and the bare `A + Send` of 2015
  MacroType,        // `m!(...)`
  // A constant expression kept as read: an array's length, a const
  // parameter's default, an associated constant's value, the value of an
  // attribute's `name = value`.
  ConstExpr,

  // Paths.
  Path,           // `::a::B<T>`
  QualifiedPath,  // `<T as Tr>::rest`, `<T>::rest`
  PathSegment,    // `Vec::<T>`, `Fn(A) -> B`, `self`

  // Generic arguments that are not types (those are type nodes).
  LifetimeArg,     // `'a`
  ConstArg,        // `3`, `-1`, `{ N + 1 }`, `true`
  AssocTypeArg,    // `Item = T`
  AssocConstArg,   // `N = 3`
  ConstraintArg,   // `Item: Bound`

  // Bounds, the children of a Bounds list.
  Bounds,          // `A + 'a + use<T>`, maybe empty or with a trailing `+`
  TraitBound,      // `Tr`, `?Sized`, `for<'a> Fn(&'a T)`, `(Tr)`, `~const Tr`
  LifetimeBound,   // `'a`
  UseBound,        // `use<'a, T>`

  // Generics.
  GenericParams,      // `<'a, T, const N: usize>`, or nothing
  LifetimeParam,      // `'a: 'b + 'c`
  TypeParam,          // `T: A + B = u8`
  ConstParam,         // `const N: usize = 3`
  WhereClause,        // `where ...`, or nothing
  LifetimePredicate,  // `'a: 'b + 'c`
  TypePredicate,      // `for<'a> T: Bound<'a>`

  // Function parameters, the children of a FnParams list.
  FnParams,        // what the parentheses of a signature hold
  ReceiverParam,   // `self`, `&'a mut self`, `self: Box<Self>`
  TypedParam,      // `pattern: Type`, or a bare type in 2015 trait methods
  VariadicParam,   // `...`, `pattern: ...`

  // The parts of an item.
  Attribute,       // `#[...]`, `#![...]`
  Visibility,      // `pub`, `pub(crate)`, `pub(in a::b)`, or nothing
  Signature,       // `async unsafe fn f<T>(x: T) -> R where T: A`
  FnBody,          // `{ ... }`: the group, its contents not looked into

  // Attribute arguments (meta.h).
  MetaItems,       // `a, b = 1, c(...)`: items separated by `,`
  MetaPath,        // `a::b`, `::a`, `crate`: a word, or the path of the others
  MetaNameValue,   // `path = expression`
  MetaList,        // `path(...)`, `path[...]`, `path{...}`
  Lit,             // `"s"`, `4u8`, `true`: one literal token (lit.h)
};

// A node's index in its tree, passed by value.
struct NodeId {
  uint32_t index = 0;
  friend bool operator==(NodeId a, NodeId b) { return a.index == b.index; }
  friend bool operator!=(NodeId a, NodeId b) { return a.index != b.index; }
};

// Every parser of the grammar returns one: a plain record, passed back in
// registers with nothing to clean up.
template <>
inline constexpr bool kPlainResult<NodeId> = true;

// Per-kind facts a view needs that the tokens alone would make it parse
// again: which optional parts were written.
enum NodeFlag : uint8_t {
  kNodeByRef = 1,           // IdentPat: `ref`
  kNodeMutable = 2,         // IdentPat, ReferencePat: `mut`
  kNodeHasSubpattern = 4,   // IdentPat: `@ sub`
  kNodeLeadingVert = 8,     // OrPat: a `|` before the first case
  kNodeHasRest = 16,        // StructPat: `..`
  kNodeHasMember = 32,      // FieldPat: `member:` (not shorthand)

  // The type grammar's nodes reuse the bits: each kind has its own.
  kNodeHasLifetime = 1,      // ReferenceType, ReceiverParam: `'a`
  kNodeSeveralSegments = 2,  // MetaPath: `a::b`
  kNodeInner = 2,            // Attribute: `#![...]`
  kNodeConst = 1,            // Signature: `const`
  kNodeAsync = 2,            // Signature: `async`
  kNodeUnsafe = 8,           // Signature: `unsafe`
  kNodeExtern = 16,          // Signature: `extern`, with its ABI if written
  kNodeHasPattern = 1,       // TypedParam, VariadicParam: `pattern:`
  kNodeParenthesized = 1,    // TraitBound: `(Tr)`
  kNodeHasOutput = 4,        // BareFnType, PathSegment, Signature: `-> R`
  kNodeHasType = 4,          // ReceiverParam: `: Type`
  kNodeVariadic = 8,         // BareFnType: `...` last
  kNodeByReference = 8,      // ReceiverParam: `&`
  kNodeLeadingColon = 16,    // Path: `::` first
  kNodeHasBounds = 16,       // LifetimeParam, TypeParam: `:` written
  kNodeHasTrait = 32,        // QualifiedPath: `as Tr`
  kNodeHasDefault = 32,      // TypeParam, ConstParam: `= ...`
  kNodeAngleArguments = 64,  // PathSegment: `<...>` (or `::<...>`)
  kNodeDyn = 64,             // TraitObjectType: `dyn` written
  kNodeParenArguments = 128, // PathSegment: `(...)`
};

// One node. It covers the trees between two positions of one level of the
// buffer it was parsed from, so printing it is a copy of that range.
struct SyntaxNode {
  NodeKind kind;
  uint8_t flags;
  // This node and all below it: the next sibling is `size` nodes on.
  uint32_t size;
  TokenPosition begin;
  TokenPosition end;
  // The token a view starts from (the kind's documentation in pat.h says
  // which): the position of that token itself, inside invisible groups.
  TokenPosition anchor;
};

// Nodes in pre-order: a parent before its children, children in source
// order, each subtree contiguous. The parser writes a parent when it
// starts and fills in its size when done, so a tree is one array
// appended to, and a walk in index order meets tokens in source order,
// which is what a range copy with tokens left out needs.
//
// A tree points into the TokenBuffer it was parsed from (and that buffer
// into the streams it lays out): both must outlive the tree.
class SyntaxTree {
 public:
  [[nodiscard]] const SyntaxNode& operator[](NodeId id) const {
    return nodes_[id.index];
  }
  [[nodiscard]] NodeKind kind(NodeId id) const { return nodes_[id.index].kind; }
  [[nodiscard]] size_t size() const { return nodes_.size(); }
  [[nodiscard]] TokenBuffer& buffer() const { return *buffer_; }
  // A cursor of the tree's buffer at `position`.
  [[nodiscard]] Cursor at(TokenPosition position) const {
    return buffer_->at(position);
  }

  // For parsers. A node of `kind` starting at `begin`; its size and end
  // are set by finish().
  NodeId open(TokenBuffer& buffer, NodeKind kind, TokenPosition begin);
  // The same at the cursor's position.
  NodeId open(const Cursor& start, NodeKind kind) {
    return open(start.buffer(), kind, start.position());
  }
  void finish(NodeId id, TokenPosition end);
  // Puts a new node of `kind` in front of the finished subtree `first`
  // and the nodes after it, making them its children (`a | b` is known to
  // be alternatives only after `a`).
  NodeId wrap(NodeId first, NodeKind kind);
  // Drops `id` and everything after it (a pattern read only to check it).
  void truncate(NodeId id);
  SyntaxNode& node(NodeId id) { return nodes_[id.index]; }
  [[nodiscard]] NodeId next_id() const {
    return NodeId{static_cast<uint32_t>(nodes_.size())};
  }

 private:
  Array<SyntaxNode> nodes_;
  TokenBuffer* buffer_ = nullptr;
};

// The children of a node, in source order.
class NodeChildren {
 public:
  class iterator {
   public:
    iterator(const SyntaxTree* tree, uint32_t index)
        : tree_(tree), index_(index) {}
    NodeId operator*() const { return NodeId{index_}; }
    iterator& operator++() {
      index_ += (*tree_)[NodeId{index_}].size;
      return *this;
    }
    friend bool operator!=(iterator a, iterator b) {
      return a.index_ != b.index_;
    }

   private:
    const SyntaxTree* tree_;
    uint32_t index_;
  };

  NodeChildren(const SyntaxTree& tree, NodeId parent)
      : tree_(&tree),
        first_(parent.index + 1),
        end_(parent.index + tree[parent].size) {}
  // The siblings from `first` up to `end`.
  NodeChildren(const SyntaxTree& tree, NodeId first, NodeId end)
      : tree_(&tree), first_(first.index), end_(end.index) {}
  [[nodiscard]] iterator begin() const { return {tree_, first_}; }
  [[nodiscard]] iterator end() const { return {tree_, end_}; }
  [[nodiscard]] bool empty() const { return first_ == end_; }
  // Only the tests and tools count or index children: inline, the macros'
  // build emits neither.
  [[nodiscard]] size_t count() const {
    size_t n = 0;
    for (iterator it = begin(); it != end(); ++it) ++n;
    return n;
  }
  // The child `n` (0 is the first). Precondition: n < count().
  [[nodiscard]] NodeId operator[](size_t n) const {
    iterator it = begin();
    for (size_t i = 0; i < n; ++i) ++it;
    return *it;
  }

 private:
  const SyntaxTree* tree_;
  uint32_t first_;
  uint32_t end_;
};

// What every view of a node holds: the tree and the node. A view is two
// words, made by as<View>(tree, id), which checks the kind: a node of
// another kind gives an empty view, false in a condition, whose parts must
// not be asked for. A part that only the tests and tools read is defined
// in its view's class: the macros' build, which never calls it, then
// emits no code for it.
class NodeView {
 public:
  explicit operator bool() const { return tree_ != nullptr; }
  [[nodiscard]] NodeId id() const { return id_; }
  [[nodiscard]] const SyntaxNode& node() const { return (*tree_)[id_]; }
  [[nodiscard]] const SyntaxTree& tree() const { return *tree_; }
  // The node's tokens as read.
  [[nodiscard]] TokenStream tokens() const;
  // The node's tokens when they are one tree, looked into through
  // invisible groups that hold exactly one tree (what a declarative macro
  // hands over); none when there are more or fewer.
  [[nodiscard]] Optional<TokenTree> single_token() const;

 protected:
  NodeView() = default;
  NodeView(const SyntaxTree& tree, NodeId id) : tree_(&tree), id_(id) {}
  [[nodiscard]] bool has(NodeFlag flag) const {
    return (node().flags & flag) != 0;
  }
  [[nodiscard]] const TokenTree& anchor() const;
  [[nodiscard]] Cursor at_anchor() const { return tree_->at(node().anchor); }
  [[nodiscard]] NodeChildren children() const { return {*tree_, id_}; }
  [[nodiscard]] NodeId first_child() const { return NodeId{id_.index + 1}; }
  // The child after `child`.
  [[nodiscard]] NodeId next(NodeId child) const {
    return NodeId{child.index + (*tree_)[child].size};
  }
  // The last child. Precondition: there is one.
  [[nodiscard]] NodeId last_child() const;
  // The first or last child when the part it stands for is `written`
  // (a flag of the node), else none.
  [[nodiscard]] Optional<NodeId> first_child_if(NodeFlag written) const {
    if (!has(written)) return kNoValue;
    return first_child();
  }
  [[nodiscard]] Optional<NodeId> last_child_if(NodeFlag written) const {
    if (!has(written)) return kNoValue;
    return last_child();
  }
  // The tokens between two positions of this node's level.
  [[nodiscard]] TokenStream between(TokenPosition begin,
                                    TokenPosition end) const;

  const SyntaxTree* tree_ = nullptr;
  NodeId id_;
};

// The view of `id` when the node is of the view's kind, else an empty one.
template <typename View>
View as(const SyntaxTree& tree, NodeId id) {
  View view;
  if (tree.kind(id) == View::kKind) {
    view.tree_ = &tree;
    view.id_ = id;
  }
  return view;
}

// What each view class declares: its kind and the constructors as<> uses,
// inherited from `Base`, the view it extends.
#define QUARN_NODE_VIEW_OF(Name, Base)             \
 public:                                           \
  static constexpr NodeKind kKind = NodeKind::Name; \
                                                   \
 private:                                          \
  template <typename View>                         \
  friend View as(const SyntaxTree&, NodeId);       \
  using Base::Base;                                \
                                                   \
 public:
#define QUARN_NODE_VIEW(Name) QUARN_NODE_VIEW_OF(Name, NodeView)

// Appends the node's tokens exactly as read: every tree of its range,
// groups by the tree that came in (the host's own, by handle).
void print(const SyntaxTree& tree, NodeId id, TokenStream& out);

}  // namespace quarn

#endif  // QUARN_SYNTAX_TREE_H_
