#include "local_server.h"

#include <stdexcept>

namespace pembrel::browser::gtk::testing {

LocalServer::LocalServer(std::map<std::string, std::string> pages)
    : pages_(std::move(pages)), server_(soup_server_new(nullptr, nullptr)) {
  soup_server_add_handler(server_, nullptr, answer, this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("test server: " + message);
  }
  GSList* uris = soup_server_get_uris(server_);
  port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LocalServer::~LocalServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
  for (SoupServerMessage* message : held_) {
    g_object_unref(message);
  }
}

std::string LocalServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalServer::answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                         gpointer self) {
  auto* server = static_cast<LocalServer*>(self);
  if (std::string(path) == "/slow") {
    soup_server_message_pause(message);
    server->held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
    return;
  }
  const std::string asked = path;
  if (asked.starts_with("/files/")) {
    const std::string name = asked.substr(7);
    const std::string body = "contents of " + name;
    soup_message_headers_append(soup_server_message_get_response_headers(message),
                                "Content-Disposition",
                                ("attachment; filename=\"" + name + "\"").c_str());
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
    return;
  }
  const auto page = server->pages_.find(path);
  if (page == server->pages_.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  const char* type = asked.ends_with(".png") ? "image/png" : "text/html";
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, page->second.data(),
                                   page->second.size());
}

}  // namespace pembrel::browser::gtk::testing
