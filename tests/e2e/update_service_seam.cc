// The update service of a build made to test updating: it comes from "update-service.json"
// beside the program, which the test writes ({"address", "publicKey", "certificates"}), so the
// program updates itself from the test's own server, signed with the test's own key. Release
// builds never contain this file; without the file this build has no update service at all.

#include <fstream>
#include <iterator>

#include "base/json.h"
#include "base/version.h"
#include "update/restart.h"

namespace pembrel::update {

Service programService(const std::filesystem::path& executable) {
  Service service;
  service.client.userAgent = "Pembrel/" + std::string(programVersion());
  std::ifstream file(executable.parent_path() / "update-service.json");
  Result<Json> parsed = parseJson(
      std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  if (!parsed || !parsed.value().is_object()) {
    return service;
  }
  std::string certificates;
  if (!readMember(parsed.value(), "address", service.address) ||
      !readMember(parsed.value(), "publicKey", service.publicKey) ||
      !readMember(parsed.value(), "certificates", certificates)) {
    return {};
  }
  service.client.transport = extension::Transport{{}, certificates};
  return service;
}

}  // namespace pembrel::update
