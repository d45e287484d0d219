// The real front end, embedded in the program, in a GTK shell window: it loads from the shell's
// URI scheme, connects through the message handler and shows what the controller publishes.

#include <thread>

#include "gui_fixture.h"
#include "pembrel/frontend_assets.h"
#include "shell/gtk/desktop_application.h"
#include "shell/gtk/desktop_window.h"

namespace pembrel::shell::gtk {
namespace {

using testing::evaluate;
using testing::RecordingService;
using testing::spinUntil;
using testing::waitForPage;

std::optional<AssetResponse> embeddedFile(const AssetRequest& request) {
  const Asset* asset = findFrontendAsset(request.path.substr(0, request.path.find('?')));
  if (!asset) {
    return std::nullopt;
  }
  return AssetResponse{200, std::string(asset->mime), std::string(asset->bytes)};
}

class EmbeddedFrontEndTest : public testing::GuiTest {};

TEST_F(EmbeddedFrontEndTest, ConnectsAndShowsWhatThePublishedStateSays) {
  auto service = std::make_shared<RecordingService>(std::this_thread::get_id());
  ApplicationOptions options;
  options.service = service;
  options.files = &embeddedFile;
  DesktopApplication application(std::move(options), {});
  WindowOptions windowOptions;
  windowOptions.name = "Pembrel";
  windowOptions.width = 1000;
  windowOptions.height = 700;
  windowOptions.frameless = true;
  auto& window = dynamic_cast<DesktopWindow&>(application.createWindow(windowOptions));
  int readies = 0;
  window.on(WindowEvent::Ready, [&] { ++readies; });
  ASSERT_TRUE(waitForPage(window.frontEndView()));
  EXPECT_EQ(evaluate(window.frontEndView(), "return document.title;"), "Pembrel");

  // Connecting: "ready", then the snapshot; then the page area is measured and reported.
  ASSERT_TRUE(spinUntil([&] { return !service->callsOf("SetBounds").empty(); }));
  EXPECT_EQ(readies, 1);
  const std::vector<RecordingService::Call> snapshots = service->callsOf("Snapshot");
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].windowID, "Pembrel");
  const Json bounds = service->callsOf("SetBounds").back().arguments;
  ASSERT_EQ(bounds.size(), 4u);
  EXPECT_GT(bounds[2].get<int>(), 0);
  EXPECT_LE(bounds[2].get<int>(), 1000);

  const Json state = Json::parse(R"({
    "tabs": [{"id": "a1", "url": "https://example.test/", "title": "Hello from the shell"}],
    "activeId": "a1"})");
  window.emit("browser:state", state);
  EXPECT_TRUE(spinUntil([&] {
    return evaluate(window.frontEndView(),
                    "return document.body.innerText.includes('Hello from the shell');") == true;
  }));
}

}  // namespace
}  // namespace pembrel::shell::gtk
