/*
 * Turns the details entered for a site app into a folder the app can run from. readSiteAppRequest
 * checks the name but leaves the address as typed, because checkAppAddress judges only a resolved
 * one. writeSiteApp then makes the folder, the program copy and the manifest in that order,
 * stopping at the first failure. It does not check the name again, so the name must have passed
 * checkAppName before.
 */
#include "app/site_apps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/files.h"
#include "base/json_members.h"
#include "base/strings.h"
#include "base/url.h"
#include "base/windows_file_name.h"
#include "extension/posix_files.h"

namespace pembrel::app {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr std::string_view kProgramSuffix = ".exe";
#else
constexpr std::string_view kProgramSuffix = "";
#endif

// Copies the running program byte for byte into a file that must not exist yet.
Status copyProgram(const fs::path& program, const fs::path& copy) {
  struct stat info {};
  Result<extension::FileDescriptor> source = extension::openForReading(program, info);
  if (!source) {
    return source.error();
  }
  Result<extension::FileDescriptor> target = extension::createFile(copy, true);
  if (!target) {
    return target.error();
  }
  // From here on a failure is collected instead of returned, so that the copy is still closed and
  // its closing error joins the first one.
  std::vector<Error> errors;
  if (Status executable = extension::makeOwnerExecutable(target.value(), copy); !executable) {
    errors.push_back(executable.error());
  }
  std::vector<char> buffer(extension::kCopyChunk);
  // A failed permission change skips the copying altogether; otherwise the loop ends at the first
  // error or when a read gives 0 bytes, the end of the program.
  while (errors.empty()) {
    const std::ptrdiff_t got = readSome(source.value().get(), buffer.data(), buffer.size());
    if (got < 0) {
      errors.push_back(extension::fileError("read", program, errno));
    } else if (got == 0) {
      break;
    } else if (Status wrote = extension::writeAll(
                   target.value(), std::string_view(buffer.data(), static_cast<size_t>(got)), copy);
               !wrote) {
      errors.push_back(wrote.error());
    }
  }
  // What closing the copy says counts too: it is the last word on the written bytes.
  if (Status closed = extension::closeFile(target.value(), copy); !closed) {
    errors.push_back(closed.error());
  }
  if (std::optional<Error> failed = joinErrors(errors)) {
    return *failed;
  }
  return {};
}

}  // namespace

Status checkAppName(std::string_view name) {
  if (!isWindowsFileName(name)) {
    return Error("Enter an app name without Windows filename characters");
  }
  return {};
}

// Expects the resolved form: the scheme is compared as lower-case text, so an address typed
// without one is refused.
Status checkAppAddress(std::string_view resolved) {
  if (!resolved.starts_with("https://") && !resolved.starts_with("http://")) {
    return Error("An app needs an HTTP or HTTPS website");
  }
  return {};
}

Result<SiteAppRequest> readSiteAppRequest(std::string_view json) {
  Result<Json> parsed = parseJson(json);
  if (!parsed) {
    return parsed.error();
  }
  constexpr auto kRequestMembers = std::tuple{
      jsonMember("name", &SiteAppRequest::name),
      jsonMember("url", &SiteAppRequest::url),
      jsonMember("separateProfile", &SiteAppRequest::separateProfile),
      jsonMember("desktopShortcut", &SiteAppRequest::desktopShortcut),
  };
  SiteAppRequest request;
  if (Status decoded = decodeMembers(parsed.value(), request, kRequestMembers); !decoded) {
    return Error("Invalid app details: " + decoded.error().message());
  }
  // Trimmed before the check, so " Mail " passes as "Mail" and a name of spaces alone is refused
  // as empty.
  request.name = std::string(trimSpace(request.name));
  if (Status named = checkAppName(request.name); !named) {
    return named.error();
  }
  return request;
}

std::string appProgramName(const std::string& name) {
  return name + std::string(kProgramSuffix);
}

Result<fs::path> writeSiteApp(const AppManifest& manifest, const fs::path& appsFolder,
                              const fs::path& program) {
  // The start of the ID keeps apps of the same name apart: "Mail" with ID "abcdef1234" goes to
  // "Mail-abcdef". An ID shorter than six characters is used whole.
  const fs::path folder = appsFolder / (manifest.Name + "-" + manifest.ID.substr(0, 6));
  if (Status made = makePrivateFolder(folder); !made) {
    return made.error();
  }
  const fs::path copy = folder / appProgramName(manifest.Name);
  if (Status copied = copyProgram(program, copy); !copied) {
    return copied.error();
  }
  // Where the copy will look for it when it starts.
  if (Status written = writePrivateFile(manifestPath(copy), manifestText(manifest)); !written) {
    return written.error();
  }
  return copy;
}

// Both values are escaped so that their own "&" or "=" cannot end a parameter early: "R&D" travels
// as "R%26D".
std::string makeAppPage(const std::string& name, const std::string& url) {
  return "/?name=" + escapeQueryComponent(name) + "&url=" + escapeQueryComponent(url) +
         "&window=make-app";
}

Result<std::pair<std::string, std::string>> readAppDetails(std::string_view json) {
  const Error invalid("Invalid app details");
  Result<Json> parsed = parseJson(json);
  if (!parsed || !parsed.value().is_object()) {
    return invalid;
  }
  std::pair<std::string, std::string> details;
  for (const auto& [key, value] : parsed.value().items()) {
    const std::string member = toLowerAscii(key);
    // Other members are skipped before the type check, so a number in one of them does no harm.
    if (member != "name" && member != "url") {
      continue;
    }
    // Null counts as an empty string, the same result as leaving the member out.
    if (!value.is_string() && !value.is_null()) {
      return invalid;
    }
    (member == "name" ? details.first : details.second) =
        value.is_string() ? value.get<std::string>() : std::string();
  }
  return details;
}

}  // namespace pembrel::app
