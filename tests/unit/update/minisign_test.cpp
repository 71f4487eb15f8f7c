/*
 * Signs one package with freshly made keys and checks what the minisign parsers and the verifier
 * accept and refuse. Most tests go through one helper that parses the key, then the signature, and
 * then checks the message; others call the parsers or the streaming verifier directly. Refusals
 * are provoked by a small change to a byte, a line or a field, which keeps the cause of each
 * failure clear. Where the error text is compared, the test also proves which check refused.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "minisign_test_signer.h"

namespace nimbra {
namespace {

using testing::TestSignatureKind;
using testing::TestSigningKey;

// The literal is split because E and F are hex digits and would otherwise be read as part of \x7F.
// The total is 4 + 70000 + 7 = 70011 bytes.
const std::string kPackage = std::string("\x7F" "ELF", 4) + std::string(70000, 'n') + "the end";


// Parse errors come back with a "key: " or "signature: " prefix. A test that expects a bare
// verification message therefore also proves that both texts were parsed.
Status verify(const std::string& key_text, const std::string& signature_text, std::string_view message) {
  auto key = parse_minisign_public_key(key_text);
  if (!key) return fail("key: " + key.error());
  auto signature = parse_minisign_signature(signature_text);
  if (!signature) return fail("signature: " + signature.error());
  return verify_minisign(*key, *signature, message);
}

// Replaces the line at `index` (0-based) of a signature file.
std::string with_line(const std::string& signature, size_t index, const std::string& line) {
  std::vector<std::string> lines;
  // Every line must end in a newline, as sign() writes them, because the search for the next line
  // starts just after one.
  for (size_t start = 0; start < signature.size();) {
    const size_t end = signature.find('\n', start);
    lines.push_back(signature.substr(start, end - start));
    start = end + 1;
  }
  // at() throws when the index is past the last line, so a wrong index cannot pass the signature
  // through unchanged.
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(Minisign, BothSignatureKindsVerifyAndRefuseATamperedPackage) {
  TestSigningKey key;
  for (auto kind : {TestSignatureKind::Prehashed, TestSignatureKind::Plain}) {
    SCOPED_TRACE(kind == TestSignatureKind::Prehashed ? "ED" : "Ed");
    const std::string signature = key.sign(kPackage, kind);
    EXPECT_TRUE(verify(key.public_key_line(), signature, kPackage));

    std::string tampered = kPackage;
    // Offset 40000 lies inside the run of 'n', which fills offsets 4 to 70003. Flipping the lowest
    // bit turns that 'n' into 'o' and keeps the length, so the content alone differs.
    tampered[40000] ^= 0x01;
    auto result = verify(key.public_key_line(), signature, tampered);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the package's signature does not verify with the trusted key");
    // The signed bytes are all still there, so this shows that extra bytes at the end are refused
    // too.
    EXPECT_FALSE(verify(key.public_key_line(), signature, kPackage + "x"));
  }
}

TEST(Minisign, APrehashedSignatureRelabelledAsPlainDoesNotVerify) {
  TestSigningKey key;
  const std::string prehashed = key.sign(kPackage, TestSignatureKind::Prehashed);
  auto raw = parse_minisign_signature(prehashed);
  ASSERT_TRUE(raw);
  // The algorithm letters are covered by neither signature that sign() makes. What gives the
  // change away is the input: the key signed a digest, and a plain check uses the package bytes
  // themselves.
  raw->algorithm = MinisignAlgorithm::Plain;
  EXPECT_FALSE(verify_minisign(*parse_minisign_public_key(key.public_key_line()), *raw, kPackage));
}

// Both ids are 8 random bytes, so they differ in practice. The expected text names both, which
// tells a wrong key apart from a damaged package.
TEST(Minisign, RefusesASignatureFromAnotherKeyId) {
  TestSigningKey trusted;
  TestSigningKey other;
  auto result = verify(trusted.public_key_line(), other.sign(kPackage), kPackage);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the package was signed with key " + minisign_key_id_text(other.key_id()) +
                                ", not with the trusted key " + minisign_key_id_text(trusted.key_id()));
}

TEST(Minisign, AnotherKeyClaimingTheTrustedKeyIdDoesNotVerify) {
  TestSigningKey trusted;
  TestSigningKey impostor;
  // With equal ids the id comparison finds nothing wrong, so the refusal has to come from the
  // signature itself. An id helps to find a key but proves nothing.
  impostor.set_key_id(trusted.key_id());
  auto result = verify(trusted.public_key_line(), impostor.sign(kPackage), kPackage);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the package's signature does not verify with the trusted key");
}

TEST(Minisign, RefusesATamperedTrustedComment) {
  TestSigningKey key;
  const std::string signature = key.sign(kPackage);
  // Index 2 is the trusted comment. The package and its own signature still match, so the failure
  // comes from the second signature, which covers the first one plus the comment text.
  const std::string tampered = with_line(signature, 2, "trusted comment: timestamp:1767225600\tfile:nimbra-0.9.9");
  auto result = verify(key.public_key_line(), tampered, kPackage);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the signature's trusted comment does not verify with the trusted key");
  // The untrusted comment is free text.
  EXPECT_TRUE(verify(key.public_key_line(), with_line(signature, 0, "untrusted comment: anything"), kPackage));
}

TEST(Minisign, ReadsKeyFilesAndBase64WrappedSignatures) {
  TestSigningKey key;
  const std::string signature = key.sign(kPackage);
  EXPECT_TRUE(verify(key.public_key_file(), signature, kPackage));
  EXPECT_TRUE(verify(key.public_key_line(), testing::to_base64(signature), kPackage));
  // Each "\n" becomes "\r\n". A parser that kept the '\r' in the trusted comment would break the
  // second signature, which covers the exact comment bytes.
  std::string crlf;
  for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify(key.public_key_line(), crlf, kPackage));
}

TEST(Minisign, StreamedPiecesVerifyLikeTheWholeMessage) {
  TestSigningKey key;
  for (auto kind : {TestSignatureKind::Prehashed, TestSignatureKind::Plain}) {
    auto verifier = MinisignVerifier::create(*parse_minisign_public_key(key.public_key_line()),
                                             *parse_minisign_signature(key.sign(kPackage, kind)));
    ASSERT_TRUE(verifier);
    // 70011 bytes make 17 pieces of 4093 and a last one of 430, which substr clips by itself. The
    // odd size puts piece borders inside the hash's 128-byte blocks, where buffering mistakes
    // would show.
    for (size_t at = 0; at < kPackage.size(); at += 4093) verifier->update(std::string_view(kPackage).substr(at, 4093));
    EXPECT_TRUE(verifier->finish());
  }
}

TEST(Minisign, RefusesMalformedKeysAndSignatures) {
  TestSigningKey key;
  const std::string signature = key.sign(kPackage);
  const std::string line = key.public_key_line();

  // A key is 42 bytes, or 56 base64 characters without padding. Cutting 4 characters leaves valid
  // base64 of 39 bytes, so the length must be checked. "Xx" plus 40 bytes has the right length but
  // the wrong algorithm letters, and the last case has a second key line after the first.
  for (const std::string& bad_key : {std::string(""), std::string("not base64!"), line.substr(0, line.size() - 4),
                                     testing::to_base64("Xx" + std::string(40, 'k')),
                                     "untrusted comment: x\n" + line + "\n" + line}) {
    SCOPED_TRACE(bad_key);
    EXPECT_FALSE(parse_minisign_public_key(bad_key));
  }
  // The signature line must hold 2 + 8 + 64 = 74 bytes: the "Ex" case has that length with unknown
  // letters, while "AAAA" decodes to just 3 bytes. The final case gives the second signature 63
  // bytes, one short of 64.
  const std::string bad_signatures[] = {
      "",
      "garbage",
      signature.substr(0, signature.find("\ntrusted comment") + 1),
      with_line(signature, 1, testing::to_base64("Ex" + std::string(72, 's'))),
      with_line(signature, 1, "AAAA"),
      with_line(signature, 2, "comment: no prefix"),
      with_line(signature, 3, testing::to_base64(std::string(63, 'g'))),
  };
  for (const auto& bad : bad_signatures) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_minisign_signature(bad));
  }
}

}  // namespace
}  // namespace nimbra
