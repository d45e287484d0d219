#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "browser/webview2/edge/chromium.h"
#include "shell/asset_server.h"
#include "shell/page_channel.h"
#include "shell/shell.h"

namespace pembrel::shell::win {

// The front end's files are served under this origin from inside the process, through the
// engine's resource-request event; a ".localhost" name never reaches the network.
inline constexpr const char* kFrontEndOrigin = "https://pembrel.localhost";

// The front end's own WebView2 in one window: it shows the front-end files and nothing else,
// carries the page's messages to the window's PageChannel and delivers the answers and events
// back as web messages. Lives on the main thread.
class FrontEndView {
 public:
  struct Setup {
    HWND parent = nullptr;
    std::filesystem::path dataFolder;  // the engine's user data; empty: the engine's default
    const AssetServer* assets = nullptr;
    PageChannel::Owner channel;  // `deliver` is the view's own
    bool contextMenu = false;
    bool devTools = false;
  };

  // Creates the view and waits for it, dispatching this thread's messages meanwhile.
  static Result<std::unique_ptr<FrontEndView>> create(Setup setup);
  ~FrontEndView();
  FrontEndView(const FrontEndView&) = delete;
  FrontEndView& operator=(const FrontEndView&) = delete;

  // Loads a path inside the front-end files ("/", "/?window=update").
  Status load(const std::string& path);
  // Fills `area` of the parent's client area (physical pixels).
  void place(const RECT& area);
  void focus();
  void parentMoved();

  void emit(const std::string& name, const Json& data) { page_.emit(name, data); }

  // Releases the engine's view; nothing is delivered afterwards.
  void close();

 private:
  explicit FrontEndView(Setup setup);
  Status start();
  Status configure();
  void answerRequest(void* args);
  void receiveMessage(void* args);
  void guardNavigation(void* args);
  void refuseNewWindow(void* args);
  void deliver(const std::string& message);

  Setup setup_;
  std::unique_ptr<webview2::Chromium> chromium_;
  PageChannel page_;
};

}  // namespace pembrel::shell::win
