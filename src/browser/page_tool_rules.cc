/*
 * Builds the find script, checks zoom factors and site addresses, and turns a source script's
 * result into an event.
 */
#include "browser/page_tool_rules.h"

#include <cmath>

#include "base/json.h"

namespace pembrel::browser {

std::string findScript(const std::string& query, bool backward) {
  // JSON quoting keeps quotes and backslashes of the query inside one string argument; the fourth
  // argument makes the search wrap around.
  return "window.find(" + dumpJson(Json(query)) + ",false," + (backward ? "true" : "false") +
         ",true,false,false,false)";
}

Status checkZoom(double factor) {
  // NaN would slip past both range comparisons, so isfinite has to catch it.
  if (!std::isfinite(factor) || factor < 0.25 || factor > 5) {
    return Error("zoom must be between 25% and 500%");
  }
  return {};
}

Event sourceEvent(const std::string& tabID, const Result<std::string>& scriptResult) {
  Event event;
  event.Type = "source";
  event.TabID = tabID;
  if (!scriptResult) {
    event.Error = scriptResult.error().message();
  } else if (Result<Json> text = parseJson(scriptResult.value());
             text && text.value().is_string()) {
    event.Text = text.value().get<std::string>();
  } else {
    // Also reached for valid JSON that is not a string, such as null.
    event.Error = "The page did not return source text.";
  }
  return event;
}

Result<Url> websiteOf(const std::string& address) {
  Result<Url> url = Url::parse(address);
  if (!url || url.value().host.empty() ||
      (url.value().scheme != "https" && url.value().scheme != "http")) {
    return Error("open a website before clearing site data");
  }
  return url;
}

}  // namespace pembrel::browser
