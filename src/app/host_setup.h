#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browser/host.h"
#include "model/state.h"

namespace pembrel::app {

// What a host needs to know of the state, in its own terms.

// Every shortcut that has a chord, chord -> action.
std::map<browser::Key, std::string> chordMap(const std::vector<model::Shortcut>& shortcuts);

// The extensions allowed in private tabs: enabled, allowed in private tabs and unpacked in a
// folder below `extensionsFolder`, in list order.
std::vector<browser::PrivateExtension> privateExtensions(
    const std::vector<model::Extension>& extensions, const std::filesystem::path& extensionsFolder);

browser::Permissions permissions(const model::Settings& settings);

}  // namespace pembrel::app
