#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/json.h"
#include "update/http.h"
#include "update/replace.h"

// The self-update: asking the update service for its newest version, downloading the release
// file beside the running program, checking its minisign signature and putting it in the
// program's place.
namespace pembrel::update {

// Where updates come from and who signs them.
struct Service {
  std::string address;    // "https://host", without a trailing slash
  std::string publicKey;  // the text of a minisign public key file
  Client client;          // for the version and signature requests
};

// The service this program was built for, with its signing key.
Service builtInService();

// The update service's answer.
struct ServerVersionResponse {
  std::string LatestVersion;
  std::string BaseURL;
};

// The update service's answer as it arrives: a JSON object with the two members above.
Result<ServerVersionResponse> decodeVersionAnswer(std::string_view body);

// What the update window learns from a check.
struct SelfUpdateResponse {
  bool ShouldUpdate = false;
  std::string CurrentVersion;
  std::string LatestVersion;
  std::string ReleaseNotes;
  std::string URL;
  std::string BinarySignatureURL;
  bool Ready = false;
};
Json toJson(const SelfUpdateResponse& response);

// The outcome of a manual update.
struct SelfUpdateResult {
  bool Successful = false;
  bool Cancelled = false;
  std::string Error;
};
Json toJson(const SelfUpdateResult& result);

// The version address of a service: its address and this platform's version path.
std::string generateUpdateURL(const Service& service);

// The check's answer for the front end: whether `latest` is newer than `current`, the release
// file's address under BaseURL and its signature's, and whether the update that is installed and
// waiting (`updateReady`, empty when none) is already the newest.
SelfUpdateResponse makeResponse(const ServerVersionResponse& latest, std::string_view current,
                                std::string_view updateReady);

// The file the download goes to: "update.tmp" beside the program.
std::filesystem::path downloadFile(const std::filesystem::path& executable);

// One line on standard output: the update's diagnostics.
void printLine(std::string_view line);

// The share of a download done, 0 to 1; 0 while the size is unknown.
double fractionDone(const DownloadProgress& progress);

// One update client with its own cancellation. Cancelling it stops its check or download at once
// and every later one: a fresh Updater is needed to try again.
class Updater {
 public:
  explicit Updater(Service service);

  // Asks the service for its newest version.
  Result<ServerVersionResponse> CheckForUpdate();

  // Downloads `address` into "update.tmp" beside `executable` (continuing an interrupted
  // download), checks it against the signature at `signatureAddress` and replaces the
  // executable with it. `progress` receives the share done (0 to 1) every 500 ms while below 1.
  // Cancelling ends it with the cancellation's error and keeps the partial file.
  Status DoSelfUpdate(const Client& client, const std::filesystem::path& executable,
                      const std::string& address, const std::string& signatureAddress,
                      const std::function<void(double)>& progress);

  void Cancel();
  bool cancelled() const { return cancellation_.cancelled(); }
  // True when `error` is this Updater's cancellation.
  bool cancelledBy(const Error& error) const;

  // Replaces the renames of the replacement: tests make them fail.
  Rename rename = renameFile;
  // How often progress is reported.
  std::chrono::milliseconds progressInterval{500};

 private:
  Service service_;
  CancellationToken cancellation_;
};

// Held while an update is downloaded and installed: a manual and an automatic update never run
// at the same time.
std::mutex& updateLock();

}  // namespace pembrel::update
