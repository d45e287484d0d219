#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "base/json.h"
#include "shell/shell.h"

// The messages between the front end and the shell. The page posts JSON text to the script
// message handler "pembrel"; the shell answers and sends events by handing JSON text to the
// page's `window.__pembrelHost.receive`.
namespace pembrel::shell::wire {

inline constexpr const char* kMessageHandler = "pembrel";

// The page reports that its event listeners are in place.
struct Ready {};

// A bound-method call: {"type":"call","id":n,"method":"Navigate","args":[...]}.
struct Call {
  std::int64_t id = 0;
  std::string method;
  Json arguments;  // always an array
};

// An operation on the page's own window: {"type":"window","id":n,"op":"setSize","args":[w,h]}.
struct WindowOperation {
  std::int64_t id = 0;
  std::string op;
  Json arguments;  // always an array
};

using PageMessage = std::variant<Ready, Call, WindowOperation>;

// The page's messages are small; anything larger is refused unread.
inline constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;

// Reads one message of the page. A message that is not one of the three forms is an error.
Result<PageMessage> parsePageMessage(std::string_view text);

// The size a page asks its own window to take ("setSize"): two whole numbers of pixels from 1 to
// 100000, after rounding.
Result<Size> requestedSize(const Json& arguments);

// The host's messages, as JSON text.
std::string result(std::int64_t id, const Json& value);
std::string error(std::int64_t id, const std::string& message);
std::string event(const std::string& name, const Json& data);

// The function body that delivers one host message: called with the argument `message`.
inline constexpr const char* kDeliverScript = "window.__pembrelHost?.receive(message);";

}  // namespace pembrel::shell::wire
