#pragma once

#include "browser/gtk/webkit_host.h"

// Permission requests of pages. WebKitGTK has no prompt of its own: a request whose default
// answer is neither "allow" nor "deny" is kept, and the tab reports it as a question for the user
// ("permission" events) until the user answers, the page navigates away or the tab closes.
namespace pembrel::browser::gtk {

// Connects a tab's view to the requests its pages make.
void observePermissions(Tab& tab);
// Refuses every question the tab still asks (it closes or shows another page).
void denyQuestions(Tab& tab);

}  // namespace pembrel::browser::gtk
