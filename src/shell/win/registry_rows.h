#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

// The registry entries that make the browser a candidate default web browser for the current
// user, and writing string values under a registry root.
namespace pembrel::shell::win {

// One string value: `name` empty is the key's default value.
struct RegistryRow {
  std::wstring key;  // below the root, parts joined by backslashes
  std::wstring name;
  std::wstring data;
};

// The settings page where the user chooses the default browser, opened at the name the rows
// register.
inline constexpr const char* kDefaultAppsPage = "ms-settings:defaultapps?registeredAppUser=Pembrel";

// The default-browser entries for the program `executable`, in the order they are written: the
// HTML document and URL classes that start it with the address or file as its one argument, the
// Start-menu client with its capabilities, and the registered application that points at them.
std::vector<RegistryRow> defaultBrowserRows(const std::filesystem::path& executable);

// Writes the rows in order under HKEY_CURRENT_USER, each key created or opened for setting
// values only. The first failure ends the writing; the rows before it stay.
Status writeUserRegistryRows(const std::vector<RegistryRow>& rows);

}  // namespace pembrel::shell::win
