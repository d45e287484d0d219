/*
 * Asks the update service for its newest version and installs a release over a given executable.
 * CheckForUpdate fetches and decodes the answer, makeResponse turns it into the addresses of the
 * release file and its signature, and DoSelfUpdate works in a fixed order: download, load key and
 * signature, then replace the executable, with the signature check handed to the replacement. One
 * CancellationToken per Updater reaches the version check, the download and the signature request.
 * Diagnostics go to standard output.
 */
#include "update/updater.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/json_members.h"
#include "base/version.h"
#include "update/file_calls.h"
#include "update/minisign.h"
#include "update/signing_key.h"
#include "update/version.h"

namespace pembrel::update {

namespace {

#ifdef _WIN32
constexpr std::string_view kVersionPath = "/windows/version";
constexpr std::string_view kReleaseFolder = "/x64/";
constexpr std::string_view kReleaseFile = "pembrel-app.exe";
#else
constexpr std::string_view kVersionPath = "/linux/version";
constexpr std::string_view kReleaseFolder = "/linux-x64/";
constexpr std::string_view kReleaseFile = "pembrel";
#endif
constexpr std::string_view kServiceAddress = "https://updates.pembrel.app";
constexpr std::string_view kReleaseNotes = "Bug fixes and improvements";
constexpr std::size_t kMaxVersionAnswerBytes = 64 * 1024;
constexpr std::size_t kMaxSignatureBytes = 1024 * 1024;

struct Verifier {
  PublicKey key;
  Signature signature;
};

// The built-in key and the release's signature, fetched from the service.
Result<Verifier> loadVerifier(const Service& service, const std::string& signatureAddress,
                              const CancellationToken& cancellation) {
  // The key is parsed before the request, so an unreadable key fails without any network traffic.
  Result<PublicKey> key = parsePublicKey(service.publicKey);
  if (!key) {
    return key.error();
  }
  const Error tooLarge("The update signature is larger than 1 MiB.");
  Result<Response> fetched =
      Fetch(service.client, signatureAddress, kMaxSignatureBytes, tooLarge, cancellation);
  if (!fetched) {
    return fetched.error();
  }
  // Without this test the body of an error page would go to parseSignature and hide the real
  // cause, the status.
  if (fetched.value().status != 200) {
    return Error("The update signature could not be fetched: " + fetched.value().statusText);
  }
  Result<Signature> signature = parseSignature(fetched.value().body);
  if (!signature) {
    return signature.error();
  }
  return Verifier{key.value(), std::move(signature.value())};
}

}  // namespace

Service builtInService() {
  Service service;
  service.address = std::string(kServiceAddress);
  service.publicKey = std::string(kUpdateSigningKey);
  service.client.userAgent = "Pembrel/" + std::string(programVersion());
  return service;
}

Json toJson(const SelfUpdateResponse& response) {
  Json object = Json::object();
  object["ShouldUpdate"] = response.ShouldUpdate;
  object["CurrentVersion"] = response.CurrentVersion;
  object["LatestVersion"] = response.LatestVersion;
  object["ReleaseNotes"] = response.ReleaseNotes;
  object["URL"] = response.URL;
  object["BinarySignatureURL"] = response.BinarySignatureURL;
  object["Ready"] = response.Ready;
  return object;
}

Json toJson(const SelfUpdateResult& result) {
  Json object = Json::object();
  object["Successful"] = result.Successful;
  object["Cancelled"] = result.Cancelled;
  object["Error"] = result.Error;
  return object;
}

std::string generateUpdateURL(const Service& service) {
  return service.address + std::string(kVersionPath);
}

Result<ServerVersionResponse> decodeVersionAnswer(std::string_view body) {
  Result<Json> parsed = parseJson(body);
  if (!parsed) {
    return Error::wrap("The update service's answer is not valid JSON: %w", parsed.error());
  }
  if (!parsed.value().is_object()) {
    return Error("The update service's answer is not a JSON object.");
  }
  constexpr auto kResponseMembers = std::tuple{
      jsonMember("LatestVersion", &ServerVersionResponse::LatestVersion),
      jsonMember("BaseURL", &ServerVersionResponse::BaseURL),
  };
  ServerVersionResponse response;
  // The decoder fills `response` in place; on failure the object is dropped, whatever it holds by
  // then, and the caller gets only the error.
  if (Status decoded = decodeMembers(parsed.value(), response, kResponseMembers); !decoded) {
    return Error("The update service's answer is malformed: " + decoded.error().message());
  }
  return response;
}

SelfUpdateResponse makeResponse(const ServerVersionResponse& latest, std::string_view current,
                                std::string_view updateReady) {
  SelfUpdateResponse response;
  response.ShouldUpdate = newerVersion(latest.LatestVersion, current);
  response.CurrentVersion = std::string(current);
  response.LatestVersion = latest.LatestVersion;
  response.ReleaseNotes = std::string(kReleaseNotes);
  // BaseURL needs no trailing slash, because kReleaseFolder brings a slash at both ends: a base
  // ending in /1.3 gives /1.3/linux-x64/pembrel on Linux.
  response.URL = latest.BaseURL + std::string(kReleaseFolder) + std::string(kReleaseFile);
  response.BinarySignatureURL = response.URL + ".minisig";
  // With 1.2.0 running and 1.3.0 installed and waiting, a latest of 1.3.0 gives Ready true; once
  // the service names 1.4.0, Ready is false again. ShouldUpdate is true in both cases, since it
  // compares with the running version.
  response.Ready = !updateReady.empty() && !newerVersion(latest.LatestVersion, updateReady);
  return response;
}

std::filesystem::path downloadFile(const std::filesystem::path& executable) {
  return executable.parent_path() / "update.tmp";
}

void printLine(std::string_view line) {
  std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

double fractionDone(const DownloadProgress& progress) {
  const std::uint64_t total = progress.total;
  if (total == 0) {
    return 0;
  }
  // A continued download counts what was already there: 30 bytes resumed and 20 transferred of 100
  // give 0.5. The conversion to double comes before the division, which would otherwise drop the
  // fraction.
  return static_cast<double>(progress.resumed + progress.transferred) / static_cast<double>(total);
}

Updater::Updater(Service service) : service_(std::move(service)) {}

Result<ServerVersionResponse> Updater::CheckForUpdate() {
  const std::string address = generateUpdateURL(service_);
  printLine("Got update URL " + address);
  const Error tooLarge("The update service's answer is larger than 64 KiB.");
  Result<Response> fetched =
      Fetch(service_.client, address, kMaxVersionAnswerBytes, tooLarge, cancellation_);
  if (!fetched) {
    printLine("Error checking for update: " + fetched.error().message());
    return fetched.error();
  }
  Result<ServerVersionResponse> decoded = decodeVersionAnswer(fetched.value().body);
  if (!decoded) {
    printLine("Error unmarshalling response: " + decoded.error().message());
    return decoded.error();
  }
  printLine("Latest: " + decoded.value().LatestVersion);
  return decoded;
}

Status Updater::DoSelfUpdate(const Client& client, const std::filesystem::path& executable,
                             const std::string& address, const std::string& signatureAddress,
                             const std::function<void(double)>& progress) {
  const std::filesystem::path file = downloadFile(executable);
  printLine("tmp file path: " + file.string());
  // This returns before DownloadFile is called, so an address with another scheme causes no
  // request and leaves update.tmp as it was.
  if (!address.starts_with("https://")) {
    const Error invalid("The update address " + address + " is not an https:// address.");
    printLine("Error creating request: " + invalid.message());
    return invalid;
  }
  const auto report = [&progress](const DownloadProgress& done) {
    const double fraction = fractionDone(done);
    char line[64];
    std::snprintf(line, sizeof line, "%.02f%% complete", fraction);
    printLine(line);
    if (fraction < 1) {
      std::snprintf(line, sizeof line, "\r%.02f%% complete ", fraction);
      printLine(line);
      if (progress) {
        progress(fraction);
      }
    }
  };
  if (Status downloaded =
          DownloadFile(client, address, file, cancellation_, report, progressInterval);
      !downloaded) {
    printLine("Error downloading file: " + downloaded.error().message());
    return downloaded;
  }

  // A failure from here until the content is checked leaves the finished download in place for a
  // later attempt.
  Result<Verifier> verifier = loadVerifier(service_, signatureAddress, cancellation_);
  if (!verifier) {
    printLine("Error loading public key: " + verifier.error().message());
    return verifier.error();
  }
  const int fd = openForReading(file);
  if (fd < 0) {
    const Error unopened("The downloaded update " + file.string() +
                         " could not be opened: " + std::strerror(errno) + ".");
    printLine("Error opening file: " + unopened.message());
    return unopened;
  }
  // Tells a refused signature from a failure of the replacement itself, such as a rename; the two
  // need different treatment of the downloaded file.
  bool rejected = false;
  const auto check = [&](int content) {
    Status valid = verifyFile(verifier.value().key, verifier.value().signature, content);
    rejected = !valid;
    return valid;
  };
  const std::optional<ReplaceFailure> failure = ReplaceFile(executable, fd, check, rename);
  // Closed before the outcome is looked at, so that failure and success both release the
  // descriptor, and before removeFile, since Windows may refuse to delete a file that is still
  // open.
  closeFile(fd);
  if (failure) {
    printLine("Error applying update: " + failure->error.message());
    if (failure->rollback) {
      printLine("Failed to rollback from bad update: " + failure->rollback->message());
    }
    // Content that fails the signature would fail it again when continued: start afresh.
    if (rejected) {
      removeFile(file);
    }
    return failure->error;
  }
  printLine("Update applied successfully");
  // The new program is already in place, so a leftover update.tmp is only logged and the update
  // still counts as done.
  if (removeFile(file) != 0) {
    printLine(std::string("Error removing tmp file: ") + std::strerror(errno));
  }
  return {};
}

void Updater::Cancel() {
  cancellation_.cancel();
}

bool Updater::cancelledBy(const Error& error) const {
  // Both tests are needed: an Updater may have been cancelled while the error at hand came from
  // something else, such as a full disk.
  return cancellation_.cancelled() && error.is(cancellation_.error());
}

std::mutex& updateLock() {
  // Created on the first call, which the language makes thread-safe for local statics.
  // DoSelfUpdate does not take this lock itself, so its caller has to.
  static std::mutex lock;
  return lock;
}

}  // namespace pembrel::update
