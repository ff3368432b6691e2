#include "select/output_enum.h"

#include "base/text_view.h"
#include "base/utility.h"
#include "syntax/builder.h"

namespace quarn {
namespace {

constexpr size_t kMaxBranches = 64;

// The names of the branches' type parameters and variants, `_0` to `_63`,
// one after another in static storage, so that the identifiers can keep
// their text where it is.
struct BranchNames {
  char text[10 * 2 + (kMaxBranches - 10) * 3];
};

constexpr BranchNames spell_branch_names() {
  BranchNames names{};
  size_t at = 0;
  for (size_t i = 0; i < kMaxBranches; ++i) {
    names.text[at++] = '_';
    if (i >= 10) names.text[at++] = static_cast<char>('0' + i / 10);
    names.text[at++] = static_cast<char>('0' + i % 10);
  }
  return names;
}

constexpr BranchNames kBranchNames = spell_branch_names();

// `pub(super) keyword name`, as both items begin.
void begin_item(TokenBuilder& b, TextView keyword, TextView name, Span site) {
  TokenStream super_path;
  TokenBuilder(super_path).ident("super", site);
  b.ident("pub", site)
      .group(Delimiter::Parenthesis, quarn::move(super_path), site)
      .ident(keyword, site)
      .ident(name, site);
}

}  // namespace

Expansion declare_output_enum(const TokenStream& input) {
  // Only the shape of the first tree matters: any group, the invisible one
  // included, and whatever follows it is ignored.
  const bool grouped = !input.empty() && input.front().is_group();
  // Counting the first level is all: the trees inside are never looked at.
  const size_t branches = grouped ? input.front().group().stream().size() : 0;
  if (!grouped || branches > kMaxBranches) {
    return Expansion::abandon(grouped ? "up to 64 branches supported"
                                      : "unexpected macro input");
  }

  const Span site = Span::call_site();
  TokenStream out;
  TokenBuilder b(out);
  // The type parameters go out as they come; the variants, one per
  // parameter, collect in the enum's body.
  TokenStream variants;
  TokenBuilder v(variants);
  begin_item(b, "enum", "Out", site);
  b.punct('<', site);
  for (size_t i = 0, name_begin = 0; i < branches; ++i) {
    const size_t name_size = i < 10 ? 2 : 3;
    const TextView name(kBranchNames.text + name_begin, name_size);
    name_begin += name_size;
    if (i != 0) b.punct(',', site);
    b.ident(name, site);
    TokenStream payload;
    TokenBuilder(payload).ident(name, site);
    v.ident(name, site)
        .group(Delimiter::Parenthesis, quarn::move(payload), site)
        .punct(',', site);
  }
  b.punct('>', site);
  v.ident("Disabled", site).punct(',', site);
  b.group(Delimiter::Brace, quarn::move(variants), site);

  // The narrowest unsigned type with one bit per branch.
  const char* mask_type = branches <= 8    ? "u8"
                          : branches <= 16 ? "u16"
                          : branches <= 32 ? "u32"
                                           : "u64";
  begin_item(b, "type", "Mask", site);
  b.punct('=', site).ident(mask_type, site).punct(';', site);
  return Expansion::of(quarn::move(out));
}

}  // namespace quarn
