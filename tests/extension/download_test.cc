/*
 * Runs Download against a local HTTPS server and checks redirects, refused addresses, the size
 * limit, cancellation and network errors. A test gives the server a handler that plays the remote
 * side, and the server's transport() leads the real service host names to it, so the addresses
 * look as they do in production. Handlers run on the server's connection threads while the test
 * thread waits in Download. Whatever a handler captures by reference is therefore declared before
 * the server, whose destructor waits for the handlers.
 */
#include "extension/download.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "extension/errors.h"
#include "extension/limits.h"
#include "extension/store.h"
#include "https_server.h"

namespace pembrel::extension {
namespace {

using testing::HttpsExchange;
using testing::HttpsServer;
using testing::responseHead;

constexpr const char* kId = "abcdefghijklmnopabcdefghijklmnop";

// Streams `size` bytes of a repeating pattern without holding them.
bool sendPattern(HttpsExchange& exchange, std::uint64_t size) {
  // Made once, on the first call, and then shared by the connection threads; the language makes
  // this initialization thread-safe.
  static const std::string chunk = [] {
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The cast keeps the low 8 bits, so the pattern repeats after 256 bytes. That divides the
      // chunk size, so the pattern runs on unbroken from one chunk to the next.
      bytes[i] = static_cast<char>(i * 7 + 3);
    }
    return bytes;
  }();
  while (size > 0) {
    const std::size_t part = std::min<std::uint64_t>(size, chunk.size());
    // Fails once the client hangs up, which is how a handler stops when the download ends early.
    if (!exchange.send(std::string_view(chunk).substr(0, part))) {
      return false;
    }
    size -= part;
  }
  return true;
}

// No Content-Length is added: unless the caller lists one, the end of the connection ends the
// body. Failed sends are ignored, as the client may already have left.
void answer(HttpsExchange& exchange, int status, const std::vector<std::string>& headers,
            std::string_view body = "") {
  exchange.send(responseHead(status, headers));
  exchange.send(body);
}

// The token is never cancelled here; tests that need to cancel or change the transport call
// Download themselves.
Result<std::string> download(const HttpsServer& server, const std::string& address) {
  const Transport transport = server.transport();
  CancellationToken token;
  return Download(token, address, &transport);
}

TEST(Download, FollowsRedirectsAcrossTheServiceHosts) {
  std::vector<std::string> seen;
  // Requests arrive on separate connection threads, so the list needs a lock. An entry is added
  // before its answer is sent, so all three are there once the download has returned.
  std::mutex mutex;
  HttpsServer server([&](HttpsExchange& exchange) {
    {
      std::lock_guard lock(mutex);
      seen.push_back(exchange.host() + exchange.target());
    }
    if (exchange.target().starts_with("/service/update2/crx?")) {
      answer(exchange, 302, {"Location: https://clients2.googleusercontent.com/crx/blobs/a"});
    } else if (exchange.target() == "/crx/blobs/a") {
      answer(exchange, 307, {"Location: /crx/blobs/b"});  // relative to the content host
    } else {
      answer(exchange, 200, {"Content-Length: 7"}, "package");
    }
  });
  Result<std::string> result = download(server, DownloadURL(kId, ""));
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value(), "package");
  ASSERT_EQ(seen.size(), 3u);
  // The x parameter is a query string of its own in percent-encoding: %3D stands for "=" and %26
  // for "&", which keeps its parts from being read as parameters of the outer address.
  EXPECT_EQ(seen[0],
            "clients2.google.com/service/update2/crx?acceptformat=crx3&"
            "prodversion=140.0.0.0&response=redirect&x=id%3D" +
                std::string(kId) + "%26installsource%3Dondemand%26uc");
  EXPECT_EQ(seen[1], "clients2.googleusercontent.com/crx/blobs/a");
  EXPECT_EQ(seen[2], "clients2.googleusercontent.com/crx/blobs/b");
}

