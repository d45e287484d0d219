// Verifying and unpacking a large store package (about 100 MiB of mixed files), next to
// `unzip -q` of the same archive in the same run. Counters: unzip's time, our time divided by
// unzip's, the package size and the process's peak resident memory, which shows the package is
// held once: it is built in a child process and read here whole, and every later step uses views.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "extension/crx.h"
#include "extension/unpack.h"
#include "packages.h"

namespace pembrel::extension {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A folder for the package files and the unpacked copies, removed when the run ends.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = (fs::temp_directory_path() / "pembrel-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& workFolder() {
  static const WorkFolder folder;
  return folder.path();
}

class Random {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::string bytes(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      const std::uint64_t word = next();
      std::memcpy(data.data() + i, &word, 8);
    }
    return data;
  }
  // Script-like text: words from a small vocabulary, which compresses about as well as code.
  std::string text(std::size_t size) {
    static const char* kWords[] = {
        "function",    "return", "const", "let",  "this",     "=>",
        "{",           "}",      "(",     ")",    ";",        "\n  ",
        "chrome.tabs", "await",  "if",    "else", "document", "querySelector",
        "value",       "null",   "true",  "42"};
    std::string data;
    data.reserve(size + 16);
    while (data.size() < size) {
      data += kWords[next() % std::size(kWords)];
      data += ' ';
      if (next() % 5 == 0) {
        data += std::to_string(next() % 100000);
      }
    }
    data.resize(size);
    return data;
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// The package's files: incompressible media, script-like text and many small files in folders.
std::string buildArchive() {
  Random random;
  testing::ZipBuilder zip;
  zip.file("manifest.json", R"({"name": "Large", "version": "1.0", "manifest_version": 3})");
  for (int i = 0; i < 40; ++i) {
    zip.file("media/clip" + std::to_string(i) + ".bin", random.bytes(3 << 19));
  }
  for (int i = 0; i < 160; ++i) {
    zip.file("scripts/module" + std::to_string(i) + ".js", random.text(1 << 19));
  }
  for (int i = 0; i < 3000; ++i) {
    const std::string folder = "assets/" + std::to_string(i % 50) + "/";
    zip.file(folder + "item" + std::to_string(i) + (i % 2 ? ".json" : ".png"),
             i % 2 ? random.text(2048 + i % 4096) : random.bytes(2048 + i % 4096));
  }
  return zip.build();
}

struct Files {
  fs::path package = workFolder() / "large.crx";
  fs::path archive = workFolder() / "large.zip";
};

// Builds the package in a child process, so its builder's copies never count towards this
// process's peak memory.
const Files& files() {
  static const Files made = [] {
    Files paths;
    testing::firstKey();  // made before the fork, so both processes know the same key
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string archive = buildArchive();
      std::ofstream(paths.archive, std::ios::binary) << archive;
      std::ofstream(paths.package, std::ios::binary)
          << testing::signedCrx(testing::firstKey(), archive);
      std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return paths;
  }();
  return made;
}

std::string readWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(fs::file_size(path), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_VerifyAndUnpackLargePackage(benchmark::State& state) {
  const std::string package = readWhole(files().package);
  const std::string id = idFromKey(testing::firstKey().publicKey());
  const fs::path ours = workFolder() / "ours";
  const fs::path theirs = workFolder() / "unzip";
  const std::string unzip =
      "unzip -q '" + files().archive.string() + "' -d '" + theirs.string() + "'";
  double oursTotal = 0;
  double unzipTotal = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<VerifiedPackage> verified = VerifyCRX(package, id);
    const Status unpacked =
        verified.ok() ? Unpack(verified.value().archive, ours) : Status(verified.error());
    if (!unpacked.ok()) {
      state.SkipWithError(unpacked.error().message().c_str());
      break;
    }
    const double elapsed = secondsSince(start);
    state.SetIterationTime(elapsed);
    oursTotal += elapsed;

    const Clock::time_point unzipStart = Clock::now();
    if (std::system(unzip.c_str()) != 0) {
      state.SkipWithError("unzip failed");
      break;
    }
    unzipTotal += secondsSince(unzipStart);
    fs::remove_all(ours);
    fs::remove_all(theirs);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["unzip_ms"] = 1000 * unzipTotal / static_cast<double>(state.iterations());
  state.counters["ours_per_unzip"] = unzipTotal > 0 ? oursTotal / unzipTotal : 0;
  state.counters["package_MiB"] = static_cast<double>(package.size()) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package.size()));
}
BENCHMARK(BM_VerifyAndUnpackLargePackage)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembrel::extension
