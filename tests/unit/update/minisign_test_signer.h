/*
 * Each key object draws its own Ed25519 pair and a random id when constructed and keeps them in
 * memory. From these it writes the public key and signature texts that the parsers read. Signing
 * happens twice: first over the message or its digest, then over that signature joined with the
 * trusted comment, which binds the two together.
 */
#pragma once
// Makes minisign keys and signatures for tests, the way the minisign tool does, so no
// private key is ever stored with the tests.
#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nimbra::testing {

inline std::string to_base64(std::string_view bytes) {
  // The length macro counts a terminating NUL: 3 input bytes give 5, and the string is cut to 4
  // characters after the encoding.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Plain signs the message bytes and is labelled "Ed"; Prehashed signs a digest of them and is
// labelled "ED".
enum class TestSignatureKind { Plain, Prehashed };

class TestSigningKey {
 public:
  TestSigningKey() {
    // sodium_init returns 1 when the library is already running, so just a negative result is a
    // failure. This lets one test make several keys.
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The key line (what `minisign -G` prints and builds embed).
  std::string public_key_line() const {
    // 2 letters, 8 id bytes and 32 key bytes make 42 bytes, which encode to 56 characters without
    // padding.
    return to_base64("Ed" + bytes(key_id_) + bytes(public_key_));
  }
  std::string public_key_file() const {
    return "untrusted comment: minisign public key\n" + public_key_line() + "\n";
  }
  const std::array<unsigned char, 8>& key_id() const { return key_id_; }
  // The key pair stays as it is, so later signatures carry the new id but still come from this
  // object's secret key.
  void set_key_id(const std::array<unsigned char, 8>& id) { key_id_ = id; }

  // The four-line signature file for `message`.
  std::string sign(std::string_view message, TestSignatureKind kind = TestSignatureKind::Prehashed,
                   std::string trusted_comment = "timestamp:1767225600\tfile:nimbra\tprehashed") const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (kind == TestSignatureKind::Prehashed) {
      // An unkeyed BLAKE2b digest of 64 bytes. The length is part of the hash's parameters, so a
      // shorter setting gives a different digest, not a prefix of this one.
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size(), secret_key_.data());
    }
    // The raw 64 signature bytes come first, then the comment without its "trusted comment: "
    // label or newline. A verifier has to join exactly these bytes.
    const std::string global_message = bytes(signature) + trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), secret_key_.data());
    const std::string algorithm = kind == TestSignatureKind::Prehashed ? "ED" : "Ed";
    return "untrusted comment: signature from minisign secret key\n" +
           to_base64(algorithm + bytes(key_id_) + bytes(signature)) + "\ntrusted comment: " + trusted_comment +
           "\n" + to_base64(bytes(global)) + "\n";
  }

 private:
  template <size_t N>
  static std::string bytes(const std::array<unsigned char, N>& data) {
    // The explicit length matters because keys and signatures may contain zero bytes, which would
    // end a C string early.
    return std::string(reinterpret_cast<const char*>(data.data()), N);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace nimbra::testing
