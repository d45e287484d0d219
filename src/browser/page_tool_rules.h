#pragma once

#include <string>

#include "base/error.h"
#include "base/url.h"
#include "browser/event.h"

// The engine-independent halves of the page tools: the scripts they run, the checks of their
// arguments and the reading of their answers.
namespace pembrel::browser {

// "window.find(...)": not case-sensitive, in the given direction, wrapping around, whole page,
// no dialog; the query travels as a JSON string.
std::string findScript(const std::string& query, bool backward);

// Zoom factors from 25% to 500%.
Status checkZoom(double factor);

// The "source" event for the answer of "document.documentElement.outerHTML": the page's text,
// or why there is none.
Event sourceEvent(const std::string& tabID, const Result<std::string>& scriptResult);

// The website of a page whose data is to be cleared: an http or https address with a host.
Result<Url> websiteOf(const std::string& address);

}  // namespace pembrel::browser
