/*
 * Parses minisign keys and signatures into fixed-size structs and checks a message against them in
 * pieces. Both parsers strip the text layout, decode the base64 to an exact length and cut it at
 * fixed offsets. A verifier comes from create(), takes any number of update() calls and gives its
 * verdict in one finish() call. The signature's algorithm decides whether update() collects the
 * bytes or hashes them. Parsing alone proves nothing about a signature; only finish() does the
 * cryptographic check.
 */
#include "update/minisign.h"

#include <cstdio>
#include <vector>

namespace nimbra {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init() returns 0 on first success, 1 when already initialised and -1 on failure, so >= 0
// accepts both good cases. The static keeps the first outcome, so a failure is not retried.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

constexpr std::string_view kSodiumUnavailable = "the signature library could not start";

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // With <=, text ending in a line break yields one more, empty line, which the loop below
  // removes. After the last piece, start becomes size + 1 and the loop ends. Empty lines in the
  // middle are kept and count towards the callers' line checks.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  // A final line break leaves one empty line behind.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Exactly `size` bytes of standard, padded base64.
template <size_t N>
bool decode_exact(std::string_view text, std::array<unsigned char, N>& out) {
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and still reports
  // success. The result therefore counts only if the whole text was consumed and N bytes came out;
  // input that decodes to more than N bytes fails here. For N = 42 the text must be 56 characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  return length == N && end == text.data() + text.size();
}

std::string decode_base64_text(std::string_view text) {
  // Base64 decodes to fewer bytes than it has characters, so the text's own size is room enough;
  // the string is cut to the real length at the end. Line breaks and blanks inside the text are
  // skipped, and failure gives an empty string, which the caller rejects for lacking the comment
  // prefix.
  std::string out(text.size(), '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return {};
  }
  out.resize(length);
  return out;
}

}  // namespace

std::string minisign_key_id_text(const MinisignKeyId& key_id) {
  // minisign reads the id as a little-endian number.
  std::string text;
  // Walks from the last byte to the first; testing before the decrement keeps the unsigned index
  // from wrapping. The bytes 01 02 03 04 05 06 07 08 give "0807060504030201". The third element of
  // digits holds snprintf's terminating null.
  for (size_t i = key_id.size(); i-- > 0;) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", key_id[i]);
    text += digits;
  }
  return text;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  if (!sodium_ready()) return fail(std::string(kSodiumUnavailable));
  std::string_view line = trim(text);
  if (line.starts_with(kUntrustedPrefix)) {
    const auto lines = split_lines(line);
    // The text is already trimmed, so a trailing line break does no harm, but a blank line between
    // comment and key makes three lines and is refused.
    if (lines.size() != 2) return fail("the public key file must hold a comment line and a key line");
    line = trim(lines[1]);
  }
  // After decoding, bytes 0-1 are the algorithm, 2-9 the key id and 10-41 the key.
  std::array<unsigned char, 2 + 8 + 32> raw{};
  if (!decode_exact(line, raw)) return fail("the public key is not a minisign public key");
  if (raw[0] != 'E' || raw[1] != 'd') return fail("the public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  std::copy(raw.begin() + 2, raw.begin() + 10, key.key_id.begin());
  std::copy(raw.begin() + 10, raw.end(), key.key.begin());
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  if (!sodium_ready()) return fail(std::string(kSodiumUnavailable));
  // Declared outside the branch because body, and later lines, are views into it and are read
  // until the function returns.
  std::string decoded;
  std::string_view body = trim(text);
  if (!body.starts_with(kUntrustedPrefix)) {
    decoded = decode_base64_text(body);
    body = trim(decoded);
    if (!body.starts_with(kUntrustedPrefix)) return fail("the signature is not in minisign format");
  }
  const auto lines = split_lines(body);
  if (lines.size() != 4) return fail("a minisign signature has four lines");
  std::array<unsigned char, 2 + 8 + 64> raw{};
  if (!decode_exact(trim(lines[1]), raw)) return fail("the signature line is not valid");
  MinisignSignature signature;
  if (raw[0] == 'E' && raw[1] == 'd') {
    signature.algorithm = MinisignAlgorithm::Plain;
  } else if (raw[0] == 'E' && raw[1] == 'D') {
    signature.algorithm = MinisignAlgorithm::Prehashed;
  } else {
    return fail("the signature uses an unsupported algorithm");
  }
  std::copy(raw.begin() + 2, raw.begin() + 10, signature.key_id.begin());
  std::copy(raw.begin() + 10, raw.end(), signature.signature.begin());
  if (!lines[2].starts_with(kTrustedPrefix)) {
    return fail("the signature's third line must be its trusted comment");
  }
  // Kept untrimmed, since finish() verifies the global signature over these exact characters.
  // Dropping a trailing space here would make a genuine signature fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  if (!decode_exact(trim(lines[3]), signature.global_signature)) {
    return fail("the trusted comment's signature is not valid");
  }
  return signature;
}

MinisignVerifier::MinisignVerifier(const MinisignPublicKey& key, const MinisignSignature& signature)
    : key_(key), signature_(signature) {
  if (signature_.algorithm == MinisignAlgorithm::Prehashed) {
    // The output length is part of the BLAKE2b computation, so it must equal the digest size
    // passed to crypto_generichash_final in finish(): 64 bytes.
    crypto_generichash_init(&hash_state_, nullptr, 0, crypto_generichash_BYTES_MAX);
  }
}

Result<MinisignVerifier> MinisignVerifier::create(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (!sodium_ready()) return fail(std::string(kSodiumUnavailable));
  // The id is only a label that lets a wrong key be reported by name before any data is read. A
  // matching id is no proof; the signature check in finish() is.
  if (signature.key_id != key.key_id) {
    return fail("the package was signed with key " + minisign_key_id_text(signature.key_id) +
                ", not with the trusted key " + minisign_key_id_text(key.key_id));
  }
  return MinisignVerifier(key, signature);
}

void MinisignVerifier::update(std::string_view bytes) {
  if (signature_.algorithm == MinisignAlgorithm::Plain) {
    // Ed25519 verification here needs the whole message in one buffer, so a plain signature costs
    // memory equal to the package's size.
    message_.append(bytes);
  } else {
    crypto_generichash_update(&hash_state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
}

Status MinisignVerifier::finish() {
  // Starts as a failure, so only a successful verification can turn it into 0. Finalising ends the
  // hash state, so update() and finish() must not be called afterwards.
  int verdict = -1;
  if (signature_.algorithm == MinisignAlgorithm::Plain) {
    verdict = crypto_sign_verify_detached(signature_.signature.data(),
                                          reinterpret_cast<const unsigned char*>(message_.data()),
                                          message_.size(), key_.key.data());
  } else {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&hash_state_, digest.data(), digest.size());
    verdict = crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(),
                                          key_.key.data());
  }
  if (verdict != 0) return fail("the package's signature does not verify with the trusted key");

  // The trusted comment is signed together with the signature, so neither can be swapped.
  std::string global_message(signature_.signature.begin(), signature_.signature.end());
  global_message += signature_.trusted_comment;
  if (crypto_sign_verify_detached(signature_.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key_.key.data()) != 0) {
    return fail("the signature's trusted comment does not verify with the trusted key");
  }
  return {};
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view message) {
  auto verifier = NIMBRA_TRY(MinisignVerifier::create(key, signature));
  verifier.update(message);
  return verifier.finish();
}

}  // namespace nimbra
