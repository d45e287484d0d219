/*
 * Parses CRX2 and CRX3 containers and verifies CRX3 signatures, working on views into the caller's
 * bytes. VerifyCRX reads the prefix and header, compares the declared identifier with the wanted
 * one, finds the archive through zipPayload, hashes it once and tries the RSA proofs against that
 * digest until one verifies. zipPayload also serves callers that need no signature check, so it
 * tests the prefix again with errors of its own. The returned views last only as long as the
 * package bytes.
 */
#include "extension/crx.h"

#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <optional>

#include "extension/errors.h"
#include "extension/openssl_handles.h"
#include "extension/package_format.h"
#include "extension/proto.h"

namespace pembrel::extension {

namespace {

constexpr std::string_view kMagic = "Cr24";
// 16 MiB, or 16,777,216 bytes. VerifyCRX applies it to the header's length, zipPayload to the
// archive's offset.
constexpr std::uint64_t kMaxHeaderBytes = 16u << 20;
// Prefixed to the signed data in every CRX3 signature.
constexpr std::string_view kSignatureContext{"CRX3 SignedData\0", 16};

// Field numbers of the CRX3 header messages.
constexpr std::uint32_t kRsaProofField = 2;
constexpr std::uint32_t kSignedDataField = 10000;
constexpr std::uint32_t kProofKeyField = 1;
constexpr std::uint32_t kProofSignatureField = 2;
constexpr std::uint32_t kCrxIdField = 1;

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// Works from the highest byte down, so the bytes 03 00 00 00 give 3. The caller must already know
// that four bytes exist from `at` on.
std::uint32_t readLittleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

// Sixteen bytes as 32 letters: each half byte is "a" plus its value.
std::string encodeID(std::string_view sixteenBytes) {
  std::string id;
  id.reserve(32);
  for (char c : sixteenBytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // The high half comes first: 0x1F becomes "bp".
    id += static_cast<char>('a' + (byte >> 4));
    id += static_cast<char>('a' + (byte & 0xF));
  }
  return id;
}

// The digest that a CRX3 RSA proof signs, computed in one pass without copying the archive.
std::optional<Digest> signedDigest(std::string_view signedData, std::string_view archive) {
  const std::uint32_t length = static_cast<std::uint32_t>(signedData.size());
  // The length is hashed as four little-endian bytes, lowest first: 300 is 0x12C and becomes 2C 01
  // 00 00. The cast above loses nothing because VerifyCRX limits the whole header to 16 MiB.
  const std::array<unsigned char, 4> lengthBytes = {
      static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
      static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  DigestContext context(EVP_MD_CTX_new());
  Digest digest;
  // The order of the updates is part of the signature format: context, length, signed data,
  // archive. Any other order gives a digest that no genuine proof matches.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), kSignatureContext.data(), kSignatureContext.size()) != 1 ||
      EVP_DigestUpdate(context.get(), lengthBytes.data(), lengthBytes.size()) != 1 ||
      EVP_DigestUpdate(context.get(), signedData.data(), signedData.size()) != 1 ||
      EVP_DigestUpdate(context.get(), archive.data(), archive.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) != 1) {
    return std::nullopt;
  }
  return digest;
}

// An RSA key from a DER SubjectPublicKeyInfo that holds nothing else; other keys give null.
PublicKey parseRsaKey(std::string_view der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  PublicKey key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
  // d2i_PUBKEY moves the cursor past what it parsed, so a cursor short of the end means extra
  // bytes follow the key.
  if (!key || cursor != reinterpret_cast<const unsigned char*>(der.data() + der.size()) ||
      EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return nullptr;
  }
  return key;
}

// RSASSA-PKCS1-v1_5 with SHA-256 over an already computed digest.
bool verifyRsaSignature(EVP_PKEY* key, const Digest& digest, std::string_view signature) {
  KeyContext context(EVP_PKEY_CTX_new(key, nullptr));
  // EVP_PKEY_verify takes the digest itself, not the message, and needs the hash named to check
  // the padding. It returns 0 for a mismatch and a negative value for other failures, so only 1
  // counts as verified.
  return context && EVP_PKEY_verify_init(context.get()) == 1 &&
         EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
         EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), digest.data(), digest.size()) == 1;
}

