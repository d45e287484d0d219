/*
 * Finds the accessibility bus's address, tries to connect to it, and redirects this process to an
 * unused socket path when nothing answers. avoidDeadAccessibilityBus runs the other three
 * functions in that order and passes its decision on through the process environment, so it has to
 * run before GTK or the engine reads those variables. The lookup and the probe are synchronous and
 * hold up the calling thread.
 */
#include "shell/gtk/accessibility_bus.h"

#include <gio/gio.h>

#include <cstdlib>

#include "base/glib_handles.h"

namespace pembrel::shell::gtk {

namespace {

// Asking the session bus starts the accessibility service when it is not running yet; that is
// quick, and the engine would ask the same right after.
constexpr int kAskLimitMilliseconds = 5000;

}  // namespace

std::string accessibilityBusAddress() {
  // A variable that is set but empty counts as unset, and the session bus is still asked.
  if (const char* chosen = std::getenv("AT_SPI_BUS_ADDRESS"); chosen && *chosen) {
    return chosen;
  }
  GObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!session) {
    return {};
  }
  GVariantPtr reply(g_dbus_connection_call_sync(
      session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kAskLimitMilliseconds, nullptr, nullptr));
  if (!reply) {
    return {};
  }
  const gchar* address = nullptr;
  // "&s" borrows the string from reply, so the return below copies it while reply is still alive.
  g_variant_get(reply.get(), "(&s)", &address);
  return address ? address : "";
}

bool busAnswers(const std::string& address, std::string& why) {
  GUniqueOutPtr<GError> error;
  // This opens the transport without authenticating, so a listening socket is enough to count as
  // an answer.
  GObjectPtr<GIOStream> stream(
      g_dbus_address_get_stream_sync(address.c_str(), nullptr, nullptr, &error.outPtr()));
  if (stream) {
    g_io_stream_close(stream.get(), nullptr, nullptr);
    return true;
  }
  why = error ? error->message : "no answer";
  return false;
}

std::string silentBusAddress(const std::filesystem::path& folder) {
  // Escaping keeps a comma or semicolon in the folder's name from being read as an address
  // separator.
  const GCharPtr escaped(
      g_dbus_address_escape_value((folder / "pembrel-no-accessibility-bus").c_str()));
  return std::string("unix:path=") + escaped.get();
}

std::string avoidDeadAccessibilityBus(const std::filesystem::path& privateFolder) {
  const std::string address = accessibilityBusAddress();
  std::string why;
  if (address.empty() || busAnswers(address, why)) {
    return {};
  }
  const std::string silent = silentBusAddress(privateFolder);
  g_setenv("AT_SPI_BUS_ADDRESS", silent.c_str(), TRUE);
  g_setenv("NO_AT_BRIDGE", "1", TRUE);  // GTK's own bridge would only find the same dead bus
  return "The accessibility bus at " + address + " does not answer (" + why +
         "), so pages run without accessibility this time; the engine's sandbox stays on.";
}

}  // namespace pembrel::shell::gtk
