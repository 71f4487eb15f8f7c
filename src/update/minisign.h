#pragma once
// Detached Ed25519 signatures in the minisign format, checked with libsodium.
//
// Public key: base64 of "Ed", an 8-byte key id and the 32-byte key; the text may be that
// line alone or a whole key file (a "untrusted comment:" line, then the key line).
// Signature file, four lines:
//   untrusted comment: <free text>
//   base64 of "Ed" or "ED", the 8-byte key id and the 64-byte signature
//   trusted comment: <text>
//   base64 of the 64-byte global signature over the signature and the trusted comment
// "Ed" signs the bytes themselves; "ED" signs their BLAKE2b-512 hash.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<unsigned char, 32> key{};
};

enum class MinisignAlgorithm { Plain, Prehashed };

struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::Prehashed;
  MinisignKeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// The key id as minisign prints it: 16 upper-case hex digits.
std::string minisign_key_id_text(const MinisignKeyId& key_id);

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Accepts the signature file's text, or that text encoded once more in base64 (the form
// some release tools put into manifests).
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks a message given in pieces, so a large package never has to sit in memory when it
// is prehashed.
class MinisignVerifier {
 public:
  // Fails when the signature was not made with this key's id.
  static Result<MinisignVerifier> create(const MinisignPublicKey& key, const MinisignSignature& signature);

  void update(std::string_view bytes);
  // Checks the signature over everything passed to update, then the trusted comment.
  Status finish();

 private:
  MinisignVerifier(const MinisignPublicKey& key, const MinisignSignature& signature);

  MinisignPublicKey key_;
  MinisignSignature signature_;
  std::string message_;                           // plain signatures
  crypto_generichash_state hash_state_{};  // prehashed signatures
};

// The whole message at once.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view message);

}  // namespace nimbra
