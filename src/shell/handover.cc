/*
 * Turns a launch's arguments and working folder into a JSON object and back. Decoding checks the
 * type of each part before reading it and gives the same error for whatever does not fit; other
 * members are ignored.
 */
#include "shell/handover.h"

#include "base/json.h"

namespace pembrel::shell {

namespace {

constexpr std::size_t kMaxArguments = 4096;

}  // namespace

std::string encodeHandover(const Handover& handover) {
  Json message = Json::object();
  message["arguments"] = handover.arguments;
  message["workingFolder"] = handover.workingFolder;
  return dumpJson(message);
}

Result<Handover> decodeHandover(std::string_view text) {
  const Error malformed("The second launch's message is malformed.");
  Result<Json> parsed = parseJson(text);
  if (!parsed || !parsed.value().is_object()) {
    return malformed;
  }
  const Json& message = parsed.value();
  const auto arguments = message.find("arguments");
  const auto folder = message.find("workingFolder");
  // Both lookups are compared with end() before they are dereferenced; 4096 arguments pass, 4097
  // do not.
  if (arguments == message.end() || !arguments->is_array() || arguments->size() > kMaxArguments ||
      folder == message.end() || !folder->is_string()) {
    return malformed;
  }
  Handover handover;
  handover.workingFolder = folder->get<std::string>();
  for (const Json& argument : *arguments) {
    // One entry that is not a string refuses the whole message, so no partial argument list gets
    // out.
    if (!argument.is_string()) {
      return malformed;
    }
    handover.arguments.push_back(argument.get<std::string>());
  }
  return handover;
}

}  // namespace pembrel::shell
