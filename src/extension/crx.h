#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

// CRX packages: the Chromium extension package format, a prefix, a Protocol Buffers header
// and a ZIP archive.
namespace pembrel::extension {

// What a verified package hands on; both view the package bytes.
struct VerifiedPackage {
  std::string_view archive;    // starts with "PK\3\4" and runs to the end of the package
  std::string_view publicKey;  // DER SubjectPublicKeyInfo of the key that signed it
};

// Proves that a downloaded CRX3 package is extension `id` and is signed by the RSA key that
// `id` is derived from.
Result<VerifiedPackage> VerifyCRX(std::string_view package, std::string_view id);

// The ZIP archive inside a CRX2 or CRX3 file, without any signature check (local files).
Result<std::string_view> zipPayload(std::string_view crx);

// The extension identifier of a public key: the first 16 bytes of its SHA-256 digest, each
// written as two letters "a" to "p".
std::string idFromKey(std::string_view publicKey);

}  // namespace pembrel::extension
