#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Debian's minisign, run by the tests to make keys and sign release files the way a release is
// signed.
namespace pembrel::update::testing {

// Runs a program with these arguments (no shell); its exit status, or -1 when it could not run.
// Its output goes to `output` when given, else it is dropped.
int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& output = {});

// A key pair without a password, made by `minisign -G -W` in `folder`.
class MinisignKey {
 public:
  explicit MinisignKey(const std::filesystem::path& folder);

  // The public key file's text.
  std::string publicKey() const;
  const std::filesystem::path& publicKeyFile() const { return publicFile_; }

  // Signs `file` (the prehashed format, or the legacy one) and answers the ".minisig" text.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trustedComment = "") const;

 private:
  std::filesystem::path publicFile_;
  std::filesystem::path secretFile_;
};

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace pembrel::update::testing
