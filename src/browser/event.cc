#include "browser/event.h"

namespace pembrel::browser {

Json toJson(const Event& event) {
  Json json = Json::object();
  appendMember(json, "type", event.Type);
  if (!event.Regions.empty()) {
    appendMember(json, "regions", event.Regions);
  }
  appendMember(json, "tabID", event.TabID);
  appendUnlessEmpty(json, "url", event.URL);
  appendUnlessEmpty(json, "title", event.Title);
  appendUnlessEmpty(json, "favicon", event.Favicon);
  appendMember(json, "loading", event.Loading);
  appendMember(json, "audible", event.Audible);
  appendMember(json, "muted", event.Muted);
  appendMember(json, "canGoBack", event.CanGoBack);
  appendMember(json, "canGoForward", event.CanGoForward);
  appendUnlessEmpty(json, "error", event.Error);
  appendUnlessEmpty(json, "text", event.Text);
  appendUnlessEmpty(json, "action", event.Action);
  appendUnlessEmpty(json, "downloadID", event.DownloadID);
  appendUnlessEmpty(json, "path", event.Path);
  appendUnlessEmpty(json, "filename", event.Filename);
  appendUnlessZero(json, "received", event.Received);
  appendUnlessZero(json, "total", event.Total);
  appendUnlessEmpty(json, "state", event.State);
  return json;
}

void decodeJson(const Json& value, Event& event) {
  if (!value.is_object()) {
    throwJsonTypeError("an object", value);
  }
  readMember(value, "type", event.Type);
  readMember(value, "regions", event.Regions);
  readMember(value, "tabID", event.TabID);
  readMember(value, "url", event.URL);
  readMember(value, "title", event.Title);
  readMember(value, "favicon", event.Favicon);
  readMember(value, "loading", event.Loading);
  readMember(value, "audible", event.Audible);
  readMember(value, "muted", event.Muted);
  readMember(value, "canGoBack", event.CanGoBack);
  readMember(value, "canGoForward", event.CanGoForward);
  readMember(value, "error", event.Error);
  readMember(value, "text", event.Text);
  readMember(value, "action", event.Action);
  readMember(value, "downloadID", event.DownloadID);
  readMember(value, "path", event.Path);
  readMember(value, "filename", event.Filename);
  readMember(value, "received", event.Received);
  readMember(value, "total", event.Total);
  readMember(value, "state", event.State);
}

}  // namespace pembrel::browser
