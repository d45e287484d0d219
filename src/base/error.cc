/*
 * Builds immutable errors whose shared detail pointer is their identity, chains them to their
 * causes and joins several into one.
 */
#include "base/error.h"

namespace pembrel {

Error::Error(std::string message)
    : detail_(std::make_shared<const Detail>(Detail{std::move(message), nullptr})) {}

Error Error::wrap(const std::string& format, const Error& cause) {
  std::string text = format;
  if (auto at = text.find("%w"); at != std::string::npos) {
    // "Save failed: %w" with the cause "Disk full" becomes "Save failed: Disk full"; without "%w"
    // the cause's text is appended.
    text.replace(at, 2, cause.message());
  } else {
    text += cause.message();
  }
  return Error(std::make_shared<const Detail>(
      Detail{std::move(text), std::make_shared<const Error>(cause)}));
}

bool Error::is(const Error& target) const {
  for (const Error* current = this; current != nullptr; current = current->cause()) {
    if (*current == target) {
      return true;
    }
  }
  return false;
}

std::optional<Error> joinErrors(const std::vector<Error>& errors) {
  if (errors.empty()) {
    return std::nullopt;
  }
  if (errors.size() == 1) {
    return errors.front();
  }
  std::string text;
  for (const Error& error : errors) {
    if (!text.empty()) {
      text += '\n';
    }
    text += error.message();
  }
  // The joined error is a new one without a cause, so is() no longer finds the originals.
  return Error(std::move(text));
}

}  // namespace pembrel
