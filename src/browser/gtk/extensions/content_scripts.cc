#include "browser/gtk/extensions/content_scripts.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/json.h"
#include "browser/gtk/extensions/chrome_api_script.h"

namespace pembrel::browser::gtk::extensions {

namespace {

// A NULL-terminated list of C strings over `texts`, as WebKit takes its allow and block lists.
class CStringList {
 public:
  explicit CStringList(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      pointers_.push_back(text.c_str());
    }
    pointers_.push_back(nullptr);
  }
  // No list at all (nullptr) when empty: an empty allow list would mean "everywhere" anyway.
  const gchar* const* get() const { return pointers_.size() > 1 ? pointers_.data() : nullptr; }

 private:
  std::vector<const gchar*> pointers_;
};

std::vector<std::string> webkitPatterns(const std::vector<MatchPattern>& patterns, bool exactOnly) {
  std::vector<std::string> list;
  for (const MatchPattern& pattern : patterns) {
    if (exactOnly && !pattern.exactInWebKit()) {
      continue;
    }
    if (std::string text = pattern.webkitPattern(); !text.empty()) {
      list.push_back(std::move(text));
    }
  }
  return list;
}

Json regexList(const std::vector<MatchPattern>& patterns) {
  Json list = Json::array();
  for (const MatchPattern& pattern : patterns) {
    list.push_back(pattern.regex());
  }
  return list;
}

// What the files that run after load check first; afterLoadMark() sets it.
constexpr char kAfterLoadState[] = "globalThis.__pembrelAfterLoad";

// True when a script begins with a "use strict" directive (after spaces and comments).
bool startsStrict(std::string_view source) {
  std::size_t at = 0;
  while (at < source.size()) {
    if (std::isspace(static_cast<unsigned char>(source[at]))) {
      ++at;
    } else if (source.substr(at, 2) == "//") {
      at = source.find('\n', at);
    } else if (source.substr(at, 2) == "/*") {
      const std::size_t end = source.find("*/", at + 2);
      at = end == std::string_view::npos ? end : end + 2;
    } else {
      break;
    }
  }
  if (at >= source.size()) {
    return false;
  }
  const std::string_view rest = source.substr(at);
  return rest.starts_with("'use strict'") || rest.starts_with("\"use strict\"");
}

// A file that runs after load, behind the check of afterLoadMark(). The check goes on the first
// line, so the file's line numbers stay as they are, and a file that starts strict stays strict;
// the file stays one script of its own, so its top-level declarations are global as usual.
std::string afterLoadFile(const std::string& source) {
  return std::string(startsStrict(source) ? "'use strict';" : "") + "if (" + kAfterLoadState +
         " !== 'run') throw new Error('This document does not run these scripts now.');" + source;
}

// An entry's styles, when the guard lets them.
std::string guardedStyleScript(const std::string& guard, const std::string& css) {
  return "if (" + guard + ") " + adoptStyleSheetScript(css);
}

// A document that stays interactive for 200 ms without loading (an image that never comes) runs
// its after-load scripts then, as in Chrome: this script at the document's end tells the runtime.
// It runs in the page's main world, where the page's scripts see it; it keeps nothing of use.
constexpr char kIdleNotice[] = R"JS((() => {
const handler = window.webkit && window.webkit.messageHandlers.pembrelDocumentIdle;
if (!handler || document.readyState === 'complete') return;
setTimeout(() => { if (document.readyState !== 'complete') handler.postMessage(''); }, 200);
})();)JS";

// The scheme, host and port of an address, as a document's location gives them.
std::string originOf(std::string_view address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) {
    return std::string(address);
  }
  const std::size_t start = scheme + 3;
  std::string_view authority = address.substr(start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  return std::string(address.substr(0, start)) + std::string(authority);
}

bool matchesAnyRegex(const std::vector<std::string>& regexes, std::string_view address) {
  return std::any_of(regexes.begin(), regexes.end(),
                     [&](const std::string& regex) { return matchesRegex(regex, address); });
}

}  // namespace

std::string adoptStyleSheetScript(const std::string& css) {
  return "{ const sheet = new CSSStyleSheet(); sheet.replaceSync(" + dumpJson(css) +
         "); document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet]; }";
}

bool webkitListsAreExact(const ContentScript& script) {
  const auto exact = [](const MatchPattern& p) { return p.exactInWebKit(); };
  return script.includeGlobs.empty() && script.excludeGlobs.empty() &&
         std::all_of(script.matches.begin(), script.matches.end(), exact) &&
         std::all_of(script.excludeMatches.begin(), script.excludeMatches.end(), exact);
}

std::string contentScriptGuard(const ContentScript& script) {
  Json rules = Json::object();
  rules["matches"] = regexList(script.matches);
  rules["exclude"] = regexList(script.excludeMatches);
  rules["includeGlobs"] = script.includeGlobs;
  rules["excludeGlobs"] = script.excludeGlobs;
  return "((rules, address) => {"
         "const any = list => list.some(source => new RegExp(source).test(address));"
         "return any(rules.matches) && !any(rules.exclude) &&"
         " (!rules.includeGlobs.length || any(rules.includeGlobs)) && !any(rules.excludeGlobs);"
         "})(" +
         dumpJson(rules) + ", location.href.split('#')[0])";
}

bool runsAfterLoad(const ContentScript& script) {
  return script.runAt == RunAt::DocumentIdle && !script.allFrames;
}

bool appliesTo(const ContentScript& script, std::string_view address) {
  return matchesAny(script.matches, address) && !matchesAny(script.excludeMatches, address) &&
         (script.includeGlobs.empty() || matchesAnyRegex(script.includeGlobs, address)) &&
         !matchesAnyRegex(script.excludeGlobs, address);
}

