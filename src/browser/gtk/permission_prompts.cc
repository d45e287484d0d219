#include "browser/gtk/permission_prompts.h"

#include <string>

#include "base/try.h"

namespace pembrel::browser::gtk {

namespace {

Tab& tabOf(gpointer data) {
  return *static_cast<Tab*>(data);
}

// The kind of question as the front end names it, or nothing for requests it does not ask about
// (the engine's own handling then applies).
std::string kindOf(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return "location";
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return "notifications";
  }
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    return {};
  }
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  const bool camera = webkit_user_media_permission_is_for_video_device(media);
  const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
  if (camera && microphone) {
    return "camera-microphone";
  }
  if (camera) {
    return "camera";
  }
  return microphone ? "microphone" : std::string();
}

// The user's default answer for a kind: "allow", "deny", or anything else to ask. A request for
// both camera and microphone is refused when either is refused and allowed only when both are.
std::string defaultAnswer(const Permissions& permissions, const std::string& kind) {
  if (kind == "location") {
    return permissions.Location;
  }
  if (kind == "camera") {
    return permissions.Camera;
  }
  if (kind == "microphone") {
    return permissions.Microphone;
  }
  if (kind == "camera-microphone") {
    if (permissions.Camera == "deny" || permissions.Microphone == "deny") {
      return "deny";
    }
    return permissions.Camera == "allow" && permissions.Microphone == "allow" ? "allow" : "ask";
  }
  return "ask";  // notifications have no default answer: every site is asked about
}

// Reports the oldest question the tab asks, or that it asks nothing.
void reportQuestion(const Tab& tab) {
  Event event = tabEvent("permission", tab.id);
  if (!tab.questions.empty()) {
    event.Text = tab.questions.front().kind;
    event.URL = tab.questions.front().url;
  }
  tab.owner->emit(event);
}

gboolean permissionRequested(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  Tab& tab = tabOf(data);
  const std::string kind = kindOf(request);
  if (kind.empty()) {
    return FALSE;
  }
  const std::string answer = defaultAnswer(tab.owner->permissions(), kind);
  if (answer == "allow") {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  if (answer == "deny") {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const gchar* uri = webkit_web_view_get_uri(view);
  tab.questions.push_back(PermissionQuestion{
      GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))), kind,
      uri ? uri : ""});
  if (tab.questions.size() == 1) {
    reportQuestion(tab);
  }
  return TRUE;
}

// A question belongs to the page that asked: a new page of the tab finds it refused.
void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  Tab& tab = tabOf(data);
  if (event == WEBKIT_LOAD_STARTED && !tab.questions.empty()) {
    denyQuestions(tab);
    reportQuestion(tab);
  }
}

}  // namespace

void observePermissions(Tab& tab) {
  WebKitWebView* view = tab.view.get();
  g_signal_connect(view, "permission-request", G_CALLBACK(permissionRequested), &tab);
  g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), &tab);
}

void denyQuestions(Tab& tab) {
  while (!tab.questions.empty()) {
    webkit_permission_request_deny(tab.questions.front().request.get());
    tab.questions.pop_front();
  }
}

Status WebKitHost::AnswerPermission(const std::string& id, bool allow) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * asked, readyTab(id));
  Tab& tab = *asked;
  if (tab.questions.empty()) {
    return Error("This website no longer asks for permission");
  }
  // Taken out first: the engine may ask again from inside the answer.
  PermissionQuestion question = std::move(tab.questions.front());
  tab.questions.pop_front();
  if (allow) {
    webkit_permission_request_allow(question.request.get());
  } else {
    webkit_permission_request_deny(question.request.get());
  }
  reportQuestion(tab);
  return {};
}

}  // namespace pembrel::browser::gtk
