/*
 * Builds small CRX packages in memory and checks what VerifyCRX, zipPayload and idFromKey return
 * for them. A package is put together from the inside out: signed data that names an identifier,
 * proofs over that data and the archive, a header that holds both, and the archive at the end. The
 * refusal tests spoil parts of such a package and compare the returned error with the expected
 * one, which also fixes the check that reports first. Accepted results are views into the package
 * string, so that string has to outlive them.
 */
#include "extension/crx.h"

#include <gtest/gtest.h>

#include "extension/errors.h"
#include "packages.h"

namespace pembrel::extension {
namespace {

using namespace testing;

// Proofs go in as field 2 in the given order, and the signed data follows as field 10000. Nothing
// is checked here, so a test can pass a broken proof or broken signed data and get a header that
// is wrong in just that place.
std::string header(const std::vector<std::string>& proofs, const std::string& signedData) {
  std::string bytes;
  for (const std::string& proof : proofs) {
    bytes += lengthField(2, proof);
  }
  return bytes + lengthField(10000, signedData);
}

// The signed data names the first key's identifier whichever key signs. So proof(secondKey()) is a
// correct signature by a key that does not belong to the identifier.
struct Package {
  std::string archive = smallArchive();
  std::string signedData = signedDataFor(rawIdOf(firstKey().publicKey()));
  std::string id = idFromKey(firstKey().publicKey());

