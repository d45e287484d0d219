/*
 * Starts the engine's extension operations on a profile or a listed extension and turns their
 * later answers into Result and Status callbacks. Each operation gives withCompletion a handler
 * identifier, a callback that reads the result code, and a lambda that makes the numbered COM
 * call. The returned Status tells whether the work could be started; the outcome comes through the
 * callback. Removal by identifier is built on listing: it searches the found extensions and starts
 * a removal on the match.
 */
#include "browser/win/profile_extensions.h"

#include "base/wide_text.h"
#include "browser/extension_errors.h"
#include "browser/webview2/edge/hresult.h"

namespace pembrel::browser::win {

namespace {

using webview2::RawCOM;
using webview2::Word;

// Each identifier names the handler interface of one particular call and must stay paired with it:
// this one with slot 22 of the profile, the next with slot 23, the last two with slots 5 and 7 of
// an extension.
constexpr const char* kAddExtensionHandler = "{DF1AAB27-82B9-4AB6-AAE8-017A49398C14}";
constexpr const char* kListExtensionsHandler = "{FCE16A1C-F107-4601-8B75-FC4940AE25D0}";
constexpr const char* kRemoveExtensionHandler = "{8E41909A-9B18-4BB1-8CDF-930F467A50BE}";
constexpr const char* kEnableExtensionHandler = "{30C186CE-7FAD-421F-A3BC-A8EAF071DDB8}";

}  // namespace

// An HRESULT is negative on failure, so 0 and positive codes such as S_FALSE give nothing. The
// unsigned cast keeps the bit pattern: 0x80070005 is a negative number here but is printed with
// those digits.
std::optional<Error> extensionFailure(HRESULT code, const std::string& verb) {
  if (code >= 0) {
    return std::nullopt;
  }
  return Error("WebView2 could not " + verb + " (HRESULT 0x" +
               webview2::hex08(static_cast<std::uint32_t>(code)) + ")");
}

Result<Extension> describeExtension(const RawCOM& extension) {
  Extension described;
  // Without an identifier the extension could not be addressed later, so this read must succeed; a
  // failed read of the name or the switch below just leaves that field at its default.
  PEMBREL_ASSIGN_OR_RETURN(described.ID, extension.String(3));
  if (Result<std::string> name = extension.String(4)) {
    described.Name = std::move(name).value();
  }
  if (Result<std::int32_t> enabled = extension.Int32(6)) {
    described.Enabled = enabled.value() != 0;
  }
  return described;
}

Status addExtensionTo(const RawCOM& profile, const std::filesystem::path& folder,
                      std::function<void(Result<Extension>)> done) {
  const std::wstring wide = folder.wstring();
  // The engine gets a bare pointer and reads up to the first null character, so a path with one
  // inside would name a different, shorter folder. On this early return `done` is not called.
  if (wide.find(L'\0') != std::wstring::npos) {
    return Error("The extension folder name is not valid.");
  }
  return withCompletion(
      kAddExtensionHandler,
      [done = std::move(done)](Word code, void* extension) {
        const auto hr = static_cast<HRESULT>(code);
        // A success code with no extension also counts as failure. extensionFailure then gives
        // nothing, and the fixed text added below keeps the joined error from being empty.
        if (hr < 0 || extension == nullptr) {
          std::vector<Error> errors;
          if (std::optional<Error> failure = extensionFailure(hr, "add the extension")) {
            errors.push_back(*failure);
          }
          errors.emplace_back("WebView2 did not add the extension");
          done(*joinErrors(errors));
          return;
        }
        done(describeExtension(RawCOM(extension)));
      },
      [&](Word handler) {
        return profile.Call(22, {reinterpret_cast<Word>(wide.c_str()), handler});
      });
}

Status eachExtensionIn(const RawCOM& profile, ExtensionVisit visit,
                       std::function<void(const Error&)> failure) {
  return withCompletion(
      kListExtensionsHandler,
      [visit = std::move(visit), failure = std::move(failure)](Word code, void* list) {
        const auto hr = static_cast<HRESULT>(code);
        if (hr < 0 || list == nullptr) {
          std::vector<Error> errors;
          if (std::optional<Error> failed = extensionFailure(hr, "list extensions")) {
            errors.push_back(*failed);
          }
          errors.emplace_back("WebView2 did not list extensions");
          failure(*joinErrors(errors));
          return;
        }
        const RawCOM extensions(list);
        const Result<std::int32_t> count = extensions.Int32(3);
        if (!count) {
          failure(count.error());
          return;
        }
        // `held` owns the items while `found` has bare pointers to them, so both must live until
        // `visit` returns. Unreadable items are skipped, and an empty list still reaches `visit`.
        std::vector<ComOwner> held;
        std::vector<RawCOM> found;
        for (std::int32_t index = 0; index < count.value(); ++index) {
          void* item = nullptr;
          if (extensions.Call(4, {static_cast<Word>(index), reinterpret_cast<Word>(&item)}) &&
              item != nullptr) {
            held.emplace_back(RawCOM(item));
            found.emplace_back(item);
          }
        }
        if (Status visited = visit(found); !visited) {
          failure(visited.error());
        }
      },
      [&](Word handler) { return profile.Call(23, {handler}); });
}

Status removeExtension(const RawCOM& extension, std::function<void(Status)> done) {
  return withCompletion(
      kRemoveExtensionHandler,
      [done = std::move(done)](Word code, void*) {
        std::optional<Error> failure =
            extensionFailure(static_cast<HRESULT>(code), "remove the extension");
        done(failure ? Status(*failure) : Status());
      },
      [&](Word handler) { return extension.Call(5, {handler}); });
}

Status enableExtension(const RawCOM& extension, bool enabled, std::function<void(Status)> done) {
  return withCompletion(
      kEnableExtensionHandler,
      [done = std::move(done)](Word code, void*) {
        std::optional<Error> failure =
            extensionFailure(static_cast<HRESULT>(code), "change the extension");
        done(failure ? Status(*failure) : Status());
      },
      [&](Word handler) {
        return extension.Call(7, {Word{enabled ? 1u : 0u}, handler});
      });
}

void removeExtensionQuietly(const RawCOM& profile, const std::string& id) {
  (void)eachExtensionIn(
      profile,
      [id](const std::vector<RawCOM>& extensions) -> Status {
        for (const RawCOM& extension : extensions) {
          // The first match ends the search, and an identifier that is not listed counts as
          // success.
          if (Result<std::string> found = extension.String(3); found && found.value() == id) {
            return removeExtension(extension, [](Status) {});
          }
        }
        return {};
      },
      [](const Error&) {});
}

}  // namespace pembrel::browser::win
