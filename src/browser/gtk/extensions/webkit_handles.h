/*
 * Gives unique_ptr deleters that drop one reference instead of freeing the object. A handle must
 * therefore be built from a reference its holder owns; a borrowed pointer needs a ref of its own
 * first, or the handle would release someone else's.
 */
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

// Owning handles for WebKit's reference-counted boxed types that the runtime keeps.
namespace pembrel::browser::gtk::extensions {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct ContentFilterUnref {
  void operator()(WebKitUserContentFilter* filter) const {
    webkit_user_content_filter_unref(filter);
  }
};
using ContentFilterPtr = std::unique_ptr<WebKitUserContentFilter, ContentFilterUnref>;

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>;

}  // namespace pembrel::browser::gtk::extensions
