/*
 * Parses minisign public keys and signatures into fixed-size fields and checks content against
 * them. The signature's two-letter algorithm, read while parsing, picks the path later: a legacy
 * signature is checked over the content itself, a prehashed one over its BLAKE2b-512 digest. Both
 * paths compare key identifiers before touching the content and end in the same pair of Ed25519
 * checks. No state is kept between calls, and failures come back as errors.
 */
#include "update/minisign.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "extension/openssl_handles.h"
#include "update/file_calls.h"

namespace pembrel::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
// The trailing space belongs to the prefix, so the signed comment text starts right after it.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Letter case alone separates the two algorithms. A public key carries "Ed" whichever of them its
// signatures use.
constexpr std::string_view kLegacyAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";
// Reads of this size keep the digest's pace without holding the file in memory.
constexpr std::size_t kReadBytes = 1 << 20;

Error malformedSignature(const std::string& why) {
  return Error("The update signature is not in the minisign format: " + why + ".");
}

Error malformedKey(const std::string& why) {
  return Error("The update signing key is not a minisign public key: " + why + ".");
}

// The lines of a text file without their line ends; a final line end adds no empty line.
std::vector<std::string_view> lines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b"; "a\n\n"
  // gives "a" and an empty line.
  std::vector<std::string_view> result;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a line end `end` is npos, and substr then takes all that remains.
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    result.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return result;
}

// Base64 that must decode to exactly `size` bytes.
std::optional<std::string> decodeExactly(std::string_view text, std::size_t size) {
  std::optional<std::string> bytes = decodeBase64(text);
  // The parsers cut fields at fixed offsets from these bytes, so a wrong length has to stop here.
  if (!bytes || bytes->size() != size) {
    return std::nullopt;
  }
  return bytes;
}

// Reads N bytes from `from` without checking its length; callers pass pieces whose size
// decodeExactly has already settled.
template <std::size_t N>
void copyBytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

// Ed25519 does its own hashing, so OpenSSL wants a null digest and the whole message in one call.
// Only a result of 1 counts: a mismatch and a failure inside the library both give false.
bool ed25519Verifies(const PublicKey& key, const std::array<std::uint8_t, 64>& signature,
                     std::string_view message) {
  const extension::PublicKey pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  const extension::DigestContext context(EVP_MD_CTX_new());
  if (!pkey || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

// BLAKE2b-512, fed piece by piece.
class Blake2b {
 public:
  Blake2b() : context_(EVP_MD_CTX_new()) {
    ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_blake2b512(), nullptr) == 1;
  }
  void update(const void* data, std::size_t size) {
    // Once a step has failed ok_ stays false, so callers can feed all the data and look for an
    // error only in finish().
    ok_ = ok_ && EVP_DigestUpdate(context_.get(), data, size) == 1;
  }
  Result<std::string> finish() {
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    if (!ok_ || EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()),
                                   &size) != 1) {
      return Error("The update's digest could not be computed.");
    }
    // The buffer has room for OpenSSL's largest digest; it is cut to the length really written, 64
    // bytes here, because the signature covers exactly those.
    digest.resize(size);
    return digest;
  }

 private:
  extension::DigestContext context_;
  bool ok_ = false;
};

// Comparing identifiers gives a clear message for a wrong key before any hashing. It proves
// nothing by itself; checkSignatures does that.
Status checkKeyID(const PublicKey& key, const Signature& signature) {
  if (signature.keyID != key.keyID) {
    return Error("The update is signed with the key " + keyIDText(signature.keyID) +
                 ", not with the update key " + keyIDText(key.keyID) + ".");
  }
  return {};
}

// The signature over the file (or its digest) holds; then the global signature over the
// signature and the trusted comment.
Status checkSignatures(const PublicKey& key, const Signature& signature, std::string_view signed_) {
  if (!ed25519Verifies(key, signature.signature, signed_)) {
    return Error("The update's signature does not match the downloaded file.");
  }
  // The signed message is the 64 raw signature bytes followed directly by the comment, without its
  // prefix or line end: the comment "v2" makes 66 bytes.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()),
                     signature.signature.size());
  global += signature.trustedComment;
  if (!ed25519Verifies(key, signature.globalSignature, global)) {
    return Error("The update's trusted comment is not signed by the update key.");
  }
  return {};
}

// Takes its reason from errno, so call it straight after the failed call, before anything else can
// change errno.
Error readError() {
  return Error(std::string("The downloaded update could not be read: ") + std::strerror(errno) +
               ".");
}

Result<std::string> digestOfFile(int fd) {
  Blake2b digest;
  std::vector<char> buffer(kReadBytes);
  adviseSequential(fd);
  for (std::uint64_t at = 0;;) {
    const std::ptrdiff_t got = readAt(fd, buffer.data(), buffer.size(), at);
    // An interrupted read is repeated at the same offset, as `at` has not moved.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return readError();
    }
    if (got == 0) {
      return digest.finish();
    }
    digest.update(buffer.data(), static_cast<std::size_t>(got));
    // Advances by what was read, not by the buffer size, so a short read leaves no gap in the
    // digest.
    at += static_cast<std::uint64_t>(got);
  }
}

