#include "select/clean_pattern.h"

#include "base/types.h"
#include "base/utility.h"
#include "syntax/cursor.h"

namespace quarn {

TokenStream clean_pattern_macro(TokenStream input) {
  TokenBuffer buffer(input);
  Cursor cursor = buffer.begin();
  SyntaxTree tree;
  Result<NodeId> root = parse_pattern_no_alternatives(cursor, tree);
  TokenStream out;
  if (root && cursor.eof()) {
    print_without_binding_markers(tree, *root, out);
  } else {
    // Whatever is not one single pattern goes back as it came, for the
    // compiler to judge where it is used.
    out = quarn::move(input);
  }
  return out;
}

void print_without_binding_markers(const SyntaxTree& tree, NodeId root,
                                   TokenStream& out) {
  // Pre-order is source order, so both lists come out in the order the
  // copy meets them. Every marker is inside the groups of the nodes above
  // its own that own one (what is not a node's, such as an invisible group
  // around two alternatives, the copy finds itself); a group is listed
  // once, when the first marker below it is found.
  Array<TokenPosition> markers;
  Array<TokenPosition> groups_with_markers;
  // The group owners above the current node, outermost first. Each is
  // below the one before it by at least one guarded level of the parser,
  // so their number stays within its depth limit.
  struct OpenGroup {
    uint32_t end;  // one past the last node of the owner's subtree
    TokenPosition group;
  };
  constexpr size_t kOpenGroupLimit = kMaxSyntaxDepth + 1;
  OpenGroup open_groups[kOpenGroupLimit];
  size_t open_count = 0;
  size_t listed = 0;  // open_groups[0, listed) are in groups_with_markers
  const uint32_t stop = root.index + tree[root].size;
  for (uint32_t index = root.index; index < stop; ++index) {
    NodeId id{index};
    while (open_count > 0 && open_groups[open_count - 1].end <= index) {
      --open_count;
    }
    if (listed > open_count) listed = open_count;
    // The node's markers, in source order: only identifier patterns hold
    // a `ref`, only they and references a `mut`.
    TokenPosition found[2];
    size_t found_count = 0;
    switch (tree.kind(id)) {
      case NodeKind::IdentPat: {
        const auto ident = as<IdentPat>(tree, id);
        if (ident.by_ref() != nullptr) {
          found[found_count++] = ident.by_ref_position();
        }
        if (ident.mutability() != nullptr) {
          found[found_count++] = ident.mutability_position();
        }
        break;
      }
      case NodeKind::ReferencePat: {
        const auto reference = as<ReferencePat>(tree, id);
        if (reference.mutability() != nullptr) {
          found[found_count++] = reference.mutability_position();
        }
        break;
      }
      // The patterns whose anchor is their group.
      case NodeKind::SlicePat:
      case NodeKind::TuplePat:
      case NodeKind::TupleStructPat:
      case NodeKind::StructPat:
      case NodeKind::ParenPat:
        if (open_count < kOpenGroupLimit) {
          open_groups[open_count++] = {index + tree[id].size, tree[id].anchor};
        }
        break;
      default:
        break;
    }
    if (found_count == 0) continue;
    for (; listed < open_count; ++listed) {
      groups_with_markers.push_back(open_groups[listed].group);
    }
    for (size_t i = 0; i < found_count; ++i) markers.push_back(found[i]);
  }
  tree.buffer().copy_without(tree[root].begin, tree[root].end, markers,
                             groups_with_markers, out);
}

}  // namespace quarn
