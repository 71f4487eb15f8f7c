// The minisign public-key and signature readers on any text (a key from the build, a
// signature from the network). A signature that reads is also checked against a key, so
// the verifier runs on whatever the readers let through.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "update/minisign.h"

namespace {

bool is_key_id_text(std::string_view text) {
  if (text.size() != 16) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = nimbra::parse_minisign_public_key(text);
  if (key) {
    FUZZ_CHECK(is_key_id_text(nimbra::minisign_key_id_text(key->key_id)),
               "a key id prints as 16 upper-case hex digits");
  }
  auto signature = nimbra::parse_minisign_signature(text);
  if (!signature) return 0;
  nimbra::MinisignPublicKey signer;
  signer.key_id = signature->key_id;  // the same id, so the check reaches the signature
  if (key) signer.key = key->key;
  auto checked = nimbra::verify_minisign(signer, *signature, text);
  // A random key cannot have made a signature over these bytes.
  FUZZ_CHECK(!checked, "a forged signature is refused");
  return 0;
}