TEST(Download, FollowsNineRedirectsAndRefusesTheTenth) {
  // /hop/N redirects to /hop/N+1 until N reaches the limit given in the query.
  HttpsServer server([](HttpsExchange& exchange) {
    const std::string& target = exchange.target();
    // "/hop/" has 5 characters, and stoi stops at the "?", so "/hop/3?last=9" gives hop 3 and last
    // 9.
    const int hop = std::stoi(target.substr(5));
    const int last = std::stoi(target.substr(target.find('=') + 1));
    if (hop < last) {
      answer(exchange, 301,
             {"Location: /hop/" + std::to_string(hop + 1) + "?last=" + std::to_string(last)});
    } else {
      answer(exchange, 200, {"Content-Length: 2"}, "ok");
    }
  });
  Result<std::string> nine = download(server, "https://update.googleapis.com/hop/0?last=9");
  ASSERT_TRUE(nine.ok()) << nine.error().message();
  EXPECT_EQ(nine.value(), "ok");
  // Hops 0 to 8 redirect and hop 9 answers: nine redirects, ten requests.
  EXPECT_EQ(server.requests(), 10);

  Result<std::string> ten = download(server, "https://update.googleapis.com/hop/0?last=10");
  ASSERT_FALSE(ten.ok());
  EXPECT_EQ(ten.error(), unavailableError());
  // The counter runs on from the first download. Hops 0 to 9 are requested again, and the redirect
  // sent by hop 9 is the tenth, so /hop/10 is not asked for.
  EXPECT_EQ(server.requests(), 20);
}

TEST(Download, RedirectOffTheServiceIsUnavailableWithoutFollowingIt) {
  // Each target breaks one rule: another host, plain HTTP, another port, a user name, another
  // scheme.
  const std::string targets[] = {
      "https://evil.example/package.crx",
      "http://clients2.google.com/package.crx",
      "https://clients2.google.com:8443/package.crx",
      "https://user@clients2.google.com/package.crx",
      "ftp://clients2.google.com/package.crx",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    // A new server for each target starts the request count at zero.
    HttpsServer server(
        [&](HttpsExchange& exchange) { answer(exchange, 302, {"Location: " + target}); });
    Result<std::string> result = download(server, DownloadURL(kId, ""));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), unavailableError()) << result.error().message();
    EXPECT_EQ(server.requests(), 1);
  }
}

TEST(Download, AnswersOtherThan200AreUnavailable) {
  // The body sent is always the 9 bytes of "not found". The 403 answer announces far more and then
  // closes, yet it has to give the same error as the rest, so the status must count before the
  // cut-off body does.
  const std::pair<int, std::vector<std::string>> answers[] = {
      {404, {"Content-Length: 9"}},
      {500, {}},
      {204, {}},
      {304, {}},
      {302, {}},  // a redirect without a target
      {403, {"Content-Length: 1000000"}},
  };
  for (const auto& [status, headers] : answers) {
    SCOPED_TRACE(status);
    HttpsServer server(
        [&](HttpsExchange& exchange) { answer(exchange, status, headers, "not found"); });
    Result<std::string> result = download(server, DownloadURL(kId, ""));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), unavailableError()) << result.error().message();
    EXPECT_EQ(result.error().message(),
              "Google could not provide this extension. It may be unavailable or require a "
              "purchase.");
  }
}

TEST(Download, AddressesOffTheServiceAreRefusedWithoutTraffic) {
  HttpsServer server([](HttpsExchange& exchange) { answer(exchange, 200, {}, "x"); });
  const std::string addresses[] = {
      "http://clients2.google.com/service/update2/crx",
      "https://clients2.google.com:8443/service/update2/crx",
      "https://me@clients2.google.com/service/update2/crx",
      "https://chromewebstore.google.com/detail/x",
      "https://127.0.0.1/service/update2/crx",
      "not an address",
      "",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    Result<std::string> result = download(server, address);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), unavailableError());
  }
  // One server serves the whole list, so a single request for any of the addresses would show
  // here.
  EXPECT_EQ(server.requests(), 0);
}

