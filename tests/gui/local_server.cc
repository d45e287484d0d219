/*
 * Answers HTTP requests from the main loop of the test itself, so nothing is served while that
 * loop stands still. Requests arrive in answer, which replies at once, holds the message, or hands
 * it to stream. A stream sends its first block directly and the rest from one-shot timers, until
 * its blocks run out or the message finishes. The server owns the streams and the held messages,
 * and releases them in its destructor.
 */
#include "local_server.h"

#include <stdexcept>

namespace pembrel::browser::gtk::testing {

namespace {

// Slow enough for the engine to report the blocks one by one, quick enough for a short test.
constexpr guint kBlockIntervalMs = 50;

void attach(SoupServerMessage* message, const std::string& name) {
  soup_message_headers_append(soup_server_message_get_response_headers(message),
                              "Content-Disposition",
                              ("attachment; filename=\"" + name + "\"").c_str());
  soup_server_message_set_status(message, 200, nullptr);
}

}  // namespace

LocalServer::LocalServer(std::map<std::string, std::string> pages)
    : pages_(std::move(pages)), server_(soup_server_new(nullptr, nullptr)) {
  // The null path makes this the handler for all paths. It receives `this` as its data, so the
  // server object must stay where it is.
  soup_server_add_handler(server_, nullptr, answer, this, nullptr);
  GError* error = nullptr;
  // Port 0 lets the system choose a free port, which is read back below for url().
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
  // Streams stop first, so that no timer fires on a freed Stream and no "finished" signal raised
  // by the disconnect reaches one.
  for (const std::unique_ptr<Stream>& stream : streams_) {
    stopStream(*stream);
  }
  soup_server_disconnect(server_);
  g_object_unref(server_);
  for (SoupServerMessage* message : held_) {
    g_object_unref(message);
  }
}

std::string LocalServer::url(const std::string& path, const std::string& host) const {
  return "http://" + host + ":" + std::to_string(port_) + path;
}

void LocalServer::answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                         gpointer self) {
  auto* server = static_cast<LocalServer*>(self);
  if (std::string(path) == "/slow") {
    // Without the pause, libsoup would send a response as soon as this handler returns. The extra
    // reference keeps the message valid until the destructor.
    soup_server_message_pause(message);
    server->held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
    return;
  }
  const std::string asked = path;
  // "/files/a.txt" gives "a.txt". Without a slash, find_last_of returns npos, and adding 1 wraps
  // to 0, which keeps the whole text.
  const std::string name = asked.substr(asked.find_last_of('/') + 1);
  if (asked.starts_with("/files/")) {
    const std::string body = "contents of " + name;
    attach(message, name);
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
    return;
  }
  if (asked.starts_with("/large/")) {
    // This makes 16 blocks, 1 MiB in all, with 15 timer waits of 50 ms between them: at least
    // about 750 ms.
    server->stream(message, name, kLargeFileBytes / kBlockBytes, true);
    return;
  }
  if (asked.starts_with("/stalled/")) {
    server->stream(message, name, 1, false);
    return;
  }
  // The special prefixes were handled above, so an entry in pages_ under one of them is never
  // reached. The match is on the exact path.
  const auto page = server->pages_.find(path);
  if (page == server->pages_.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  const char* type = asked.ends_with(".png")    ? "image/png"
                     : asked.ends_with(".webm") ? "video/webm"
                                                : "text/html";
  if (asked.starts_with("/strict-styles/")) {
    soup_message_headers_append(soup_server_message_get_response_headers(message),
                                "Content-Security-Policy", "style-src 'self'");
  }
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, page->second.data(),
                                   page->second.size());
}

void LocalServer::stream(SoupServerMessage* message, const std::string& name, std::size_t blocks,
                         bool ends) {
  attach(message, name);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
  // The full length is announced even when fewer blocks follow: a stalled file sends 65536 of
  // 1048576 bytes, so the client keeps waiting for the rest.
  soup_message_headers_set_content_length(headers, static_cast<goffset>(kLargeFileBytes));
  soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);

  // The timer and the signal hold the Stream's raw address, and the unique_ptr keeps that address
  // fixed while the vector grows.
  auto& stream = *streams_.emplace_back(std::make_unique<Stream>());
  stream.message = SOUP_SERVER_MESSAGE(g_object_ref(message));
  stream.blocksLeft = blocks;
  stream.ends = ends;
  g_signal_connect(message, "finished", G_CALLBACK(streamFinished), &stream);
  sendBlock(&stream);
}

gboolean LocalServer::sendBlock(gpointer data) {
  auto& stream = *static_cast<Stream*>(data);
  // The source that called this ends with the return value below, so its id must not stay behind
  // for stopStream to remove.
  stream.timer = 0;
  const std::string block(kBlockBytes, 'x');
  SoupMessageBody* body = soup_server_message_get_response_body(stream.message);
  soup_message_body_append(body, SOUP_MEMORY_COPY, block.data(), block.size());
  // With one block and `ends` false, neither branch runs: no timer is set and the body stays open.
  if (--stream.blocksLeft > 0) {
    stream.timer = g_timeout_add(kBlockIntervalMs, sendBlock, &stream);
  } else if (stream.ends) {
    soup_message_body_complete(body);
  }
  // The server pauses a response whose body has run dry; a new block needs it running again.
  soup_server_message_unpause(stream.message);
  return G_SOURCE_REMOVE;
}

void LocalServer::streamFinished(SoupServerMessage*, gpointer data) {
  stopStream(*static_cast<Stream*>(data));
}

// This may run twice for a stream, on "finished" and again from the destructor; the zeroed timer
// and null message make the second call do nothing.
void LocalServer::stopStream(Stream& stream) {
  if (stream.timer != 0) {
    g_source_remove(stream.timer);
    stream.timer = 0;
  }
  if (stream.message != nullptr) {
    g_signal_handlers_disconnect_by_data(stream.message, &stream);
    g_object_unref(stream.message);
    stream.message = nullptr;
  }
}

}  // namespace pembrel::browser::gtk::testing
