/*
 * Turns an extension's enabled rulesets into WebKit content filters and attaches them to open
 * tabs. compileRulesets reads and translates each ruleset, then asks the store for a compiled
 * filter under a name derived from the translated rules; if the load fails, the rules are compiled
 * and saved. Both routes end in filterReady, which releases the job and keeps the filter with its
 * extension. What could not be used is recorded as text in skippedRules, and the other rulesets
 * carry on.
 */
#include "base/strings.h"
#include "browser/gtk/extensions/dnr_rules.h"
#include "browser/gtk/extensions/extension_files.h"
#include "browser/gtk/extensions/extension_runtime.h"
#include "browser/gtk/page_context.h"

// declarativeNetRequest static rulesets as WebKit content filters. Each ruleset is compiled once
// and kept in the profile's filter store under a name made from its content, so a later start
// (or the same ruleset in another profile run) loads the compiled form instead of compiling again.
namespace pembrel::browser::gtk::extensions {

namespace {

// Carries one ruleset through the asynchronous load and save. The job owns a reference to
// `source`, released in filterReady. `owner` is only compared, never followed: it may point to an
// extension that has since been unloaded, or replaced under the same id.
struct FilterJob {
  std::weak_ptr<ExtensionRuntime*> runtime;
  std::string extension;
  std::string ruleset;
  std::string identifier;
  GBytes* source;
  const void* owner;  // the loaded extension the job was made for
};

void compiledRuleset(GObject* store, GAsyncResult* result, gpointer job);

}  // namespace

// Created on first use and then shared by all rulesets; the caller borrows the pointer.
WebKitUserContentFilterStore* ExtensionRuntime::filterStore() {
  if (!filterStore_) {
    const std::string folder = (engineDataFolder(dataDir_) / "ContentFilters").string();
    filterStore_.reset(webkit_user_content_filter_store_new(folder.c_str()));
  }
  return filterStore_.get();
}

void ExtensionRuntime::compileRulesets(const std::string& id) {
  Loaded& loaded = *extensions_.at(id);
  for (const Ruleset& ruleset : loaded.package.rulesets) {
    if (!ruleset.enabled) {
      continue;
    }
    const std::string name = quote(ruleset.id);
    Result<std::string> text = readExtensionFile(loaded.package.folder, ruleset.path);
    // A file that cannot be read and one that is not JSON end in the same error, so one test
    // covers both.
    Result<Json> rules = text ? parseJson(text.value()) : Result<Json>(text.error());
    if (!rules) {
      loaded.skippedRules.push_back("The rules of ruleset " + name + " could not be read.");
      continue;
    }
    TranslatedRules translated = translateRules(rules.value());
    if (!translated.skipped.empty()) {
      std::string line = "Rules skipped in ruleset " + name + ": ";
      for (std::size_t i = 0; i < translated.skipped.size(); ++i) {
        line += (i == 0 ? "" : ", ") + translated.skipped[i];
      }
      loaded.skippedRules.push_back(line);
    }
    // Nothing is left to compile when no rule could be translated; the skipped ones have been
    // recorded by now.
    if (translated.rules.empty()) {
      continue;
    }
    const std::string json = dumpJson(translated.rules);
    // The digest covers the translated rules, not the file, so a change in either the ruleset or
    // its translation gives a new name and a stale filter is not loaded. The first 32 of the 64
    // hex digits are used, as in "<id>-<32 digits>".
    GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, json.c_str(), -1));
    auto* job = new FilterJob{alive_,
                              id,
                              ruleset.id,
                              id + "-" + std::string(digest.get(), 32),
                              g_bytes_new(json.data(), json.size()),
                              &loaded};
    // No error is asked for, because a failed load simply means that the rules have to be
    // compiled. The job passes on to the save in that case, so it must not be freed here.
    webkit_user_content_filter_store_load(
        filterStore(), job->identifier.c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer pending) {
          auto* loading = static_cast<FilterJob*>(pending);
          WebKitUserContentFilter* compiled = webkit_user_content_filter_store_load_finish(
              WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
          if (compiled != nullptr) {
            filterReady(loading, compiled, nullptr);
            return;
          }
          webkit_user_content_filter_store_save(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                                loading->identifier.c_str(), loading->source,
                                                nullptr, compiledRuleset, loading);
        },
        job);
  }
}

namespace {

void compiledRuleset(GObject* store, GAsyncResult* result, gpointer job) {
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  ExtensionRuntime::filterReady(job, filter, error);
}

}  // namespace

// Takes over the job, the filter and the error, and has to release them on every path. It runs
// once per job, with `made` null when compiling failed.
void ExtensionRuntime::filterReady(void* data, WebKitUserContentFilter* made, GError* error) {
  std::unique_ptr<FilterJob> job(static_cast<FilterJob*>(data));
  g_bytes_unref(job->source);
  ContentFilterPtr filter(made);
  const auto alive = job->runtime.lock();
  ExtensionRuntime* runtime = alive ? *alive : nullptr;
  // Without a runtime there is no map to search, so `found` is an empty iterator that must not be
  // compared. The null test below has to stay first.
  const auto found = runtime ? runtime->extensions_.find(job->extension)
                             : decltype(runtime->extensions_.find(job->extension))();
  if (runtime == nullptr || found == runtime->extensions_.end() ||
      found->second.get() != job->owner) {
    if (error) {
      g_error_free(error);
    }
    return;  // the extension went away meanwhile
  }
  Loaded& loaded = *found->second;
  if (!filter) {
    loaded.skippedRules.push_back(
        "The rules of ruleset " + quote(job->ruleset) +
        " could not be compiled: " + (error ? error->message : "no reason given"));
    if (error) {
      g_error_free(error);
    }
    return;
  }
  // Tabs already open with this extension get the filter now, as compiling may finish after they
  // were set up. Views without a tab number, such as background pages, are left out.
  for (const std::unique_ptr<View>& view : runtime->views_) {
    if (view->tabID != 0 && view->installed.contains(job->extension)) {
      webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view->view),
                                             filter.get());
    }
  }
  // Moved last, since the loop above still needs the pointer.
  loaded.filters.push_back(std::move(filter));
}

}  // namespace pembrel::browser::gtk::extensions
