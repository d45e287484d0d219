/*
 * Builds extension packages in memory from real keys, signatures and archives, so tests can also
 * assemble damaged ones piece by piece. For a signed package, the public key is hashed to an
 * identifier, the identifier goes into the signed data, and the signature covers that data
 * together with the archive; key and signature then form the proof in the header. The archive
 * usually comes from ZipBuilder, which collects entries and has libzip write them when build()
 * closes it, so a builder gives one archive. Failed key, signing and entry calls that are checked
 * throw, which ends the test at the cause.
 */
#include "packages.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>

namespace pembrel::extension::testing {

namespace {

// Works for RSA and elliptic curve keys alike. Given a null pointer, i2d_PUBKEY allocates the
// buffer itself, so it must go back through OPENSSL_free once its bytes are copied.
std::string derPublicKey(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key, &der);
  if (length <= 0) {
    throw std::runtime_error("i2d_PUBKEY failed");
  }
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

// Shifting makes the result independent of the machine's byte order: 300 gives the bytes 2C 01 00
// 00.
std::string littleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

}  // namespace

RsaKey::RsaKey() : pair_(EVP_RSA_gen(2048)) {
  if (!pair_) {
    throw std::runtime_error("EVP_RSA_gen failed");
  }
  // Encoded once here so that publicKey() can hand out a reference that lives as long as the key.
  publicKey_ = derPublicKey(pair_.get());
}

std::string RsaKey::sign(std::string_view message) const {
  DigestContext context(EVP_MD_CTX_new());
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t length = 0;
  // With no output buffer, EVP_DigestSign just reports how much room a signature may need; the
  // call below does the signing.
  if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, pair_.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, data, message.size()) != 1) {
    throw std::runtime_error("EVP_DigestSign failed");
  }
  std::string signature(length, '\0');
  EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                 message.size());
  // The first length is an upper limit, so the text is cut to what was really written.
  signature.resize(length);
  return signature;
}

// Made on the first call and kept until the program ends, so references to it stay valid across
// tests. The second key is a separate object with its own pair.
const RsaKey& firstKey() {
  static const RsaKey key;
  return key;
}

const RsaKey& secondKey() {
  static const RsaKey key;
  return key;
}

std::string ecdsaPublicKey() {
  const PublicKey key(EVP_EC_gen("P-256"));
  return derPublicKey(key.get());
}

// Writes seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes
// AC 02. The last byte is added outside the loop, so zero still gives one byte.
std::string varint(std::uint64_t value) {
  std::string bytes;
  while (value >= 0x80) {
    bytes += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes += static_cast<char>(value);
  return bytes;
}

// Wire type 2 marks a value preceded by its length, so number 2 with "ab" gives 12 02 61 62. The
// number is widened before the shift so that large ones lose no bits.
std::string lengthField(std::uint32_t number, std::string_view value) {
  return varint(std::uint64_t{number} << 3 | 2) + varint(value.size()) + std::string(value);
}

std::string rawIdOf(std::string_view publicKey) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size(), digest);
  // Keeps the first 16 of the 32 digest bytes.
  return std::string(reinterpret_cast<char*>(digest), 16);
}

std::string signedDataFor(std::string_view rawId) {
  return lengthField(1, rawId);
}

std::string signatureMessage(std::string_view signedData, std::string_view archive) {
  // The length 16 is spelled out to include the zero byte at the end of the literal, which a
  // conversion from a plain C string would drop. The size before the signed data fixes where it
  // ends and the archive begins.
  return std::string("CRX3 SignedData\0", 16) +
         littleEndian32(static_cast<std::uint32_t>(signedData.size())) + std::string(signedData) +
         std::string(archive);
}

std::string rsaProof(std::string_view publicKey, std::string_view signature) {
  return lengthField(1, publicKey) + lengthField(2, signature);
}

// Takes version and header as they come, so a test can also build packages with an odd version or
// a broken header.
std::string crxFile(std::uint32_t version, std::string_view header, std::string_view archive) {
  return "Cr24" + littleEndian32(version) +
         littleEndian32(static_cast<std::uint32_t>(header.size())) + std::string(header) +
         std::string(archive);
}

