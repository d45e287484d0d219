// A release build takes its updates from the maker's service, signed by the maker's key.

#include "update/restart.h"

namespace pembrel::update {

Service programService(const std::filesystem::path&) {
  return builtInService();
}

}  // namespace pembrel::update
