/*
 * Turns the arguments of an attribute on an async function into a ResolvedConfig. build_config
 * refuses a function that is not async, then hands the items in order to apply_item, which
 * lower-cases the key, looks it up and either passes the literal to Configuration::set or answers
 * with an error. The first failure ends the work; once all items are accepted,
 * Configuration::build checks the options against each other. The case table and the UTF-8 decoder
 * serve to_lower, so that keys match in any case.
 */
#include "entry/attribute_args.h"

#include "base/optional.h"
#include "base/types.h"
#include "syntax/lit.h"
#include "syntax/ty.h"
#include "syntax/utf8.h"

namespace quarn::entry {
namespace {

// Lower-case mappings of the cased scripts identifiers are written in.
// `step` 1: every code point of the range maps to itself plus `delta`;
// `step` 2: upper and lower case alternate and the code points of the
// range's own parity map to the next one.
struct CaseRange {
  uint32_t first;
  uint32_t last;
  // Signed, since some capitals lie above their small letters: U+0178 with -121 gives U+00FF.
  int32_t delta;
  uint8_t step;
};

// The ranges ascend and do not overlap, so the search may stop at the first row that holds a code
// point. U+0130 is left out because its lower case is two code points, which to_lower writes
// itself.
constexpr CaseRange kLowerCase[] = {
    {0x0041, 0x005A, 32, 1},     {0x00C0, 0x00D6, 32, 1},
    {0x00D8, 0x00DE, 32, 1},     {0x0100, 0x012F, 1, 2},
    {0x0132, 0x0137, 1, 2},      {0x0139, 0x0148, 1, 2},
    {0x014A, 0x0177, 1, 2},      {0x0178, 0x0178, -121, 1},
    {0x0179, 0x017E, 1, 2},      {0x0181, 0x0181, 210, 1},
    {0x0186, 0x0186, 206, 1},    {0x018F, 0x018F, 202, 1},
    {0x0190, 0x0190, 203, 1},    {0x0193, 0x0193, 205, 1},
    {0x0196, 0x0196, 211, 1},    {0x0197, 0x0197, 209, 1},
    {0x019C, 0x019C, 211, 1},    {0x019D, 0x019D, 213, 1},
    {0x01A9, 0x01A9, 218, 1},    {0x01B7, 0x01B7, 219, 1},
    {0x01C4, 0x01C4, 2, 1},      {0x01C7, 0x01C7, 2, 1},
    {0x01CA, 0x01CA, 2, 1},      {0x01CD, 0x01DC, 1, 2},
    {0x01DE, 0x01EF, 1, 2},      {0x01F1, 0x01F1, 2, 1},
    {0x01F8, 0x021F, 1, 2},      {0x0222, 0x0233, 1, 2},
    {0x0246, 0x024F, 1, 2},      {0x0370, 0x0373, 1, 2},
    {0x0386, 0x0386, 38, 1},     {0x0388, 0x038A, 37, 1},
    {0x038C, 0x038C, 64, 1},     {0x038E, 0x038F, 63, 1},
    {0x0391, 0x03A1, 32, 1},     {0x03A3, 0x03AB, 32, 1},
    {0x03D8, 0x03EF, 1, 2},      {0x0400, 0x040F, 80, 1},
    {0x0410, 0x042F, 32, 1},     {0x0460, 0x0481, 1, 2},
    {0x048A, 0x04BF, 1, 2},      {0x04C0, 0x04C0, 15, 1},
    {0x04C1, 0x04CE, 1, 2},      {0x04D0, 0x052F, 1, 2},
    {0x0531, 0x0556, 48, 1},     {0x10A0, 0x10C5, 7264, 1},
    {0x10C7, 0x10C7, 7264, 1},   {0x10CD, 0x10CD, 7264, 1},
    {0x13A0, 0x13EF, 38864, 1},  {0x13F0, 0x13F5, 8, 1},
    {0x1C90, 0x1CBA, -3008, 1},  {0x1CBD, 0x1CBF, -3008, 1},
    {0x1E00, 0x1E95, 1, 2},      {0x1E9E, 0x1E9E, -7615, 1},
    {0x1EA0, 0x1EFF, 1, 2},      {0x1F08, 0x1F0F, -8, 1},
    {0x1F18, 0x1F1D, -8, 1},     {0x1F28, 0x1F2F, -8, 1},
    {0x1F38, 0x1F3F, -8, 1},     {0x1F48, 0x1F4D, -8, 1},
    {0x1F59, 0x1F5F, -8, 2},     {0x1F68, 0x1F6F, -8, 1},
    {0x1F88, 0x1F8F, -8, 1},     {0x1F98, 0x1F9F, -8, 1},
    {0x1FA8, 0x1FAF, -8, 1},     {0x1FB8, 0x1FB9, -8, 1},
    {0x1FBA, 0x1FBB, -74, 1},    {0x1FBC, 0x1FBC, -9, 1},
    {0x1FC8, 0x1FCB, -86, 1},    {0x1FCC, 0x1FCC, -9, 1},
    {0x1FD8, 0x1FD9, -8, 1},     {0x1FDA, 0x1FDB, -100, 1},
    {0x1FE8, 0x1FE9, -8, 1},     {0x1FEA, 0x1FEB, -112, 1},
    {0x1FEC, 0x1FEC, -7, 1},     {0x1FF8, 0x1FF9, -128, 1},
    {0x1FFA, 0x1FFB, -126, 1},   {0x1FFC, 0x1FFC, -9, 1},
    {0x2126, 0x2126, -7517, 1},  {0x212A, 0x212A, -8383, 1},
    {0x212B, 0x212B, -8262, 1},  {0x2132, 0x2132, 28, 1},
    {0x2160, 0x216F, 16, 1},     {0x2183, 0x2183, 1, 1},
    {0x24B6, 0x24CF, 26, 1},     {0x2C00, 0x2C2F, 48, 1},
    {0x2C60, 0x2C60, 1, 1},      {0x2C67, 0x2C6C, 1, 2},
    {0x2C72, 0x2C72, 1, 1},      {0x2C75, 0x2C75, 1, 1},
    {0x2C80, 0x2CE3, 1, 2},      {0x2CEB, 0x2CEE, 1, 2},
    {0xA640, 0xA66D, 1, 2},      {0xA680, 0xA69B, 1, 2},
    {0xA722, 0xA72F, 1, 2},      {0xA732, 0xA76F, 1, 2},
    {0xA779, 0xA77C, 1, 2},      {0xA77E, 0xA787, 1, 2},
    {0xA78B, 0xA78B, 1, 1},      {0xA790, 0xA793, 1, 2},
    {0xA796, 0xA7A9, 1, 2},      {0xFF21, 0xFF3A, 32, 1},
    {0x10400, 0x10427, 40, 1},   {0x104B0, 0x104D3, 40, 1},
    {0x10C80, 0x10CB2, 64, 1},   {0x118A0, 0x118BF, 32, 1},
    {0x16E40, 0x16E5F, 32, 1},   {0x1E900, 0x1E921, 34, 1},
};

uint32_t lower_code_point(uint32_t cp) {
  for (const CaseRange& range : kLowerCase) {
    if (cp < range.first || cp > range.last) continue;
    // Parity counts from the start of the range, not from zero. In the row from 0x0139 to 0x0148,
    // U+0139 is at distance 0 and becomes U+013A, while U+013A is at distance 1, already lower
    // case, and stays.
    if (range.step == 2 && (cp - range.first) % 2 != 0) return cp;
    // The sum is signed so that negative deltas work: U+1E9E is 7838, and 7838 - 7615 is 223,
    // U+00DF.
    return static_cast<uint32_t>(static_cast<int32_t>(cp) + range.delta);
  }
  return cp;
}

// Decodes one code point of valid UTF-8 (identifiers come from the host's
// lexer); a stray byte is taken as itself.
uint32_t next_code_point(TextView text, size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead >= 0x80 && lead < 0xC0) length = 1;
  // A sequence cut short by the end of the text counts as one byte, which keeps the loop below
  // from reading past the end.
  if (i + length > text.size()) length = 1;
  // The mask strips the length bits of the lead byte. For 0xC3 0xA9 the length is 2 and the mask
  // 0x1F, leaving 3; shifting by 6 and adding 0x29 gives U+00E9.
  uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  // At least one byte is consumed on every call, so a loop over the text always ends.
  i += length;
  return cp;
}

// Counts ASCII letters and everything from U+00C0 up, so digits, the underscore and the 0 that
// to_lower starts from are not letters.
bool is_letter(uint32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp >= 0xC0;
}

// What a key of the arguments stands for: one of the options, or a word
// that users write for one, which its message answers.
enum class Key : uint8_t {
  // The options, in the order of Option.
  Flavor,
  WorkerThreads,
  StartPaused,
  Crate,
  // Renamed to `worker_threads`.
  CoreThreads,
  // Bare words naming a flavor.
  MultiThreadWord,
  CurrentThreadWord,
  Unknown,
};
// apply_item casts a Key up to Crate straight to an Option, so the two enumerations must agree in
// order. This compares Crate only; the order of the three before it has to be kept by hand.
static_assert(static_cast<int>(Key::Crate) == static_cast<int>(Option::Crate));

struct KeyName {
  TextView name;
  Key key;
};

// Written in lower case, because key_named compares exactly and is given a lowered name.
constexpr KeyName kKeyNames[] = {
    {"flavor", Key::Flavor},
    {"worker_threads", Key::WorkerThreads},
    {"start_paused", Key::StartPaused},
    {"crate", Key::Crate},
    {"core_threads", Key::CoreThreads},
    {"multi_thread", Key::MultiThreadWord},
    {"threaded_scheduler", Key::MultiThreadWord},
    {"current_thread", Key::CurrentThreadWord},
    {"basic_scheduler", Key::CurrentThreadWord},
    {"single_threaded", Key::CurrentThreadWord},
};

Key key_named(TextView name) {
  for (const KeyName& known : kKeyNames) {
    if (known.name == name) return known.key;
  }
  return Key::Unknown;
}

// Reads one item of the arguments into `config`. Only `name = literal`
// configures anything: a bare word is refused with a message telling what
// to write instead, a list as unknown.
Status apply_item(Configuration& config, const SyntaxTree& tree, NodeId id) {
  const MetaNameValue assignment = as<MetaNameValue>(tree, id);
  const MetaPath word = as<MetaPath>(tree, id);
  if (!assignment && !word) {
    return SyntaxError::spanning(as<MetaList>(tree, id).tokens(),
                                 "Unknown attribute inside the macro");
  }
  // Messages about the key stand over the whole item.
  const NodeView& item = assignment ? static_cast<const NodeView&>(assignment)
                                    : static_cast<const NodeView&>(word);
  Optional<TokenTree> ident =
      assignment ? as<MetaPath>(tree, assignment.path()).ident() : word.ident();
  if (!ident) {
    return SyntaxError::spanning(item.tokens(), "Must have specified ident");
  }
  // Lowered before the lookup, so `Flavor` sets the flavor too; the messages below that quote the
  // name show it lowered.
  Text name = to_lower(ident->text());
  const Key key = key_named(name);
  // Stays empty until a known mistake is recognised; the last check then supplies the general
  // text.
  TextView message;
  if (assignment) {
    // The value is checked before the key is acted on, so an unknown key with a value that is no
    // literal is reported for its value.
    Lit lit = assignment.value_literal();
    if (!lit) {
      return SyntaxError::spanning(
          as<ConstExpr>(tree, assignment.value()).tokens(),
          "Must be a literal");
    }
    // Holds for the four options because they come first in Key. The span of the literal, not of
    // the whole item, is where set reports a bad value or a repeated option.
    if (key <= Key::Crate) {
      return config.set(static_cast<Option>(key), lit, lit.span());
    }
    if (key == Key::CoreThreads) {
      message = "Attribute `core_threads` is renamed to `worker_threads`";
    }
  } else if (key <= Key::StartPaused) {
    message = joined("The `", name, "` attribute requires an argument.");
  } else if (key == Key::MultiThreadWord || key == Key::CurrentThreadWord) {
    message = joined("Set the runtime flavor with #[", config.macro_name(),
                     "(flavor = \"",
                     key == Key::MultiThreadWord ? "multi_thread"
                                                 : "current_thread",
                     "\")].");
  }
  // Still empty for unlisted names, for a flavor word given a value, and for a bare `crate` or
  // `core_threads`.
  if (message.empty()) {
    message = joined("Unknown attribute ", name,
                     " is specified; expected one of: `flavor`, "
                     "`worker_threads`, `start_paused`, `crate`");
  }
  return SyntaxError::spanning(item.tokens(), message);
}

}  // namespace

