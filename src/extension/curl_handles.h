/*
 * Ties libcurl objects to unique_ptr types whose deleters call the matching libcurl release
 * function, so early returns free them too.
 */
#pragma once

#include <curl/curl.h>

#include <memory>

// Owning handles for the libcurl objects used by the downloads.
namespace pembrel::extension {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Frees the whole list from its head, so only the head may be owned.
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// Text allocated by libcurl must be released with curl_free, not delete.
struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;
using CurlText = std::unique_ptr<char, CurlTextFree>;

}  // namespace pembrel::extension
