/*
 * Implements a small HTTPS server that hands each request to a handler supplied by the test. The
 * constructor makes a fresh certificate, binds a free loopback port and starts an accept thread,
 * which gives each connection its own thread. That thread reads one request head, lets the handler
 * write the raw answer and closes the socket. The list of open sockets is shared under a mutex, so
 * that the destructor can cut connections that are still busy. Stopping follows a fixed order:
 * wake and join the accept thread, shut the sockets down, join the connection threads, then free
 * what they used.
 */
#include "https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <stdexcept>

#include "base/strings.h"
#include "base/web_store_hosts.h"

namespace pembrel::extension::testing {

namespace {

// Deleters for unique_ptr, since OpenSSL objects have to go back to their own free functions, also
// when an exception is thrown.
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

void addExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  // Issuer and subject are the same certificate because it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) {
    throw std::runtime_error("X509V3_EXT_conf_nid failed");
  }
  X509_add_ext(certificate, extension, -1);
  // X509_add_ext stores a copy, so this one still has to be freed.
  X509_EXTENSION_free(extension);
}

// A self-signed certificate for the update-service host names and its key.
SSL_CTX* makeServerContext(std::string& certificatePem) {
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"),
                                                                &EVP_PKEY_free);
  const std::unique_ptr<X509, X509Free> certificate(X509_new());
  // Version numbers count from zero: 2 means X.509 v3, the version that has extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Valid from an hour ago until a day from now, which leaves room for small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
  X509_set_pubkey(certificate.get(), key.get());
  // Points into the certificate, so the entry added below changes the certificate itself and the
  // name is not freed here.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Pembrel test"), -1, -1, 0);
  // Copies the name, so it has to come after the entry was added.
  X509_set_issuer_name(certificate.get(), name);
  std::string names;
  for (std::string_view host : kUpdateServiceHosts) {
    names += (names.empty() ? "DNS:" : ",DNS:") + std::string(host);
  }
  names += ",IP:127.0.0.1";
  addExtension(certificate.get(), NID_subject_alt_name, names.c_str());
  addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  // The signature covers all fields and extensions, so this must follow the last change.
  X509_sign(certificate.get(), key.get(), EVP_sha256());

  const std::unique_ptr<BIO, BioFree> pem(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(pem.get(), certificate.get());
  char* text = nullptr;
  // The text belongs to the BIO and has no terminating zero, so it is copied with its length
  // before the BIO is freed.
  const long length = BIO_get_mem_data(pem.get(), &text);
  certificatePem.assign(text, static_cast<std::size_t>(length));

  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  // The context takes its own references to certificate and key, so the local owners may let go of
  // theirs.
  if (context == nullptr || SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context, key.get()) != 1) {
    throw std::runtime_error("the test TLS context could not be made");
  }
  return context;
}

}  // namespace

bool HttpsExchange::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // SSL_write takes an int length, so a call gets at most 1 MiB and the loop sends the rest.
    const int written = SSL_write(static_cast<SSL*>(tls_), bytes.data(),
                                  static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string HttpsExchange::header(std::string_view name) const {
  // The leading line break ties the match to the start of a line, so "host" does not match inside
  // "x-host:". The search runs on a lowercase copy but the value is cut from head_, which keeps
  // its case and relies on both having the same length.
  const std::string wanted = "\r\n" + toLowerAscii(name) + ":";
  const std::string lower = toLowerAscii(head_);
  const std::size_t found = lower.find(wanted);
  if (found == std::string::npos) {
    return {};
  }
  const std::size_t start = found + wanted.size();
  return std::string(trimSpace(head_.substr(start, head_.find("\r\n", start) - start)));
}

std::string responseHead(int status, const std::vector<std::string>& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  for (const std::string& header : headers) {
    head += header + "\r\n";
  }
  return head + "Connection: close\r\n\r\n";
}

HttpsServer::HttpsServer(Handler handler) : handler_(std::move(handler)) {
  // A client that hangs up mid-body must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  context_ = makeServerContext(certificatePem_);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and the system picks a free one; getsockname() then writes the chosen
  // port back into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe(stopPipe_) != 0) {
    throw std::runtime_error("the test server could not listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because the loop uses the listener, the pipe and the context at once.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpsServer::~HttpsServer() {
  const char stop = 1;
  (void)!::write(stopPipe_[1], &stop, 1);
  // After this join no connection can be added, so both lists are complete.
  acceptor_.join();
  {
    // The lock is released before the joins below, because serve() needs it to finish. The sockets
    // are only shut down here, which ends blocked reads and writes; serve() closes them.
    std::lock_guard lock(mutex_);
    for (int socket : openSockets_) {
      ::shutdown(socket, SHUT_RDWR);
    }
  }
  for (std::thread& connection : connections_) {
    connection.join();
  }
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string HttpsServer::origin() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

Transport HttpsServer::transport() const {
  Transport transport;
  for (std::string_view host : kUpdateServiceHosts) {
    transport.connectTo.push_back(std::string(host) + ":443:127.0.0.1:" + std::to_string(port_));
  }
  transport.trustedCertificates = certificatePem_;
  return transport;
}

void HttpsServer::acceptLoop() {
  while (true) {
    // Waits on the pipe as well as the listener, so the byte written by the destructor ends a wait
    // that has no timeout.
    pollfd waits[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0) {
      return;
    }
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      continue;
    }
    std::lock_guard lock(mutex_);
    // Listed before its thread starts; otherwise serve() could remove the socket first and leave a
    // closed descriptor in the list.
    openSockets_.push_back(socket);
    connections_.emplace_back([this, socket] { serve(socket); });
  }
}

void HttpsServer::serve(int socket) {
  const std::unique_ptr<SSL, SslFree> tls(SSL_new(static_cast<SSL_CTX*>(context_)));
  // Does not hand over the socket, so serve() has to close it itself.
  SSL_set_fd(tls.get(), socket);
  std::string request;
  if (SSL_accept(tls.get()) == 1) {
    char buffer[4096];
    // Stops at the blank line that ends the head, or at about 64 KiB. A request without that line
    // gets no answer and is not counted.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const int count = SSL_read(tls.get(), buffer, sizeof(buffer));
      if (count <= 0) {
        break;
      }
      request.append(buffer, static_cast<std::size_t>(count));
    }
  }
  if (request.find("\r\n\r\n") != std::string::npos) {
    HttpsExchange exchange;
    exchange.tls_ = tls.get();
    // Keeps the line break after the last header, where header() looks for the end of a value.
    exchange.head_ = request.substr(0, request.find("\r\n\r\n") + 2);
    // In "GET /a HTTP/1.1" the target starts at 4 and runs to the next space, giving "/a".
    const std::size_t targetStart = request.find(' ') + 1;
    exchange.target_ = request.substr(targetStart, request.find(' ', targetStart) - targetStart);
    if (const std::size_t host = request.find("\r\nHost: "); host != std::string::npos) {
      const std::size_t start = host + 8;
      exchange.host_ = request.substr(start, request.find("\r\n", start) - start);
    }
    // Counted before the handler answers, so a client that has its answer finds the request in
    // requests().
    ++requests_;
    handler_(exchange);
    // Tells the client that the data ended on purpose, which matters for bodies sent without a
    // length.
    SSL_shutdown(tls.get());
  }
  // Removing and closing happen under one lock, so the destructor cannot shut down a descriptor
  // number that was already closed and given out again.
  std::lock_guard lock(mutex_);
  std::erase(openSockets_, socket);
  ::close(socket);
}

}  // namespace pembrel::extension::testing