// The public key of an RSA proof that is by `id`'s own key and signs `digest`, if it does.
std::optional<std::string_view> provenKey(std::string_view proof, std::string_view id,
                                          const Digest& digest) {
  Result<std::vector<protoField>> fields = protoFields(proof);
  if (!fields) {
    return std::nullopt;
  }
  const std::string_view* key = onlyField(fields.value(), kProofKeyField);
  const std::string_view* signature = onlyField(fields.value(), kProofSignatureField);
  // The key must hash to `id` before its signature is looked at; a valid signature by some other
  // key proves nothing about this extension.
  if (key == nullptr || signature == nullptr || idFromKey(*key) != id) {
    return std::nullopt;
  }
  PublicKey rsaKey = parseRsaKey(*key);
  if (!rsaKey || !verifyRsaSignature(rsaKey.get(), digest, *signature)) {
    return std::nullopt;
  }
  return *key;
}

// The identifier that the signed header data declares.
Result<std::string> declaredID(const std::vector<protoField>& header) {
  const std::string_view* signedData = onlyField(header, kSignedDataField);
  if (signedData == nullptr) {
    return noIdentifierError();
  }
  Result<std::vector<protoField>> fields = protoFields(*signedData);
  if (!fields) {
    return noIdentifierError();
  }
  const std::string_view* crxId = onlyField(fields.value(), kCrxIdField);
  // Sixteen bytes encode to the 32 letters that VerifyCRX compares with the wanted identifier.
  if (crxId == nullptr || crxId->size() != 16) {
    return noIdentifierError();
  }
  return encodeID(*crxId);
}

}  // namespace

Result<VerifiedPackage> VerifyCRX(std::string_view package, std::string_view id) {
  // The fixed prefix is 12 bytes: the magic, the version and the header length, four each. Only
  // version 3 is accepted here.
  if (package.size() < 12 || !package.starts_with(kMagic) || readLittleEndian32(package, 4) != 3) {
    return unsupportedPackageError();
  }
  const std::uint64_t headerLength = readLittleEndian32(package, 8);
  // The subtraction cannot wrap, since at least 12 bytes were required above.
  if (headerLength > kMaxHeaderBytes || headerLength > package.size() - 12) {
    return headerInvalidError();
  }
  Result<std::vector<protoField>> header = protoFields(package.substr(12, headerLength));
  if (!header) {
    return header.error();
  }
  Result<std::string> declared = declaredID(header.value());
  if (!declared) {
    return declared.error();
  }
  // The cheap identity check comes before any signature work.
  if (declared.value() != id) {
    return identifierMismatchError();
  }
  Result<std::string_view> archive = zipPayload(package);
  if (!archive) {
    return archive.error();
  }
  // The dereference relies on declaredID, which has already failed if this field could not be
  // found.
  const std::optional<Digest> digest =
      signedDigest(*onlyField(header.value(), kSignedDataField), archive.value());
  if (!digest) {
    return signatureError();
  }
  // A header may carry several proofs. One that fails, even by being malformed, is passed over,
  // and a single proof by the identifier's own key is enough.
  for (const protoField& field : header.value()) {
    if (field.number != kRsaProofField) {
      continue;
    }
    if (std::optional<std::string_view> key = provenKey(field.value, id, *digest)) {
      return VerifiedPackage{archive.value(), *key};
    }
  }
  return signatureError();
}

Result<std::string_view> zipPayload(std::string_view crx) {
  if (crx.size() < 4 || !crx.starts_with(kMagic)) {
    return notCrxError();
  }
  if (crx.size() < 8) {
    return headerIncompleteError();
  }
  std::uint64_t offset = 0;
  switch (readLittleEndian32(crx, 4)) {
    case 2:
      if (crx.size() < 16) {
        return headerIncompleteError();
      }
      // CRX2 has a 16-byte prefix followed by a key and a signature, whose lengths are added here:
      // 294 and 256 give 566. The sum is made in 64 bits because two 32-bit lengths could overflow
      // 32.
      offset = 16 + std::uint64_t{readLittleEndian32(crx, 8)} + readLittleEndian32(crx, 12);
      break;
    case 3:
      if (crx.size() < 12) {
        return headerIncompleteError();
      }
      offset = 12 + std::uint64_t{readLittleEndian32(crx, 8)};
      break;
    default:
      return crxVersionError();
  }
  // The archive needs room for its four-byte signature: in a 100-byte file the last offset allowed
  // is 96. The size checks above keep the subtraction from wrapping.
  if (offset > crx.size() - 4 || offset > kMaxHeaderBytes) {
    return headerInvalidError();
  }
  const std::string_view archive = crx.substr(offset);
  if (!archive.starts_with(kZipSignature)) {
    return noZipInCrxError();
  }
  return archive;
}

std::string idFromKey(std::string_view publicKey) {
  Digest digest;
  SHA256(reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size(), digest.data());
  return encodeID(std::string_view(reinterpret_cast<const char*>(digest.data()), 16));
}

}  // namespace pembrel::extension
