/*
 * Renders parsed syntax nodes as short strings that a test can compare with a literal. A parse
 * function wrapped by into_new_tree gets a fresh tree and comes back as a ParsedNode, which keeps
 * tree and root together. From there shape picks a format by node kind and reaches the children
 * through itself, shape_list and optional_shape, while node_text prints a node's tokens. The
 * shapes are lossy: qualifiers, binders and macro arguments are left out, so a matching shape does
 * not prove that those were read.
 */
#ifndef QUARN_TESTS_UNIT_SYNTAX_SHAPE_H_
#define QUARN_TESTS_UNIT_SYNTAX_SHAPE_H_

// A compact dump of the type grammar's nodes, read through their views,
// for the grammar tests to compare: what each view names, nested.

#include <memory>
#include <string>

#include "syntax/generics.h"
#include "syntax/path.h"
#include "syntax/signature.h"
#include "syntax/tree.h"
#include "syntax/ty.h"
#include "test_support.h"

namespace quarn {

// A tree and the root a parse returned, in the shape expect_round_trip
// and expect_failure take.
struct ParsedNode {
  // The root is an id to be looked up in this tree, so the two travel together; shared ownership
  // lets copies of the node keep the tree alive.
  std::shared_ptr<SyntaxTree> tree;
  Result<NodeId> root;
  [[nodiscard]] bool has_value() const { return root.has_value(); }
  [[nodiscard]] SyntaxError error() const { return root.error(); }
  // Gives back the node itself instead of the id, so code written for a Result can say *parsed and
  // still have the tree at hand for print.
  const ParsedNode& operator*() const { return *this; }
  const ParsedNode* operator->() const { return this; }
};

// Needs a successful parse, since the root is dereferenced without a check.
inline void print(const ParsedNode& parsed, TokenStream& out) {
  print(*parsed.tree, *parsed.root, out);
}

// A parse (Cursor&, SyntaxTree&) -> Result<NodeId> as one of Cursor&.
template <typename Parse>
auto into_new_tree(Parse parse) {
  // The parse is captured by copy, so the callable may outlive this call. The cursor goes through
  // by reference, so the caller sees how far the parse advanced.
  return [parse](Cursor& cursor) {
    auto tree = std::make_shared<SyntaxTree>();
    Result<NodeId> root = parse(cursor, *tree);
    return ParsedNode{std::move(tree), std::move(root)};
  };
}

inline std::string text_of(const TokenTree& tree) {
  return std::string(tree.text());
}

inline std::string node_text(const SyntaxTree& tree, NodeId id) {
  TokenStream out;
  print(tree, id, out);
  return to_text(out);
}

// Declared ahead because shape_list and optional_shape call it and it calls them.
inline std::string shape(const SyntaxTree& tree, NodeId id);

// An empty list gives an empty string, so the type () shows as Tuple().
inline std::string shape_list(const SyntaxTree& tree, NodeChildren nodes,
                              const char* separator) {
  std::string out;
  bool first = true;
  for (NodeId id : nodes) {
    if (!first) out += separator;
    first = false;
    out += shape(tree, id);
  }
  return out;
}

// The prefix appears together with the node: a missing return type adds nothing, not a dangling
// arrow.
inline std::string optional_shape(const SyntaxTree& tree, Optional<NodeId> id,
                                  const char* before) {
  return id ? before + shape(tree, *id) : "";
}

inline std::string shape(const SyntaxTree& tree, NodeId id) {
  switch (tree.kind(id)) {
    case NodeKind::PathType:
      return "Path(" + shape(tree, as<PathType>(tree, id).path()) + ")";
    case NodeKind::Path: {
      Path path = as<Path>(tree, id);
      return (path.leading_colon() ? "::" : "") +
             shape_list(tree, path.segments(), "::");
    }
    case NodeKind::QualifiedPath: {
      QualifiedPath path = as<QualifiedPath>(tree, id);
      std::string out = "<" + shape(tree, path.self_type());
      // An empty trait path tests false, so <T>::A gives <Path(T)>::A, and <T as Tr>::A gives
      // <Path(T) as Tr>::A.
      if (Path trait = path.trait_path()) out += " as " + shape(tree, trait.id());
      return out + ">::" + shape(tree, path.rest().id());
    }
    case NodeKind::PathSegment: {
      PathSegment segment = as<PathSegment>(tree, id);
      std::string out = text_of(segment.name());
      switch (segment.arguments()) {
        case PathArgumentsKind::None:
          return out;
        case PathArgumentsKind::AngleBracketed:
          // The :: before an argument list is not shown: Vec::<u8> and Vec<u8> both give
          // Vec<Path(u8)>.
          return out + "<" +
                 shape_list(tree, segment.generic_arguments(), ", ") + ">";
        case PathArgumentsKind::Parenthesized:
          return out + "(" + shape_list(tree, segment.inputs(), ", ") + ")" +
                 optional_shape(tree, segment.output(), " -> ");
      }
      return out;
    }
    case NodeKind::ReferenceType: {
      ReferenceType reference = as<ReferenceType>(tree, id);
      std::string out = "&";
      // Null when no lifetime is written. Its text has no quote, so one is added here.
      if (const TokenTree* lifetime = reference.lifetime()) {
        out += "'" + text_of(*lifetime) + " ";
      }
      if (reference.is_mut()) out += "mut ";
      return out + shape(tree, reference.referent());
    }
    case NodeKind::RawPointerType: {
      RawPointerType pointer = as<RawPointerType>(tree, id);
      return (pointer.is_mut() ? "*mut " : "*const ") +
             shape(tree, pointer.pointee());
    }
    case NodeKind::SliceType:
      return "[" + shape(tree, as<SliceType>(tree, id).element()) + "]";
    case NodeKind::ArrayType: {
      ArrayType array = as<ArrayType>(tree, id);
      // The length is a constant expression node, hence the braces: [u8; 2] gives [Path(u8); {2}].
      return "[" + shape(tree, array.element()) + "; " +
             shape(tree, array.length()) + "]";
    }
    // Tuple and Paren keep (u8,) and (u8) apart, which bare parentheses in the output would not
    // make plain.
    case NodeKind::TupleType:
      return "Tuple(" +
             shape_list(tree, as<TupleType>(tree, id).elements(), ", ") + ")";
    case NodeKind::ParenType:
      return "Paren(" + shape(tree, as<ParenType>(tree, id).inner()) + ")";
    case NodeKind::NeverType:
      return "!";
    case NodeKind::InferType:
      return "_";
    // Parameter names, the for<'a> binder and qualifiers such as unsafe do not show; the variadic
    // mark does.
    case NodeKind::BareFnType: {
      BareFnType bare_fn = as<BareFnType>(tree, id);
      std::string params = shape_list(tree, bare_fn.parameter_types(), ", ");
      // The comma is needed after a parameter: fn(u8, ...) gives fn(Path(u8), ...), a lone
      // variadic gives fn(...).
      if (bare_fn.is_variadic()) params += params.empty() ? "..." : ", ...";
      return "fn(" + params + ")" +
             optional_shape(tree, bare_fn.output(), " -> ");
    }
    case NodeKind::ImplTraitType:
      return "impl " + shape(tree, as<ImplTraitType>(tree, id).bounds());
    case NodeKind::TraitObjectType: {
      TraitObjectType object = as<TraitObjectType>(tree, id);
      return (object.has_dyn() ? "dyn " : "bare ") +
             shape(tree, object.bounds());
    }
    // The arguments are not shown, so m!(u8) gives Macro(m!).
    case NodeKind::MacroType: {
      MacroType macro = as<MacroType>(tree, id);
      return "Macro(" + shape(tree, macro.path()) + macro.bang().punct_char() +
             ")";
    }
    case NodeKind::ConstExpr:
      return "{" + node_text(tree, id) + "}";
    case NodeKind::LifetimeArg:
      return "'" + text_of(as<LifetimeArg>(tree, id).name());
    case NodeKind::ConstArg:
      return "Const(" + node_text(tree, id) + ")";
    // Arguments on the associated name are dropped: Assoc<'a> = &'a u8 gives Assoc = &'a Path(u8).
    case NodeKind::AssocTypeArg: {
      AssocTypeArg arg = as<AssocTypeArg>(tree, id);
      return text_of(arg.name()) + " = " + shape(tree, arg.type());
    }
    case NodeKind::AssocConstArg: {
      AssocConstArg arg = as<AssocConstArg>(tree, id);
      return text_of(arg.name()) + " = " + shape(tree, arg.value());
    }
    case NodeKind::ConstraintArg: {
      ConstraintArg arg = as<ConstraintArg>(tree, id);
      return text_of(arg.name()) + ": " + shape(tree, arg.bounds());
    }
    case NodeKind::Bounds:
      return "Bounds(" + shape_list(tree, as<Bounds>(tree, id).bounds(), " + ") +
             ")";
    // Modifiers and binders are dropped, so ?Sized gives Trait(Sized). The path is optional
    // because a parenthesised lifetime lands here too: ('a) gives ParenTrait().
    case NodeKind::TraitBound: {
      TraitBound bound = as<TraitBound>(tree, id);
      return std::string(bound.parenthesized() ? "Paren" : "") + "Trait(" +
             optional_shape(tree, bound.path(), "") + ")";
    }
    case NodeKind::LifetimeBound:
      return "'" + text_of(as<LifetimeBound>(tree, id).name());
    case NodeKind::UseBound:
      return "Use(" + node_text(tree, id) + ")";
    // The brackets come out even when no generics were written, so the shape of fn f() starts with
    // <>.
    case NodeKind::GenericParams:
      return "<" + shape_list(tree, as<GenericParams>(tree, id).params(), ", ") +
             ">";
    case NodeKind::LifetimeParam: {
      LifetimeParam param = as<LifetimeParam>(tree, id);
      return "'" + text_of(param.name()) +
             optional_shape(tree, param.bounds(), ": ");
    }
    case NodeKind::TypeParam: {
      TypeParam param = as<TypeParam>(tree, id);
      return text_of(param.name()) + optional_shape(tree, param.bounds(), ": ") +
             optional_shape(tree, param.default_type(), " = ");
    }
    case NodeKind::ConstParam: {
      ConstParam param = as<ConstParam>(tree, id);
      return "const " + text_of(param.name()) + ": " +
             shape(tree, param.type()) +
             optional_shape(tree, param.default_value(), " = ");
    }
    // Without predicates the text still ends in the space after where, and expected strings must
    // carry it.
    case NodeKind::WhereClause:
      return "where " +
             shape_list(tree, as<WhereClause>(tree, id).predicates(), ", ");
    case NodeKind::LifetimePredicate: {
      LifetimePredicate predicate = as<LifetimePredicate>(tree, id);
      return "'" + text_of(predicate.name()) + ": " +
             shape(tree, predicate.bounds());
    }
    case NodeKind::TypePredicate: {
      TypePredicate predicate = as<TypePredicate>(tree, id);
      return shape(tree, predicate.bounded_type()) + ": " +
             shape(tree, predicate.bounds());
    }
    case NodeKind::FnParams:
      return "(" + shape_list(tree, as<FnParams>(tree, id).params(), ", ") +
             ")";
    case NodeKind::ReceiverParam: {
      ReceiverParam receiver = as<ReceiverParam>(tree, id);
      std::string out = "Receiver(";
      if (receiver.by_reference()) out += "&";
      if (const TokenTree* lifetime = receiver.lifetime()) {
        out += "'" + text_of(*lifetime) + " ";
      }
      if (receiver.is_mut()) out += "mut ";
      out += text_of(receiver.self_token());
      return out + optional_shape(tree, receiver.type(), ": ") + ")";
    }
    case NodeKind::TypedParam: {
      TypedParam param = as<TypedParam>(tree, id);
      // A parameter without a pattern loses the colon too: a lone u16 gives Typed(Path(u16)).
      Optional<NodeId> pattern = param.pattern();
      return "Typed(" + (pattern ? node_text(tree, *pattern) + ": " : "") +
             shape(tree, param.type()) + ")";
    }
    case NodeKind::VariadicParam: {
      Optional<NodeId> pattern = as<VariadicParam>(tree, id).pattern();
      return "Variadic(" + (pattern ? node_text(tree, *pattern) : "") + ")";
    }
    default:
      // A pattern: its tokens.
      return node_text(tree, id);
  }
}

}  // namespace quarn

#endif  // QUARN_TESTS_UNIT_SYNTAX_SHAPE_H_
