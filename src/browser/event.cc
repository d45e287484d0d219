#include "browser/event.h"

namespace pembrel::browser {

namespace {

void putText(Json& json, const char* name, const std::string& value) {
  if (!value.empty()) {
    json[name] = value;
  }
}

void putCount(Json& json, const char* name, std::int64_t value) {
  if (value != 0) {
    json[name] = value;
  }
}

}  // namespace

Json toJson(const Event& event) {
  Json json = Json::object();
  json["type"] = event.Type;
  if (!event.Regions.empty()) {
    json["regions"] = event.Regions;
  }
  json["tabID"] = event.TabID;
  putText(json, "url", event.URL);
  putText(json, "title", event.Title);
  putText(json, "favicon", event.Favicon);
  json["loading"] = event.Loading;
  json["audible"] = event.Audible;
  json["muted"] = event.Muted;
  json["canGoBack"] = event.CanGoBack;
  json["canGoForward"] = event.CanGoForward;
  putText(json, "error", event.Error);
  putText(json, "text", event.Text);
  putText(json, "action", event.Action);
  putText(json, "downloadID", event.DownloadID);
  putText(json, "path", event.Path);
  putText(json, "filename", event.Filename);
  putCount(json, "received", event.Received);
  putCount(json, "total", event.Total);
  putText(json, "state", event.State);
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