std::string afterLoadMark(std::string_view address) {
  // A document already marked ran them (a page shown again from the back-forward cache): they
  // do not run again. One still loading, or another that replaced it, is left unmarked.
  return "(() => { const fresh = !Object.prototype.hasOwnProperty.call(globalThis,"
         " '__pembrelAfterLoad');"
         " if (fresh && (document.readyState === 'loading' ||"
         " location.protocol + '//' + location.host !== " +
         dumpJson(originOf(address)) + ")) return; " + kAfterLoadState +
         " = fresh ? 'run' : 'done'; })();";
}

ExtensionContent buildExtensionContent(const ExtensionPackage& package) {
  ExtensionContent content;
  const std::string world = contentWorldName(package.id);
  // The entries WebKit injects as user scripts in the extension's world.
  std::vector<const ContentScript*> injected;
  std::vector<std::string> everywhere;
  for (const ContentScript& script : package.contentScripts) {
    if (!script.js.empty() && !runsAfterLoad(script)) {
      injected.push_back(&script);
      for (std::string& pattern : webkitPatterns(script.matches, false)) {
        everywhere.push_back(std::move(pattern));
      }
    }
  }
  if (!everywhere.empty()) {
    // The object goes only where and when those scripts need it: into subframes only when one
    // of them runs there, and at the document's end when none runs earlier. Added first, it
    // runs before them.
    const auto any = [&](const auto& has) {
      return std::any_of(injected.begin(), injected.end(), has);
    };
    const CStringList allow(everywhere);
    const auto frames = any([](const ContentScript* s) { return s->allFrames; })
                            ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                            : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    const auto time = any([](const ContentScript* s) { return s->runAt == RunAt::DocumentStart; })
                          ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                          : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    const ChromeApiScripts api = chromeApiScripts(package, ApiContext::ContentScript);
    for (const std::string* text : {&api.settings, &api.code}) {
      content.scripts.emplace_back(webkit_user_script_new_for_world(
          text->c_str(), frames, time, world.c_str(), allow.get(), nullptr));
    }
  }
  const std::string origin = "chrome-extension://" + package.id + "/";
  for (std::size_t index = 0; index < package.contentScripts.size(); ++index) {
    const ContentScript& script = package.contentScripts[index];
    const std::vector<std::string> allowTexts = webkitPatterns(script.matches, false);
    const std::vector<std::string> blockTexts = webkitPatterns(script.excludeMatches, true);
    if (allowTexts.empty()) {
      continue;  // only addresses no document loads from
    }
    const CStringList allow(allowTexts);
    const CStringList block(blockTexts);
    const auto frames = script.allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                         : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    const bool exact = webkitListsAreExact(script);
    const std::string guard = exact ? std::string() : contentScriptGuard(script);
    if (runsAfterLoad(script) && !script.js.empty()) {
      // The runtime checks the address itself before it runs these: no guard needed.
      AfterLoadEntry entry{index, {}};
      for (const auto& [path, source] : script.js) {
        entry.files.emplace_back(origin + path, afterLoadFile(source));
      }
      content.afterLoad.push_back(std::move(entry));
    } else {
      for (const auto& [path, source] : script.js) {
        const std::string text = exact ? source : "if (" + guard + ") {\n" + source + "\n}";
        content.scripts.emplace_back(webkit_user_script_new_for_world(
            text.c_str(), frames,
            script.runAt == RunAt::DocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                 : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            world.c_str(), allow.get(), block.get()));
      }
    }
    // Styles are in place before the document shows, whenever the entry's scripts run: all the
    // files of an entry as one style sheet, in their order. WebKitGTK 2.50 did not apply user
    // style sheets of the author level to all properties of these pages (an outline on the
    // body stayed unset), so the document adopts them: the page's Content-Security-Policy has
    // no say over such sheets, as over content-script styles in Chrome. The script runs in the
    // page's own world, which every page has anyway (another world would cost each page a
    // global object of its own), at the document's start, before any script of the page could
    // change what it uses; it leaves nothing that the page could not read from the document.
    if (!script.css.empty()) {
      std::string css;
      for (const auto& [path, source] : script.css) {
        css += source + "\n";
      }
      content.scripts.emplace_back(webkit_user_script_new(
          guardedStyleScript(exact ? "true" : guard, css).c_str(), frames,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.get(), block.get()));
    }
  }
  if (!content.afterLoad.empty()) {
    content.afterLoadApi = chromeApiScripts(package, ApiContext::ContentScript);
    std::vector<std::string> afterLoadPatterns;
    for (const AfterLoadEntry& entry : content.afterLoad) {
      for (std::string& pattern :
           webkitPatterns(package.contentScripts[entry.entry].matches, false)) {
        afterLoadPatterns.push_back(std::move(pattern));
      }
    }
    const CStringList allow(afterLoadPatterns);
    content.scripts.emplace_back(
        webkit_user_script_new(kIdleNotice, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow.get(), nullptr));
  }
  // The extension's own pages get the object in their main world.
  const std::vector<std::string> ownPages = {"chrome-extension://" + package.id + "/*"};
  const CStringList pages(ownPages);
  const ChromeApiScripts api = chromeApiScripts(package, ApiContext::ExtensionPage);
  for (const std::string* text : {&api.settings, &api.code}) {
    content.scripts.emplace_back(
        webkit_user_script_new(text->c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pages.get(), nullptr));
  }
  return content;
}

}  // namespace pembrel::browser::gtk::extensions