std::string signedCrx(const RsaKey& key, std::string_view archive) {
  // The same bytes must be signed and stored in the header; building them twice from different
  // input would break the signature.
  const std::string signedData = signedDataFor(rawIdOf(key.publicKey()));
  const std::string proof =
      rsaProof(key.publicKey(), key.sign(signatureMessage(signedData, archive)));
  return crxFile(3, lengthField(2, proof) + lengthField(10000, signedData), archive);
}

ZipBuilder::ZipBuilder() {
  zip_error_t error;
  zip_error_init(&error);
  buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
  // The archive releases its source when it closes; the builder still reads the bytes after.
  zip_source_keep(buffer_);
  zip_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (zip_ == nullptr) {
    throw std::runtime_error("zip_open_from_source failed");
  }
}

// After a successful build() the archive is already gone and zip_ is null; otherwise it is
// discarded unwritten. The buffer is freed in both cases, giving up the reference the constructor
// kept.
ZipBuilder::~ZipBuilder() {
  if (zip_ != nullptr) {
    zip_discard(zip_);
  }
  zip_source_free(buffer_);
}

ZipBuilder& ZipBuilder::file(std::string_view name, std::string_view contents) {
  // libzip reads the bytes when the archive closes, so they must not move before that. A deque
  // leaves its strings in place when it grows, whereas a vector would move short strings along
  // with their characters.
  return fileOver(name, kept_.emplace_back(contents));
}

ZipBuilder& ZipBuilder::fileOver(std::string_view name, std::string_view contents) {
  zip_source_t* source = zip_source_buffer(zip_, contents.data(), contents.size(), 0);
  const zip_int64_t index = zip_file_add(zip_, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive takes over the source just when adding succeeds; after a failure it still
    // belongs to this method.
    zip_source_free(source);
    throw std::runtime_error("zip_file_add failed: " + std::string(name));
  }
  // Fast compression keeps large test archives cheap to make.
  zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  return *this;
}

ZipBuilder& ZipBuilder::folder(std::string_view name) {
  const zip_int64_t index = zip_dir_add(zip_, std::string(name).c_str(), ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    throw std::runtime_error("zip_dir_add failed: " + std::string(name));
  }
  // Without this libzip sets up a compressor for every empty folder, which is slow in bulk.
  zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  return *this;
}

ZipBuilder& ZipBuilder::symlink(std::string_view name, std::string_view target) {
  // The Unix mode of a link as zip files store it, whatever the building system calls it.
  constexpr std::uint32_t kUnixLink = 0120000;
  // A zip link is an ordinary entry whose content is the target path; the mode alone makes it a
  // link.
  file(name, target);
  return withUnixMode(name, kUnixLink | 0777);
}

ZipBuilder& ZipBuilder::withUnixMode(std::string_view name, std::uint32_t mode) {
  const zip_int64_t index = zip_name_locate(zip_, std::string(name).c_str(), 0);
  if (index < 0) {
    // A missing entry is first added as an empty file, and the repeated call then finds it. It
    // cannot go round again, since file() throws if adding fails.
    file(name, "");
    return withUnixMode(name, mode);
  }
  // Unix modes sit in the upper 16 bits of the attributes: the link mode 0120777 is A1FF in
  // hexadecimal and is stored as A1FF0000.
  zip_file_set_external_attributes(zip_, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                   mode << 16);
  return *this;
}

std::string ZipBuilder::build() {
  // Closing writes the archive into the buffer and, on success, frees the handle, so zip_ is
  // cleared to keep the destructor from discarding it again. After a failure the handle is still
  // valid, which the error text and the destructor rely on.
  if (zip_close(zip_) != 0) {
    throw std::runtime_error(std::string("zip_close failed: ") + zip_strerror(zip_));
  }
  zip_ = nullptr;
  zip_stat_t stat;
  zip_source_stat(buffer_, &stat);
  std::string bytes(stat.size, '\0');
  zip_source_open(buffer_);
  zip_source_read(buffer_, bytes.data(), bytes.size());
  zip_source_close(buffer_);
  return bytes;
}

std::string smallArchive() {
  ZipBuilder zip;
  zip.file("manifest.json", R"({"name": "Small", "version": "1.0", "manifest_version": 3})")
      .file("background.js", "console.log('hi');\n");
  return zip.build();
}

}  // namespace pembrel::extension::testing
