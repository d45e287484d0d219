#include "shell/gtk/freedesktop_integration.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_descriptor.h"
#include "base/files.h"
#include "base/glib_handles.h"
#include "base/strings.h"
#include "shell/gtk/desktop_entry.h"
#include "shell/gtk/ui_locale.h"
#include "shell/gtk/xdg_folders.h"
#include "shell/log.h"

namespace pembrel::shell::gtk {

namespace fs = std::filesystem;

namespace {

// The web addresses and documents the browser opens: what makes it a web browser.
constexpr std::string_view kBrowserTypes =
    "x-scheme-handler/http;x-scheme-handler/https;text/html;application/xhtml+xml;";

// More launchers of one name than anyone keeps on a desktop: the search ends there.
constexpr int kMostLaunchersOfOneName = 1000;

std::string messageOf(const GUniqueOutPtr<GError>& error) {
  return error ? error->message : "unknown error";
}

Result<std::string> fileAddress(const fs::path& path) {
  std::error_code ignored;
  GUniqueOutPtr<GError> error;
  GCharPtr uri(g_filename_to_uri(fs::absolute(path, ignored).c_str(), nullptr, &error.outPtr()));
  if (!uri) {
    return Error("Pembrel cannot name the file " + path.string() + ": " + messageOf(error));
  }
  return std::string(uri.get());
}

// The desktop's "open" action for an address, or for a file or folder given by its path.
Status openWithDefault(const std::string& target) {
  std::string uri = target;
  if (GCharPtr scheme(g_uri_parse_scheme(target.c_str())); !scheme) {
    Result<std::string> file = fileAddress(target);
    if (!file) {
      return file.error();
    }
    uri = std::move(file.value());
  }
  GUniqueOutPtr<GError> error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error.outPtr())) {
    return Error("The system could not open " + target + ": " + messageOf(error));
  }
  return {};
}

// The answer of the file manager: when it cannot show the file, the file's folder opens.
void itemsShown(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  GUniqueOutPtr<GError> error;
  if (const GVariantPtr reply(
          g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error.outPtr()));
      reply) {
    return;
  }
  if (Status opened = openWithDefault(*folder); !opened) {
    logWarning(opened.error().message());
  }
}

Status makeFolders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return Error("Pembrel could not create the folder " + folder.string() + ": " + error.message());
  }
  return {};
}

// Replaces a file of the user's desktop set-up, making its folder first.
Status writeDesktopFile(const fs::path& path, std::string_view bytes) {
  if (Status made = makeFolders(path.parent_path()); !made) {
    return made;
  }
  return replaceFileAtomically(path, bytes);
}

// Runs a program found on the search path and waits for it; its complaint is the error.
Status run(const std::vector<std::string>& arguments, const std::string& failure) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  GUniqueOutPtr<gchar> output;
  GUniqueOutPtr<gchar> complaint;
  gint status = 0;
  GUniqueOutPtr<GError> error;
  const bool ran =
      g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                   &output.outPtr(), &complaint.outPtr(), &status, &error.outPtr());
  if (!ran) {
    return Error(failure + ": " + messageOf(error));
  }
  if (!g_spawn_check_wait_status(status, &error.outPtr())) {
    const std::string_view said = trimSpace(complaint ? complaint.get() : "");
    return Error(failure + ": " + (said.empty() ? messageOf(error) : std::string(said)));
  }
  return {};
}

// Creates a launcher file that did not exist, with the mode that lets the desktop start it.
Result<bool> createLauncher(const fs::path& path, std::string_view text) {
  const FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (!file.valid()) {
    if (errno == EEXIST) {
      return false;
    }
    return Error("Pembrel could not create " + path.string() + ": " + std::strerror(errno));
  }
  if (const int failure = writeAll(file.get(), text); failure != 0) {
    ::unlink(path.c_str());  // half a launcher would start nothing
    return Error("Pembrel could not write " + path.string() + ": " + std::strerror(failure));
  }
  return true;
}

// GIO looks for the program of an Exec key before it turns "%%" back into "%", and so finds no
// program whose path holds a "%": such a program is started through env.
std::string launchCommand(const fs::path& program) {
  const std::string command = execArgument(program.string());
  return program.string().find('%') == std::string::npos ? command : "env " + command;
}

bool isPlainName(std::string_view text) {
  return !text.empty() && text != "." && text != ".." &&
         text.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool isIdentifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
  });
}

}  // namespace

FreedesktopIntegration::FreedesktopIntegration(fs::path executable, std::string logo)
    : executable_(std::move(executable)), logo_(std::move(logo)) {}

