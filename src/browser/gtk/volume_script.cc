/*
 * Wraps script text for WebKit and registers it with the view's content manager, which then
 * applies it without a call per navigation.
 */
#include "browser/gtk/volume_script.h"

#include "browser/volume_script.h"

namespace pembrel::browser::gtk {

void addDocumentScript(WebKitWebView* view, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  // The manager holds its own reference, so only the creating one is dropped.
  webkit_user_script_unref(script);
}

void installVolumeScript(WebKitWebView* view) {
  addDocumentScript(view, kVolumeScript);
}

}  // namespace pembrel::browser::gtk
