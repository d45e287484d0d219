/*
 * Turns the page's JSON text into typed messages and builds the shell's answers and events as JSON
 * text. parsePageMessage checks the size, the JSON and the type first, then reads the remaining
 * members through the small readers above it, and the first failed check ends the parse with its
 * error. The functions share no state, so calls need no order among themselves. Whether a method
 * or operation exists is not decided here.
 */
#include "shell/wire.h"

#include <cmath>

namespace pembrel::shell::wire {

namespace {

constexpr std::size_t kMaxNameBytes = 128;

// Identifiers are the page's own counters: whole numbers that survive the trip through a double.
Result<std::int64_t> readID(const Json& message) {
  const auto found = message.find("id");
  if (found == message.end() || !found->is_number()) {
    return Error("The message has no number \"id\".");
  }
  // An integer is read directly, because going through a double would round large values, such as
  // 2^53 + 1.
  if (found->is_number_integer()) {
    return found->get<std::int64_t>();
  }
  const double value = found->get<double>();
  constexpr double kLimit = 9007199254740992.0;  // 2^53: every integer below is exact
  // 7.0 is taken as 7, while 7.5 and 1e300 are refused. The range test must stay before the cast
  // below, since converting a double that int64 cannot hold is undefined.
  if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > kLimit) {
    return Error("The message's \"id\" is not a whole number.");
  }
  return static_cast<std::int64_t>(value);
}

Result<std::string> readName(const Json& message, const char* member) {
  const auto found = message.find(member);
  if (found == message.end() || !found->is_string()) {
    return Error(std::string("The message has no text \"") + member + "\".");
  }
  std::string name = found->get<std::string>();
  // The length counts bytes, not characters: 128 bytes pass and 129 do not.
  if (name.empty() || name.size() > kMaxNameBytes) {
    return Error(std::string("The message's \"") + member + "\" is empty or too long.");
  }
  return name;
}

Result<Json> readArguments(const Json& message) {
  const auto found = message.find("args");
  if (found == message.end()) {
    // A missing list becomes an empty one, which keeps the promise that a message's arguments are
    // an array.
    return Json::array();
  }
  if (!found->is_array()) {
    return Error("The message's \"args\" is not a list.");
  }
  return *found;
}

}  // namespace

Result<PageMessage> parsePageMessage(std::string_view text) {
  if (text.size() > kMaxMessageBytes) {
    return Error("The message is too large.");
  }
  Result<Json> parsed = parseJson(text);
  if (!parsed) {
    return parsed.error();
  }
  const Json& message = parsed.value();
  if (!message.is_object()) {
    return Error("The message is not a JSON object.");
  }
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) {
    return Error("The message has no text \"type\".");
  }
  const std::string& kind = type->get_ref<const std::string&>();
  // Answered before the id is read, so a "ready" message needs neither id nor name.
  if (kind == "ready") {
    return PageMessage(Ready{});
  }
  if (kind != "call" && kind != "window") {
    // The unknown type is the page's own text, so the error quotes a bounded part of it.
    return Error("The message type \"" + kind.substr(0, kMaxNameBytes) + "\" is unknown.");
  }
  Result<std::int64_t> id = readID(message);
  if (!id) {
    return id.error();
  }
  Result<std::string> name = readName(message, kind == "call" ? "method" : "op");
  if (!name) {
    return name.error();
  }
  Result<Json> arguments = readArguments(message);
  if (!arguments) {
    return arguments.error();
  }
  if (kind == "call") {
    return PageMessage(Call{id.value(), std::move(name.value()), std::move(arguments.value())});
  }
  return PageMessage(
      WindowOperation{id.value(), std::move(name.value()), std::move(arguments.value())});
}

Result<Size> requestedSize(const Json& arguments) {
  constexpr double kLargestSide = 100000;
  const auto side = [&](std::size_t index) -> int {
    // 0 marks a side that is missing or unusable; it cannot be mistaken for a size because
    // accepted sides start at 1.
    if (!arguments.is_array() || arguments.size() <= index || !arguments[index].is_number()) {
      return 0;
    }
    const double value = arguments[index].get<double>();
    // The range is tested before rounding: 1280.5 becomes 1281, and 0.6 gives 0.
    return std::isfinite(value) && value >= 1 && value <= kLargestSide
               ? static_cast<int>(std::lround(value))
               : 0;
  };
  const Size size{side(0), side(1)};
  if (size.width == 0 || size.height == 0) {
    return Error("The window size is not valid.");
  }
  return size;
}

std::string result(std::int64_t id, const Json& value) {
  Json message = Json::object();
  message["type"] = "result";
  message["id"] = id;
  message["result"] = value;
  return dumpJson(message);
}

std::string error(std::int64_t id, const std::string& text) {
  Json message = Json::object();
  message["type"] = "error";
  message["id"] = id;
  message["error"] = text;
  return dumpJson(message);
}

std::string event(const std::string& name, const Json& data) {
  Json message = Json::object();
  message["type"] = "event";
  message["name"] = name;
  message["data"] = data;
  return dumpJson(message);
}

}  // namespace pembrel::shell::wire
