// Checking the signature of a 100 MiB release file: our check against `minisign -V` on the same
// file and signature, in the same run, for both signature formats.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "extension/temp_folder.h"
#include "update/minisign.h"
#include "update/minisign_tool.h"

namespace pembrel::update {
namespace {

// The size is 104,857,600 bytes and divides evenly by 8, so the fill below writes 13,107,200 whole
// words; another size could leave up to 7 zero bytes at the end.
constexpr std::size_t kReleaseBytes = 100u * 1024 * 1024;

// One release file, its key and both of its signatures, made once for every case.
struct Release {
  // Members are built in this order, so the folder must stay first: the key and the paths below
  // are made from it, and it is destroyed last.
  extension::testing::TempFolder folder;
  testing::MinisignKey key{folder / "key"};
  std::filesystem::path file = folder / "pembrel";
  std::filesystem::path prehashed = folder / "pembrel.ED.minisig";
  std::filesystem::path legacy = folder / "pembrel.Ed.minisig";

  Release() {
    std::string bytes(kReleaseBytes, '\0');
    // The seed must not be zero, since the shifts and XORs would then yield only zeros; being
    // fixed, it gives the same bytes on every run.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::memcpy(bytes.data() + i, &state, 8);
    }
    testing::writeFile(file, bytes);
    testing::writeFile(prehashed, key.sign(file, false));
    testing::writeFile(legacy, key.sign(file, true));
  }

  const std::filesystem::path& signatureFile(bool isLegacy) const {
    return isLegacy ? legacy : prehashed;
  }

  static Release& get() {
    // Built on the first call, which both cases make before their timed loop, so writing and
    // signing the file are not measured.
    static Release release;
    return release;
  }
};

void ours(benchmark::State& state) {
  const Release& release = Release::get();
  const bool legacy = state.range(0) == 1;
  const PublicKey key = parsePublicKey(release.key.publicKey()).value();
  const Signature signature =
      parseSignature(testing::readFile(release.signatureFile(legacy))).value();
  for (auto _ : state) {
    // Opening and closing count in the time, as the tool also has to open the file on each pass.
    const int fd = ::open(release.file.c_str(), O_RDONLY | O_CLOEXEC);
    const Status checked = verifyFile(key, signature, fd);
    ::close(fd);
    if (!checked) {
      state.SkipWithError(checked.error().message().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReleaseBytes));
  state.SetLabel(legacy ? "legacy Ed" : "prehashed ED");
}

void minisignTool(benchmark::State& state) {
  const Release& release = Release::get();
  const bool legacy = state.range(0) == 1;
  for (auto _ : state) {
    if (testing::runProgram({"minisign", "-V", "-q", "-p", release.key.publicKeyFile().string(),
                             "-x", release.signatureFile(legacy).string(), "-m",
                             release.file.string()}) != 0) {
      state.SkipWithError("minisign -V refused the signature");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReleaseBytes));
  state.SetLabel(legacy ? "legacy Ed" : "prehashed ED");
}

// Real time is needed because minisign runs as a separate program, whose processor time the
// benchmark's own would miss. Argument 0 picks the prehashed signature, 1 the legacy one.
BENCHMARK(ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(minisignTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pembrel::update
