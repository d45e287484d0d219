#pragma once

#include <zip.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "extension/openssl_handles.h"

// Real extension packages made in the test: RSA keys, CRX3 files signed with them, ZIP archives.
namespace pembrel::extension::testing {

// An RSA key pair (2048 bits) made with OpenSSL.
class RsaKey {
 public:
  RsaKey();

  // DER SubjectPublicKeyInfo.
  const std::string& publicKey() const { return publicKey_; }
  // RSASSA-PKCS1-v1_5 with SHA-256 over `message`.
  std::string sign(std::string_view message) const;

 private:
  PublicKey pair_;
  std::string publicKey_;
};

// Keys are slow to make, so tests share these two.
const RsaKey& firstKey();
const RsaKey& secondKey();

// The DER public key of a fresh P-256 ECDSA key: a valid key that is not an RSA key.
std::string ecdsaPublicKey();

// Protocol Buffers pieces.
std::string varint(std::uint64_t value);
std::string lengthField(std::uint32_t number, std::string_view value);

// The 16 raw bytes of a key's identifier.
std::string rawIdOf(std::string_view publicKey);
// Signed header data naming `rawId`.
std::string signedDataFor(std::string_view rawId);
// What a CRX3 proof signs.
std::string signatureMessage(std::string_view signedData, std::string_view archive);
// An RSA key proof message.
std::string rsaProof(std::string_view publicKey, std::string_view signature);

// "Cr24", version, header length, header and archive.
std::string crxFile(std::uint32_t version, std::string_view header, std::string_view archive);
// A CRX3 package of `archive` declaring `key`'s identifier and signed by it.
std::string signedCrx(const RsaKey& key, std::string_view archive);

// Builds a ZIP archive in memory with libzip. Added data must outlive build().
class ZipBuilder {
 public:
  ZipBuilder();
  ZipBuilder(const ZipBuilder&) = delete;
  ZipBuilder& operator=(const ZipBuilder&) = delete;
  ~ZipBuilder();

  // A file whose bytes the builder keeps.
  ZipBuilder& file(std::string_view name, std::string_view contents);
  // A file over bytes the caller keeps alive (large or shared contents).
  ZipBuilder& fileOver(std::string_view name, std::string_view contents);
  ZipBuilder& folder(std::string_view name);
  // An entry whose stored Unix mode says symbolic link, pointing at `target`.
  ZipBuilder& symlink(std::string_view name, std::string_view target);
  // An entry with an arbitrary stored Unix mode (type bits included).
  ZipBuilder& withUnixMode(std::string_view name, std::uint32_t mode);

  std::string build();

 private:
  zip_source_t* buffer_;
  zip_t* zip_;
  std::deque<std::string> kept_;
};

// A small valid archive: manifest.json and background.js.
std::string smallArchive();

}  // namespace pembrel::extension::testing
