#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

// The minisign formats: a public key and a detached signature, both as the text files minisign
// writes, and the check of a file against them. Ed25519 and BLAKE2b-512 come from OpenSSL.
namespace pembrel::update {

using KeyID = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyID keyID{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
  Legacy,     // "Ed": the signature is over the file itself
  Prehashed,  // "ED": the signature is over the file's BLAKE2b-512 digest (minisign's default)
};

struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  KeyID keyID{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
  // Signs `signature` followed by `trustedComment`, so the comment cannot be changed either.
  std::array<std::uint8_t, 64> globalSignature{};
};

// A key identifier as minisign prints it: 16 upper-case hexadecimal digits.
std::string keyIDText(const KeyID& id);

// The text of a public key file ("untrusted comment: ..." and the Base64 line), or the Base64
// line alone.
Result<PublicKey> parsePublicKey(std::string_view text);

// The text of a ".minisig" file: untrusted comment, signature, trusted comment, global signature.
Result<Signature> parseSignature(std::string_view text);

// Checks bytes against a signature by `key`: the key identifiers match, the signature covers the
// bytes (or their digest) and the global signature covers the signature and trusted comment.
Status verify(const PublicKey& key, const Signature& signature, std::string_view bytes);

// The same check over an open file's whole content, read from its start. Prehashed signatures
// stream the file; legacy ones need it mapped whole.
Status verifyFile(const PublicKey& key, const Signature& signature, int fd);

}  // namespace pembrel::update
