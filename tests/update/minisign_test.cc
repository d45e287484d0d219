// Release files signed by the real minisign tool, checked by our reader of its formats.

#include "update/minisign.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/base64.h"
#include "extension/temp_folder.h"
#include "update/minisign_tool.h"

namespace pembrel::update {
namespace {

using extension::testing::TempFolder;
using testing::MinisignKey;
using testing::readFile;
using testing::writeFile;

// Makes two real key pairs and a release file for each test. Members are built in the order
// declared, so folder has to come first: the keys and the release path are made from it. It is
// also destroyed last.
class Minisign : public ::testing::Test {
 protected:
  TempFolder folder;
  MinisignKey key{folder / "key"};
  MinisignKey otherKey{folder / "other"};
  std::filesystem::path release = folder / "pembrel";

  // The 50000 numbered lines come to 1,238,890 bytes, so the file is far larger than a small read
  // buffer.
  void SetUp() override {
    std::string content;
    for (int i = 0; i < 50000; ++i) {
      content += "release byte block " + std::to_string(i) + "\n";
    }
    writeFile(release, content);
  }

  // Parses the tool's public key file anew at each call, so every test that uses it also goes
  // through parsePublicKey.
  PublicKey ours() const {
    Result<PublicKey> parsed = parsePublicKey(key.publicKey());
    EXPECT_TRUE(parsed) << parsed.error().message();
    return parsed.value();
  }

  // The check over the file as the update reads it, from an open descriptor.
  Status verifyOnDisk(const PublicKey& publicKey, const std::string& signatureText) {
    // A signature that cannot be parsed and one that does not match both come back as a failed
    // Status; the error message tells them apart.
    Result<Signature> signature = parseSignature(signatureText);
    if (!signature) {
      return signature.error();
    }
    // The descriptor is opened and closed here, and verifyFile only uses it in between.
    const int fd = ::open(release.c_str(), O_RDONLY | O_CLOEXEC);
    const Status checked = verifyFile(publicKey, signature.value(), fd);
    ::close(fd);
    return checked;
  }
};

TEST_F(Minisign, BothFormatsOfTheToolVerifyFromMemoryAndFromTheFile) {
  // The same content is signed in both formats, and each signature is checked twice: against the
  // bytes in memory and through an open file.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy Ed" : "prehashed ED");
    const std::string signatureText = key.sign(release, legacy, "timestamp:1 file:pembrel");
    Result<Signature> signature = parseSignature(signatureText);
    ASSERT_TRUE(signature) << signature.error().message();
    EXPECT_EQ(signature.value().algorithm,
              legacy ? SignatureAlgorithm::Legacy : SignatureAlgorithm::Prehashed);
    EXPECT_EQ(signature.value().trustedComment, "timestamp:1 file:pembrel");
    EXPECT_TRUE(verify(ours(), signature.value(), readFile(release)));
    const Status onDisk = verifyOnDisk(ours(), signatureText);
    EXPECT_TRUE(onDisk) << onDisk.error().message();
  }
}

TEST_F(Minisign, TheKeyIdentifierReadsAsTheToolNamesIt) {
  const std::string text = key.publicKey();
  // The tool writes the key's identifier into the first line, which gives an independent value to
  // compare keyIDText with.
  const std::string comment = text.substr(0, text.find('\n'));
  EXPECT_EQ(comment, "untrusted comment: minisign public key " + keyIDText(ours().keyID));
  // The Base64 line alone is a key too.
  Result<PublicKey> bare = parsePublicKey(text.substr(text.find('\n') + 1));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare.value().key, ours().key);
}

