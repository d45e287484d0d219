#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace pembrel::browser {

// The file a download is saved to in `folder`. The name is the last element of what the page
// suggested ("download" when that is empty or names no file); while a file of that name is
// `taken`, " (1)", " (2)", ... go before its extension ("report (1).pdf", "archive.tar (1).gz").
// After 9999 taken names the last one is used anyway.
std::filesystem::path downloadTarget(
    const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& taken);

// True unless the file certainly does not exist: any other answer of the file system counts as
// taken, so that nothing is ever overwritten.
bool fileTaken(const std::filesystem::path& path);

}  // namespace pembrel::browser