TEST(Download, AcceptsExactly128MiBAndRefusesOneByteMore) {
  HttpsServer server([](HttpsExchange& exchange) {
    if (exchange.target() == "/exact") {
      exchange.send(responseHead(200, {"Content-Length: " + std::to_string(kMaxPackageBytes)}));
      sendPattern(exchange, kMaxPackageBytes);
    } else {
      // No declared length: only the reading limit can stop this body.
      exchange.send(responseHead(200));
      sendPattern(exchange, kMaxPackageBytes + 1);
    }
  });
  {
    // The block ends the life of this result, so its 128 MiB are freed before the next download
    // starts.
    Result<std::string> exact = download(server, "https://clients2.google.com/exact");
    ASSERT_TRUE(exact.ok()) << exact.error().message();
    ASSERT_EQ(exact.value().size(), kMaxPackageBytes);
    // This is byte 5 of the second chunk, 5 * 7 + 3 = 38; it shows that the data goes on correctly
    // past the first chunk.
    EXPECT_EQ(exact.value()[(1 << 20) + 5], static_cast<char>(5 * 7 + 3));
  }

  Result<std::string> over = download(server, "https://clients2.google.com/over");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), sizeError());
  EXPECT_EQ(over.error().message(), "This extension exceeds the 128 MB download limit.");
}

TEST(Download, RefusesADeclaredOversizeLengthBeforeReading) {
  // The body is short: a client that read it would fail with a network error instead.
  HttpsServer server([](HttpsExchange& exchange) {
    answer(exchange, 200, {"Content-Length: " + std::to_string(kMaxPackageBytes + 1)}, "short");
  });
  Result<std::string> result = download(server, "https://clients2.google.com/big");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), sizeError());
}

TEST(Download, CancellingWhileTheBodyStreamsReturnsTheCancellation) {
  std::promise<void> streaming;
  std::atomic<bool> signalled = false;
  HttpsServer server([&](HttpsExchange& exchange) {
    exchange.send(responseHead(200));
    // Sends without end until the client hangs up. With 64 KiB per 5 ms at best, 128 MiB takes
    // 2048 rounds or over 10 seconds, so the cancellation comes well before the size limit could
    // end the download.
    while (sendPattern(exchange, 64 << 10)) {
      // A promise can be set only once and a second set_value() would throw, so just the first
      // round signals.
      if (!signalled.exchange(true)) {
        streaming.set_value();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const Transport transport = server.transport();
  CancellationToken token;
  // Needs std::launch::async: a deferred task would not start before result is waited for, and the
  // wait for streaming below would never end. The task uses token and transport by reference; both
  // are declared earlier, so they outlive the future, whose destructor waits for the task.
  auto result = std::async(std::launch::async, [&] {
    return Download(token, "https://clients2.google.com/slow", &transport);
  });
  // Cancels only after a first piece of the body was sent, so the download is past its connection
  // and request.
  streaming.get_future().wait();
  const Error reason("The user closed the review.");
  token.cancel(reason);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  Result<std::string> outcome = result.get();
  ASSERT_FALSE(outcome.ok());
  // The result is the caller's own reason, not a general download error.
  EXPECT_EQ(outcome.error(), reason);
}

TEST(Download, NetworkFailuresKeepTheirCause) {
  std::optional<HttpsServer> closed(std::in_place, [](HttpsExchange&) {});
  // Taken while the server exists, because it is built from the server's port and certificate.
  const Transport transport = closed->transport();
  closed.reset();  // nothing listens on its port any more
  CancellationToken token;
  Result<std::string> result = Download(token, "https://clients2.google.com/x", &transport);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message().starts_with("The extension could not be downloaded: "))
      << result.error().message();
  ASSERT_NE(result.error().cause(), nullptr);
}

TEST(Download, RefusesAnUntrustedCertificate) {
  HttpsServer server([](HttpsExchange& exchange) { answer(exchange, 200, {}, "x"); });
  Transport transport = server.transport();
  // The second server lives only to the end of this statement. Its certificate names the same
  // hosts but has a key of its own, so trust is the only thing that fails; connectTo still leads
  // to the first server.
  transport.trustedCertificates = testing::HttpsServer([](HttpsExchange&) {})
                                      .transport()
                                      .trustedCertificates;  // another server's certificate
  CancellationToken token;
  Result<std::string> result = Download(token, "https://clients2.google.com/x", &transport);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message().starts_with("The extension could not be downloaded: "))
      << result.error().message();
}

}  // namespace
}  // namespace pembrel::extension
