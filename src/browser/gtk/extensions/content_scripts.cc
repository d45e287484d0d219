#include "browser/gtk/extensions/content_scripts.h"

#include <algorithm>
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

}  // namespace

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

ExtensionContent buildExtensionContent(const ExtensionPackage& package) {
  ExtensionContent content;
  const std::string world = contentWorldName(package.id);
  std::vector<std::string> everywhere;
  for (const ContentScript& script : package.contentScripts) {
    for (std::string& pattern : webkitPatterns(script.matches, false)) {
      everywhere.push_back(std::move(pattern));
    }
  }
  if (!package.contentScripts.empty()) {
    // The object goes only where and when the extension's scripts need it: into subframes only
    // when one of them runs there, and at the document's end when none runs earlier (styles do
    // not use it), so a page's start does not wait for it. Added first, it runs before them.
    const auto needs = [&](bool ContentScript::*flag) {
      return std::any_of(
          package.contentScripts.begin(), package.contentScripts.end(),
          [&](const ContentScript& script) { return script.*flag && !script.js.empty(); });
    };
    const CStringList allow(everywhere);
    content.scripts.emplace_back(webkit_user_script_new_for_world(
        chromeApiScript(package, ApiContext::ContentScript).c_str(),
        needs(&ContentScript::allFrames) ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                         : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        needs(&ContentScript::atDocumentStart) ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                               : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        world.c_str(), allow.get(), nullptr));
  }
  for (const ContentScript& script : package.contentScripts) {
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
    for (const auto& [path, source] : script.js) {
      const std::string text = exact ? source : "if (" + guard + ") {\n" + source + "\n}";
      content.scripts.emplace_back(webkit_user_script_new_for_world(
          text.c_str(), frames,
          script.atDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                 : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
          world.c_str(), allow.get(), block.get()));
    }
    // Styles go in through the extension's world as a style element, in place as soon as the
    // document has its root: WebKitGTK 2.50 did not apply user style sheets to these pages.
    // One element (and one script to run) for all the files of the entry, in their order.
    if (!script.css.empty()) {
      std::string css;
      for (const auto& [path, source] : script.css) {
        css += source + "\n";
      }
      const std::string text =
          "(() => { const css = " + dumpJson(css) +
          "; const add = () => { const style = document.createElement('style');"
          " style.textContent = css; document.documentElement.appendChild(style); };"
          " if (document.documentElement) { add(); return; }"
          " const observer = new MutationObserver(() => { if (document.documentElement) {"
          " observer.disconnect(); add(); } });"
          " observer.observe(document, {childList: true}); })();";
      content.scripts.emplace_back(webkit_user_script_new_for_world(
          text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(),
          allow.get(), block.get()));
    }
  }
  // The extension's own pages get the object in their main world.
  const std::vector<std::string> ownPages = {"chrome-extension://" + package.id + "/*"};
  const CStringList pages(ownPages);
  content.scripts.emplace_back(
      webkit_user_script_new(chromeApiScript(package, ApiContext::ExtensionPage).c_str(),
                             WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pages.get(), nullptr));
  return content;
}

}  // namespace pembrel::browser::gtk::extensions
