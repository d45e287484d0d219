// Page icons: on the engine's favicon change the host reads the icon as PNG and puts it into the
// tab report, unless the page has meanwhile gone to another site.
#include <vector>

#include "base/base64.h"
#include "browser/favicon_rules.h"
#include "browser/origin.h"
#include "browser/win/win_host.h"

namespace pembrel::browser::win {

namespace {

using webview2::RawCOM;
using webview2::Word;

constexpr const char* kWebView15 = "{517B2D1D-7DAE-4A66-A4F4-10352FFB9518}";
constexpr const char* kFaviconChangedHandler = "{2913DA94-833D-4DE0-8DCA-900FC524A1A4}";
constexpr const char* kGetFaviconHandler = "{A2508329-7DA8-49D7-8C05-FA125E4AEE8D}";
constexpr std::size_t kBlock = 4096;
constexpr Word kPngFormat = 0;

// The stream's bytes, or nothing when a read fails or the icon is too large to be one.
std::optional<std::vector<unsigned char>> readIcon(const RawCOM& stream) {
  std::vector<unsigned char> bytes;
  while (bytes.size() < kMaxFaviconBytes) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kBlock);
    ULONG read = 0;
    if (!stream.Call(3, {reinterpret_cast<Word>(bytes.data() + at), Word{kBlock},
                         reinterpret_cast<Word>(&read)}) ||
        read > kBlock) {
      return std::nullopt;
    }
    bytes.resize(at + read);
    if (read < kBlock) {
      break;
    }
  }
  return bytes;
}

void iconArrived(const TabRef& ref, const std::string& askedAt, Word code, void* stream) {
  Tab* tab = ref.get();
  if (static_cast<HRESULT>(code) < 0 || stream == nullptr || tab == nullptr || !tab->ready()) {
    return;
  }
  // A late icon of the previous site is dropped.
  const Result<std::string> now = tab->view->WebView().String(4);
  if (!now || !sameOrigin(askedAt, now.value())) {
    return;
  }
  const std::optional<std::vector<unsigned char>> png = readIcon(RawCOM(stream));
  if (!png || !faviconSizeAccepted(png->size())) {
    return;
  }
  tab->favicon = "data:image/png;base64," + encodeBase64(std::string(png->begin(), png->end()));
  tab->owner->report(*tab, "state");
}

void fetchFavicon(const TabRef& ref) {
  Tab* tab = ref.get();
  if (tab == nullptr || !tab->ready()) {
    return;
  }
  Result<ComOwner> webview15 = owned(tab->view->WebView().Query(kWebView15));
  if (!webview15) {
    return;
  }
  const Result<std::string> address = tab->view->WebView().String(4);
  const std::string askedAt = address ? address.value() : std::string();
  (void)withCompletion(
      kGetFaviconHandler,
      [ref, askedAt](Word code, void* stream) { iconArrived(ref, askedAt, code, stream); },
      [&](Word handler) {
        return webview15.value()->Call(112, {kPngFormat, handler});
      });
}

}  // namespace

void observeFavicon(Tab& tab) {
  if (Result<ComOwner> webview15 = owned(tab.view->WebView().Query(kWebView15))) {
    // A runtime that cannot report icons leaves the tab without one.
    (void)webview15.value()->Observe(109, kFaviconChangedHandler,
                                     [ref = refOf(tab)](Word, void*) { fetchFavicon(ref); });
  }
}

}  // namespace pembrel::browser::win
