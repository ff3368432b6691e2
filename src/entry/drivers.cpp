#include "entry/drivers.h"

#include "base/optional.h"
#include "base/utility.h"
#include "entry/attribute_args.h"
#include "entry/expansion.h"
#include "entry/function_item.h"
#include "syntax/meta.h"

namespace quarn::entry {

const ResolvedConfig FALLBACK_CONFIG = {RuntimeFlavor::CurrentThread, kNoValue,
                                        kNoValue, TokenStream()};

namespace {

// The check specific to one driver, run before the arguments are read;
// an error from it means the arguments are never looked at.
using DriverCheck = Status (*)(const ItemFn&);

Status main_takes_no_arguments(const ItemFn& function) {
  const Signature signature = function.signature();
  const TokenTree& name = signature.name();
  if (name.text() == "main" && signature.has_parameters()) {
    return SyntaxError::at(name.span(),
                           "the main function cannot accept arguments");
  }
  return Status();
}

// Outer attributes first, then the body's inner ones: the first in source
// order is the one reported.
Status no_second_test_attribute(const ItemFn& function) {
  struct AttributeList {
    const SyntaxTree& tree;
    NodeChildren attributes;
  };
  const AttributeList lists[] = {
      {function.tree(), function.outer_attributes()},
      {function.inner_attribute_tree(), function.inner_attributes()}};
  for (const AttributeList& list : lists) {
    for (NodeId id : list.attributes) {
      Attribute attribute = as<Attribute>(list.tree, id);
      if (attribute.path_is("test")) {
        return SyntaxError::spanning(attribute.pound().span(),
                                     attribute.brackets().span(),
                                     "second test attribute is supplied");
      }
    }
  }
  return Status();
}

Result<ResolvedConfig> check(const ItemFn& function,
                             const TokenStream& arguments, bool for_test,
                             bool multi_thread_enabled,
                             DriverCheck driver_check) {
  QUARN_TRY_STATUS(driver_check(function));
  TokenBuffer buffer(arguments);
  Cursor cursor = buffer.begin();
  SyntaxTree items;
  QUARN_TRY(NodeId list, parse_meta_list(cursor, items));
  return build_config(function, as<MetaItems>(items, list), for_test,
                      multi_thread_enabled);
}

// The expansion, followed by the compile-error form of the error when a
// check failed.
TokenStream drive(const TokenStream& arguments, TokenStream& item,
                  bool for_test, bool multi_thread_enabled,
                  DriverCheck driver_check) {
  // The item as received is the output when it is no function, so only
  // the parse looks at it.
  Result<ItemFn> function = ItemFn::parse(item);
  if (!function) {
    item.append(function.error().to_compile_error());
    return quarn::move(item);
  }
  Result<ResolvedConfig> config = check(*function, arguments, for_test,
                                        multi_thread_enabled, driver_check);
  TokenStream expansion = parse_knobs(*function, for_test,
                                      config ? *config : FALLBACK_CONFIG);
  if (!config) expansion.append(config.error().to_compile_error());
  return expansion;
}

}  // namespace

TokenStream main(TokenStream arguments, TokenStream item,
                 bool multi_thread_enabled) {
  return drive(arguments, item, false, multi_thread_enabled,
               main_takes_no_arguments);
}

TokenStream test(TokenStream arguments, TokenStream item,
                 bool multi_thread_enabled) {
  return drive(arguments, item, true, multi_thread_enabled,
               no_second_test_attribute);
}

}  // namespace quarn::entry