TEST_F(Minisign, RefusesWhatTheKeyDidNotSign) {
  const std::string good = key.sign(release);
  std::string tamperedComment = good;
  // The search text is 18 characters long, so the "x" becomes the first character of the comment.
  // The newline in front keeps the search from matching inside "untrusted comment: " on the first
  // line.
  tamperedComment.insert(tamperedComment.find("\ntrusted comment: ") + 18, "x");

  struct Case {
    const char* name;
    std::string signature;
    std::string fileChange;  // appended byte, or a flipped one when "flip"
    const char* error;
  };
  const std::vector<Case> cases = {
      {"signed by another key", otherKey.sign(release), "", "is signed with the key "},
      {"a changed byte of the file", good, "flip", "does not match the downloaded file"},
      {"a byte added to the file", good, "+", "does not match the downloaded file"},
      {"a changed trusted comment", tamperedComment, "", "trusted comment is not signed"},
  };
  // Every case starts from this copy, so a change made for one does not carry over to the next.
  const std::string original = readFile(release);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content = original;
    if (c.fileChange == "flip") {
      // Flips the lowest bit of the middle byte, so the length stays the same and only the content
      // differs.
      content[content.size() / 2] ^= 0x01;
    } else {
      // An empty fileChange adds nothing, so those cases check a bad signature against the
      // unchanged file.
      content += c.fileChange;
    }
    writeFile(release, content);
    const Status checked = verifyOnDisk(ours(), c.signature);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().message().find(c.error), std::string::npos)
        << checked.error().message();
  }
}

TEST_F(Minisign, MalformedSignatureFilesAreRefusedWithTheReason) {
  const std::string good = key.sign(release);
  // Offset of the signature line, just past the first newline. The cases below cut or overwrite
  // the text from here.
  const std::size_t secondLine = good.find('\n') + 1;
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  // Each case breaks one thing and names the reason expected for it. The 74 bytes are 2 for the
  // algorithm, 8 for the key identifier and 64 for the signature. The search from size() - 2 skips
  // the final newline, so that cut removes the whole fourth line.
  const std::vector<Case> cases = {
      {"empty", "", "four lines"},
      {"truncated in its signature line", good.substr(0, secondLine + 40), "four lines"},
      {"truncated after the trusted comment", good.substr(0, good.rfind('\n', good.size() - 2)),
       "four lines"},
      {"no untrusted comment", "x" + good, "untrusted comment"},
      {"signature not Base64", good.substr(0, secondLine) + "!!!!" + good.substr(secondLine + 4),
       "74 bytes"},
      {"global signature shortened", good.substr(0, good.size() - 6) + "\n", "64 bytes"},
      {"no trusted comment",
       [&] {
         std::string text = good;
         // Overwrites the seven letters of "trusted" with "comment". The file keeps its four
         // lines, so it passes the line count and fails on the third line.
         text.replace(text.find("\ntrusted comment: ") + 1, 7, "comment");
         return text;
       }(),
       "third line is not a trusted comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Signature> parsed = parseSignature(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().message().find(c.reason), std::string::npos)
        << parsed.error().message();
  }
}

TEST_F(Minisign, AnUnknownAlgorithmAndAWrongKeyAreRefused) {
  // "Ed" and "ED" are the two signature algorithms; the same bytes under "EX" are not accepted.
  const std::string good = key.sign(release);
  // Takes out the signature line, changes one decoded byte and encodes it again. The length and
  // the other bytes stay as they were, so only the algorithm can be the reason for the refusal.
  const std::size_t start = good.find('\n') + 1;
  const std::string line = good.substr(start, good.find('\n', start) - start);
  std::optional<std::string> bytes = decodeBase64(line);
  ASSERT_TRUE(bytes);
  (*bytes)[1] = 'X';
  std::string unknown = good;
  unknown.replace(start, line.size(), encodeBase64(*bytes));
  Result<Signature> parsed = parseSignature(unknown);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().message().find("neither Ed nor ED"), std::string::npos);

  // The first is valid Base64 but holds only two bytes, the second has too many lines, and the
  // last is empty.
  for (const char* text : {"RWQ=", "a\nb\nc\n", ""}) {
    EXPECT_FALSE(parsePublicKey(text)) << text;
  }
}

}  // namespace
}  // namespace pembrel::update