  std::string signature(const RsaKey& key) const {
    // The signature covers the signed data and the archive together, so changing either one
    // afterwards makes the proof fail.
    return key.sign(signatureMessage(signedData, archive));
  }
  std::string proof(const RsaKey& key) const { return rsaProof(key.publicKey(), signature(key)); }
  std::string crx(const std::vector<std::string>& proofs) const {
    return crxFile(3, header(proofs, signedData), archive);
  }
};

TEST(VerifyCRX, AcceptsAPackageSignedByTheIdentifiersKey) {
  const std::string archive = smallArchive();
  const std::string package = signedCrx(firstKey(), archive);
  Result<VerifiedPackage> verified = VerifyCRX(package, idFromKey(firstKey().publicKey()));
  ASSERT_TRUE(verified.ok()) << verified.error().message();
  EXPECT_EQ(verified.value().archive, archive);
  EXPECT_TRUE(verified.value().archive.starts_with(std::string_view("PK\3\4", 4)));
  EXPECT_EQ(verified.value().publicKey, firstKey().publicKey());
  // Both results view the package itself.
  EXPECT_EQ(verified.value().archive.data(), package.data() + package.size() - archive.size());
  EXPECT_GE(verified.value().publicKey.data(), package.data());
  EXPECT_LT(verified.value().publicKey.data(), package.data() + package.size());
}

TEST(VerifyCRX, TheFirstVerifyingProofWinsAndOthersAreSkipped) {
  const Package package;
  const std::string badSignature = rsaProof(firstKey().publicKey(), std::string(256, 'x'));
  const std::string repeatedKey =
      lengthField(1, firstKey().publicKey()) + package.proof(firstKey());
  const std::string ecdsa = rsaProof(ecdsaPublicKey(), "signature");
  // 0x0b is 1 * 8 + 3: field 1 with wire type 3, the start of a group that never ends.
  const std::string unparseable = "\x0b";
  // The plain proof by the first key stands last, so a verifier that gave up at the first bad
  // proof would fail here. The second key's proof is correctly signed, but its key does not give
  // package.id.
  const std::string crx = package.crx({unparseable, ecdsa, badSignature, repeatedKey,
                                       package.proof(secondKey()), package.proof(firstKey())});
  Result<VerifiedPackage> verified = VerifyCRX(crx, package.id);
  ASSERT_TRUE(verified.ok()) << verified.error().message();
  EXPECT_EQ(verified.value().publicKey, firstKey().publicKey());
}

TEST(VerifyCRX, RefusesPackagesThatAreNotTheRequestedSignedExtension) {
  const Package package;
  const std::string secondId = idFromKey(secondKey().publicKey());
  const std::string ecdsaKey = ecdsaPublicKey();
  // Signed data and requested identifier both come from the ECDSA key, so that case passes the
  // identity check and is refused for its proof.
  const std::string ecdsaSignedData = signedDataFor(rawIdOf(ecdsaKey));

  struct Case {
    std::string name;
    std::string crx;
    std::string id;
    // The accessors return references, so a case can point at the expected error instead of
    // holding one.
    const Error* error;
  };
  const std::string signedByFirst = package.crx({package.proof(firstKey())});
  std::string tampered = signedByFirst;
  // The archive is the last part of the file, so flipping a bit of the last byte leaves the header
  // and its length intact.
  tampered.back() ^= 1;
  // Header lengths are little-endian: 01 00 00 01 is 0x01000001, one byte over 16 MiB, and ff 00
  // 00 00 announces 255 bytes where five follow. In the field tags, 0x0f is field 1 with wire type
  // 7, which protobuf does not define. The byte 0x80 promises another varint byte, and none
  // follows.
  const Case cases[] = {
      // The identity check comes first: even an unsigned package gives the mismatch.
      {"another identifier", package.crx({}), secondId, &identifierMismatchError()},
      {"correct signature by another identifier's key", package.crx({package.proof(secondKey())}),
       package.id, &signatureError()},
      {"no proofs", package.crx({}), package.id, &signatureError()},
      {"archive changed after signing", tampered, package.id, &signatureError()},
      {"ECDSA key in an RSA proof",
       crxFile(3, header({rsaProof(ecdsaKey, "sig")}, ecdsaSignedData), package.archive),
       idFromKey(ecdsaKey), &signatureError()},
      {"signed data repeated",
       crxFile(3,
               header({package.proof(firstKey())}, package.signedData) +
                   lengthField(10000, package.signedData),
               package.archive),
       package.id, &noIdentifierError()},
      {"signed data missing",
       crxFile(3, lengthField(2, package.proof(firstKey())), package.archive), package.id,
       &noIdentifierError()},
      {"signed data unparseable", crxFile(3, header({}, "\x0f"), package.archive), package.id,
       &noIdentifierError()},
      {"identifier of 15 bytes",
       crxFile(3, header({}, signedDataFor(rawIdOf(firstKey().publicKey()).substr(1))),
               package.archive),
       package.id, &noIdentifierError()},
      {"identifier of 17 bytes",
       crxFile(3, header({}, signedDataFor(rawIdOf(firstKey().publicKey()) + "x")),
               package.archive),
       package.id, &noIdentifierError()},
      {"identifier repeated",
       crxFile(3, header({}, package.signedData + package.signedData), package.archive), package.id,
       &noIdentifierError()},
      {"CRX2 package", crxFile(2, "", package.archive), package.id, &unsupportedPackageError()},
      {"not a CRX", package.archive, package.id, &unsupportedPackageError()},
      {"shorter than the prefix", "Cr24\3\0\0\0\0\0\0", package.id, &unsupportedPackageError()},
      {"header longer than 16 MiB",
       "Cr24" + std::string("\3\0\0\0", 4) + std::string("\x01\x00\x00\x01", 4) + package.archive,
       package.id, &headerInvalidError()},
      {"header longer than the file",
       "Cr24" + std::string("\3\0\0\0", 4) + std::string("\xff\x00\x00\x00", 4) + "short",
       package.id, &headerInvalidError()},
      {"header ends inside a varint", crxFile(3, "\x80", package.archive), package.id,
       &headerIncompleteError()},
      {"header with wire type 3", crxFile(3, "\x0b", package.archive), package.id,
       &headerInvalidError()},
      {"no ZIP after the header",
       crxFile(3, header({package.proof(firstKey())}, package.signedData), "not a zip archive"),
       package.id, &noZipInCrxError()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Result<VerifiedPackage> verified = VerifyCRX(test.crx, test.id);
    // A failed ASSERT leaves the whole test, so the cases after it do not run; error() is read
    // only from a refused result.
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error(), *test.error) << verified.error().message();
  }
}

TEST(ZipPayload, FindsTheArchiveOfCrx2AndCrx3Files) {
  const std::string zip = "PK\3\4rest of the archive";
  // The length is passed because a string made from the bare literal would stop at the first zero
  // byte.
  const std::string le0("\0\0\0\0", 4);
  const std::string crx2Empty = "Cr24" + std::string("\2\0\0\0", 4) + le0 + le0 + zip;
  EXPECT_EQ(zipPayload(crx2Empty).value(), zip);
  // Key length 3 and signature length 2 put the archive at 16 + 3 + 2 = 21, just after "keysg".
  const std::string crx2 = "Cr24" + std::string("\2\0\0\0", 4) + std::string("\3\0\0\0", 4) +
                           std::string("\2\0\0\0", 4) + "keysg" + zip;
  EXPECT_EQ(zipPayload(crx2).value(), zip);
  EXPECT_EQ(zipPayload(crxFile(3, "header", zip)).value(), zip);
}

TEST(ZipPayload, RefusesWhatHoldsNoArchive) {
  const std::string zip = "PK\3\4";
  // With an empty CRX3 header the archive starts at offset 12. "PK" makes a file of 14 bytes, and
  // 12 is beyond 14 - 4 = 10; "ZIP?" makes 16 bytes, so the offset just fits and the missing ZIP
  // signature is what gets reported. The header of 16 MiB plus one byte is really present, so the
  // size limit refuses it and not the end of the file.
  const std::pair<std::string, const Error*> cases[] = {
      {"", &notCrxError()},
      {"Cr2", &notCrxError()},
      {zip + "Cr24", &notCrxError()},
      {"Cr24\3\0", &headerIncompleteError()},
      {"Cr24" + std::string("\3\0\0\0", 4) + "\0\0", &headerIncompleteError()},
      {"Cr24" + std::string("\2\0\0\0\0\0\0\0", 8) + "\0\0", &headerIncompleteError()},
      {"Cr24" + std::string("\4\0\0\0", 4) + std::string(8, '\0') + zip, &crxVersionError()},
      {crxFile(3, "", "PK"), &headerInvalidError()},  // offset beyond length minus 4
      {"Cr24" + std::string("\3\0\0\0", 4) + std::string("\x01\x00\x00\x01", 4) +
           std::string((16 << 20) + 1, 'h') + zip,
       &headerInvalidError()},  // offset beyond 16 MiB
      {crxFile(3, "", "ZIP?"), &noZipInCrxError()},
  };
  for (const auto& [crx, error] : cases) {
    SCOPED_TRACE(crx.size());
    Result<std::string_view> payload = zipPayload(crx);
    ASSERT_FALSE(payload.ok());
    EXPECT_EQ(payload.error(), *error) << payload.error().message();
  }
}

TEST(IdFromKey, EncodesTheDigestAsLettersAToP) {
  // The SHA-256 digest of "abc" starts with ba7816bf. Each hex digit becomes the letter that many
  // places after "a", so b, a, 7, 8 give l, k, h, i. The first 16 bytes of the digest make the 32
  // letters.
  EXPECT_EQ(idFromKey("abc"), "lkhibglpipabmpokebebeanofnkocccd");
  EXPECT_EQ(idFromKey(firstKey().publicKey()).size(), 32u);
  EXPECT_NE(idFromKey(firstKey().publicKey()), idFromKey(secondKey().publicKey()));
}

}  // namespace
}  // namespace pembrel::extension