Status FreedesktopIntegration::shellOpen(const std::string& target) {
  return openWithDefault(target);
}

Status FreedesktopIntegration::openPath(const std::string& path, bool select) {
  if (path.empty()) {
    return Error("No file selected");
  }
  if (!select) {
    return openWithDefault(path);
  }
  const std::string folder = fs::path(path).parent_path().string();
  GUniqueOutPtr<GError> error;
  const GObjectPtr<GDBusConnection> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error.outPtr()));
  if (!bus) {
    return openWithDefault(folder);
  }
  Result<std::string> uri = fileAddress(path);
  if (!uri) {
    return uri.error();
  }
  const char* uris[] = {uri.value().c_str(), nullptr};
  // The file manager may have to start first: its answer comes later, on the main loop.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, itemsShown, new std::string(folder));
  return {};
}

std::string FreedesktopIntegration::uiLocale() const {
  return gtk::uiLocale();
}

Status FreedesktopIntegration::registerDefaultBrowser() {
  Result<fs::path> data = userDataFolder();
  if (!data) {
    return data.error();
  }
  const std::string id = kBrowserDesktopID;
  if (Status icon = writeDesktopFile(
          data.value() / "icons" / "hicolor" / "256x256" / "apps" / (id + ".png"), logo_);
      !icon) {
    return icon;
  }
  const std::string entry = desktopEntry({
      {"Type", "Application"},
      {"Name", "Pembrel"},
      {"GenericName", "Web Browser"},
      {"Comment", "Browse the web"},
      {"Exec", execArgument(executable_.string()) + " %u"},
      {"Icon", id},
      {"Terminal", "false"},
      {"StartupNotify", "true"},
      {"StartupWMClass", "pembrel"},
      {"Categories", "Network;WebBrowser;"},
      {"MimeType", std::string(kBrowserTypes)},
  });
  if (Status written = writeDesktopFile(data.value() / "applications" / (id + ".desktop"), entry);
      !written) {
    return written;
  }
  // The user pressed "Make Default": the choice is theirs, so it is made here and now.
  return run({"xdg-settings", "set", "default-web-browser", id + ".desktop"},
             "Pembrel could not become the default browser");
}

Result<fs::path> FreedesktopIntegration::appsFolder() const {
  Result<fs::path> data = userDataFolder();
  if (!data) {
    return data.error();
  }
  return data.value() / "Pembrel" / "Apps";
}

Status FreedesktopIntegration::createDesktopShortcut(const DesktopShortcut& shortcut) {
  // Both become file names.
  if (!isPlainName(shortcut.name) || !isIdentifier(shortcut.id)) {
    return Error("A launcher cannot be named " + quote(shortcut.name));
  }
  Result<fs::path> data = userDataFolder();
  if (!data) {
    return data.error();
  }
  const fs::path folder = shortcut.target.parent_path();
  const fs::path icon = folder / (shortcut.name + ".png");
  if (Status written = replaceFileAtomically(icon, shortcut.icon.empty() ? logo_ : shortcut.icon);
      !written) {
    return written;
  }
  const std::string entry = desktopEntry({
      {"Type", "Application"},
      {"Name", entryString(shortcut.name)},
      {"Exec", launchCommand(shortcut.target)},
      {"Path", entryString(folder.string())},
      {"Icon", entryString(icon.string())},
      {"Terminal", "false"},
      {"StartupNotify", "true"},
      {"Categories", "Network;"},
  });
  if (Status menu = writeDesktopFile(
          data.value() / "applications" / ("pembrel-app-" + shortcut.id + ".desktop"), entry);
      !menu) {
    return menu;
  }

  Result<fs::path> desktop = desktopFolder();
  if (!desktop) {
    return desktop.error();
  }
  if (Status made = makeFolders(desktop.value()); !made) {
    return made;
  }
  // Creating exclusively is the test for a free name, so two launchers never share a file.
  for (int number = 1; number <= kMostLaunchersOfOneName; ++number) {
    const std::string file = number == 1
                                 ? shortcut.name + ".desktop"
                                 : shortcut.name + " (" + std::to_string(number) + ").desktop";
    Result<bool> created = createLauncher(desktop.value() / file, entry);
    if (!created) {
      return created.error();
    }
    if (created.value()) {
      return {};
    }
  }
  return Error("The desktop already holds " + std::to_string(kMostLaunchersOfOneName) +
               " launchers named " + quote(shortcut.name));
}

}  // namespace pembrel::shell::gtk