// The legacy algorithm signs the whole file as one message: it is mapped, not copied.
Status verifyMapped(const PublicKey& key, const Signature& signature, int fd) {
  std::uint64_t size = 0;
  if (fileSize(fd, size) != 0) {
    return readError();
  }
  // A mapping of zero length is refused by the system, so an empty file is checked as an empty
  // message.
  if (size == 0) {
    return checkSignatures(key, signature, {});
  }
  // Must stay alive until checkSignatures returns, which reads the file through this mapping.
  const MappedFile mapped(fd, static_cast<std::size_t>(size));
  if (!mapped.valid()) {
    return readError();
  }
  return checkSignatures(key, signature, mapped.bytes());
}

}  // namespace

std::string keyIDText(const KeyID& id) {
  // minisign stores the identifier little-endian and prints it as one 64-bit number.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Walks from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 give
  // "0807060504030201".
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += kDigits[*byte >> 4];
    text += kDigits[*byte & 0x0f];
  }
  return text;
}

Result<PublicKey> parsePublicKey(std::string_view text) {
  std::vector<std::string_view> rows = lines(text);
  if (!rows.empty() && rows.front().starts_with(kUntrustedPrefix)) {
    rows.erase(rows.begin());
  }
  if (rows.size() != 1) {
    return malformedKey("it must be one Base64 line after an optional untrusted comment");
  }
  // Two bytes of algorithm, eight of key identifier, 32 of key: 42 in all, cut at offsets 2 and 10
  // below.
  const std::optional<std::string> bytes = decodeExactly(rows.front(), 2 + 8 + 32);
  if (!bytes) {
    return malformedKey("its key line is not 42 bytes of Base64");
  }
  if (std::string_view(*bytes).substr(0, 2) != kLegacyAlgorithm) {
    return malformedKey("it is not an Ed25519 key");
  }
  PublicKey key;
  copyBytes(key.keyID, std::string_view(*bytes).substr(2, 8));
  copyBytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<Signature> parseSignature(std::string_view text) {
  const std::vector<std::string_view> rows = lines(text);
  // A line end after the fourth line is fine, but a further blank line counts as a fifth and is
  // refused.
  if (rows.size() != 4) {
    return malformedSignature("it must have four lines, it has " + std::to_string(rows.size()));
  }
  if (!rows[0].starts_with(kUntrustedPrefix)) {
    return malformedSignature("the first line is not an untrusted comment");
  }
  // The key's layout with a 64-byte signature in place of the key: 2 + 8 + 64 = 74.
  const std::optional<std::string> bytes = decodeExactly(rows[1], 2 + 8 + 64);
  if (!bytes) {
    return malformedSignature("the signature line is not 74 bytes of Base64");
  }
  Signature signature;
  const std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
  if (algorithm == kPrehashedAlgorithm) {
    signature.algorithm = SignatureAlgorithm::Prehashed;
  } else if (algorithm == kLegacyAlgorithm) {
    signature.algorithm = SignatureAlgorithm::Legacy;
  } else {
    return malformedSignature("the signature algorithm is neither Ed nor ED");
  }
  copyBytes(signature.keyID, std::string_view(*bytes).substr(2, 8));
  copyBytes(signature.signature, std::string_view(*bytes).substr(10, 64));
  if (!rows[2].starts_with(kTrustedPrefix)) {
    return malformedSignature("the third line is not a trusted comment");
  }
  // Kept as written, spaces included, because the global signature covers these exact bytes.
  signature.trustedComment = std::string(rows[2].substr(kTrustedPrefix.size()));
  const std::optional<std::string> global = decodeExactly(rows[3], 64);
  if (!global) {
    return malformedSignature("the global signature is not 64 bytes of Base64");
  }
  copyBytes(signature.globalSignature, *global);
  return signature;
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view bytes) {
  if (Status same = checkKeyID(key, signature); !same) {
    return same;
  }
  if (signature.algorithm == SignatureAlgorithm::Legacy) {
    return checkSignatures(key, signature, bytes);
  }
  Blake2b digest;
  digest.update(bytes.data(), bytes.size());
  Result<std::string> hashed = digest.finish();
  if (!hashed) {
    return hashed.error();
  }
  return checkSignatures(key, signature, hashed.value());
}

// Takes the same steps as verify, but the content comes from the descriptor, in pieces for a
// digest or mapped for a legacy signature.
Status verifyFile(const PublicKey& key, const Signature& signature, int fd) {
  if (Status same = checkKeyID(key, signature); !same) {
    return same;
  }
  if (signature.algorithm == SignatureAlgorithm::Legacy) {
    return verifyMapped(key, signature, fd);
  }
  Result<std::string> hashed = digestOfFile(fd);
  if (!hashed) {
    return hashed.error();
  }
  return checkSignatures(key, signature, hashed.value());
}

}  // namespace pembrel::update
