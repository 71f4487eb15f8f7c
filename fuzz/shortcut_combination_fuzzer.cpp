// The shortcut-combination parser on any text (settings, the stored document): a
// combination that parses is written back in canonical names and parses to itself, and
// always gives a key grab.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/key_combination.h"

namespace {

std::string canonical_text(const nimbra::KeyCombination& combination) {
  std::string text;
  if (combination.modifiers & nimbra::kModifierSuper) text += "Command+";
  if (combination.modifiers & nimbra::kModifierControl) text += "Ctrl+";
  if (combination.modifiers & nimbra::kModifierAlt) text += "Option+";
  if (combination.modifiers & nimbra::kModifierShift) text += "Shift+";
  return text + combination.key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string trimmed = nimbra::trim_unicode_white_space(text);
  FUZZ_CHECK(nimbra::trim_unicode_white_space(trimmed) == trimmed, "trimming is idempotent");

  auto combination = nimbra::parse_key_combination(text);
  if (!combination) {
    FUZZ_CHECK(!combination.error().empty(), "a refused combination says why");
    return 0;
  }
  FUZZ_CHECK(!combination->key.empty(), "a combination has a key");
  FUZZ_CHECK(!nimbra::gtk_accelerator(*combination).empty(), "it gives a key grab");
  auto again = nimbra::parse_key_combination(canonical_text(*combination));
  FUZZ_CHECK(again && *again == *combination, "the canonical text parses to the same combination");
  return 0;
}
