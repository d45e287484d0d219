#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"

namespace pembrel::extension {

// How requests reach the network when not the system's way (name resolution, proxies from the
// environment, the system's certificate store).
struct Transport {
  // Routes in the form "host:port:connect-host:connect-port": connections for host:port go to
  // the other address, while the certificate is still checked against `host`.
  std::vector<std::string> connectTo;
  // PEM certificates trusted instead of the system's store; empty keeps the system's store.
  std::string trustedCertificates;
};

// Fetches a package from the store's update service: every address in the redirect chain must
// pass isUpdateService, at most 9 redirects are followed, the whole exchange may take 120
// seconds and the package 128 MiB. Errors: unavailableError(), sizeError(), the token's own
// error once it is cancelled, else "The extension could not be downloaded: %w". Blocks; never
// call it on the user-interface thread. `transport` null means the system's transport.
Result<std::string> Download(const CancellationToken& cancellation, std::string_view address,
                             const Transport* transport = nullptr);

}  // namespace pembrel::extension