Text to_lower(TextView text) {
  Text out;
  // A starting size, not a limit: U+0130 takes two bytes and its lower case three, and appending
  // grows the text as needed.
  out.reserve(text.size());
  // Holds the last code point as it was read, before lowering. A sigma at the start sees 0, which
  // is no letter, and so takes the table's ordinary mapping to U+03C3.
  uint32_t previous = 0;
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = next_code_point(text, i);
    if (cp == 0x0130) {  // İ lower-cases to i and a combining dot above
      out += "i\xCC\x87";
    } else if (cp == 0x03A3 && is_letter(previous)) {
      // Σ ends a word as ς.
      size_t ahead = i;
      // Decodes through a copy of the index, so that the main loop still reads the following code
      // point itself. In ΟΔΟΣ nothing follows the sigma and it becomes ς; before another letter it
      // becomes σ.
      bool letter_follows =
          ahead < text.size() && is_letter(next_code_point(text, ahead));
      append_utf8(out, letter_follows ? 0x03C3 : 0x03C2);
    } else {
      append_utf8(out, lower_code_point(cp));
    }
    previous = cp;
  }
  return out;
}

Result<ResolvedConfig> build_config(const ItemFn& function,
                                    MetaItems arguments,
                                    bool for_test, bool multi_thread_enabled) {
  if (!function.signature().is_async()) {
    Span fn = function.signature().fn_span();
    return SyntaxError::at(
        fn, "the `async` keyword is missing from the function declaration");
  }
  // One Configuration sees all the items, which is how an option given twice is noticed.
  Configuration config(for_test, multi_thread_enabled);
  const SyntaxTree& tree = arguments.tree();
  for (NodeId item : arguments.items()) {
    QUARN_TRY_STATUS(apply_item(config, tree, item));
  }
  // Rules between options wait until here, so the order in which the user wrote them does not
  // matter.
  return config.build();
}

}  // namespace quarn::entry
