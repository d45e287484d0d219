// Site app shortcuts on the desktop: the .lnk files that the shell's link object writes, read back
// through the same object, their names and their icons.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>  // first: the shell headers build on its types
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/site_apps.h"
#include "base/strings.h"
#include "base/wide_text.h"
#include "browser/webview2/edge/com_ref.h"
#include "desktop_test_support.h"
#include "extension/temp_folder.h"
#include "shell/win/desktop_com.h"
#include "shell/win/desktop_folders.h"
#include "shell/win/desktop_windows.h"
#include "shell/win/shortcut_file.h"
#include "shell/win/shortcut_icon.h"

namespace pembrel::shell::win {
namespace {

namespace fs = std::filesystem;
using extension::testing::TempFolder;
using testing::besideTest;
using testing::ScopedVariable;
using webview2::ComRef;

// Binary mode keeps CR and LF bytes as they are, which the byte-for-byte icon and program
// comparisons need. A file that cannot be opened reads as an empty string.
std::string readBytes(const fs::path& path) {
  std::ifstream input(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// Directory iteration has no fixed order, so the names are sorted for comparison with a literal
// list. The order is by code unit: "Mail (2).lnk" comes before "Mail.lnk" because a space (0x20)
// is less than a dot (0x2e).
std::vector<std::wstring> namesIn(const fs::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().native());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The start of a PNG image of the given size: signature and header chunk (without its CRC,
// which an icon file does not look at).
std::string pngOf(std::uint32_t width, std::uint32_t height) {
  // The length is passed explicitly because the literal holds NUL bytes, at which a plain
  // conversion would stop. The chunk length 0x0d is 13: four bytes of width, four of height and
  // the five added at the end.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (const std::uint32_t value : {width, height}) {
    // PNG stores numbers with the highest byte first, so 32 is appended as 00 00 00 20.
    for (int shift = 24; shift >= 0; shift -= 8) {
      png += static_cast<char>((value >> shift) & 0xff);
    }
  }
  // The last five header fields bring the whole text to 16 + 8 + 5 = 29 bytes, the size the icon
  // test expects.
  return png + std::string("\x08\x06\0\0\0", 5);
}

// What a shortcut file says, read through the shell's link object.
struct LinkDetails {
  // A text stays empty if the link object fails to give it. The icon index starts at -1, so an
  // index of 0 in a test was really read.
  std::wstring path;
  std::wstring arguments;
  std::wstring workingFolder;
  std::wstring icon;
  int iconIndex = -1;
};

// The apartment is declared before the two COM references, so it is destroyed after them. Failures
// are added to the running test and the details gathered so far are returned, so a caller's
// comparisons still run.
LinkDetails readShortcut(const fs::path& file) {
  const ComApartment apartment;
  LinkDetails details;
  ComRef<IShellLinkW> link;
  EXPECT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IShellLinkW, reinterpret_cast<void**>(link.put()))));
  ComRef<IPersistFile> persist;
  // The order matters: a failed creation was only noted by EXPECT_TRUE, so the link is checked
  // before it is asked for its file interface, and that interface is there before Load is called
  // on it.
  if (!link ||
      FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.put()))) ||
      FAILED(persist->Load(file.c_str(), STGM_READ))) {
    ADD_FAILURE() << "the shortcut " << fromWide(file.native()) << " does not load";
    return details;
  }
  // One buffer serves all four reads, so each text is copied into the details before the next call
  // overwrites it. SLGP_RAWPATH gives the path as stored, without expanding environment variables.
  wchar_t text[MAX_PATH * 2];
  if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) {
    details.path = text;
  }
  if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 2))) {
    details.arguments = text;
  }
  if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2))) {
    details.workingFolder = text;
  }
  if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 2, &details.iconIndex))) {
    details.icon = text;
  }
  return details;
}

TEST(ShortcutIcon, APngBecomesTheOneImageOfAnIconFile) {
  // Width and height differ so that an icon entry with the two swapped would fail the header
  // check.
  const std::string png = pngOf(32, 48);
  const std::optional<std::string> icon = iconFileFromPng(png);
  ASSERT_TRUE(icon);
  const std::string header(
      "\0\0\x01\0\x01\0"
      "\x20\x30\0\0\x01\0\x20\0",
      14);
  EXPECT_EQ(icon->substr(0, 14), header);
  // Both numbers are stored with the lowest byte first: 0x1d is 29, and 0x16 is 22 = 14 + 4 + 4,
  // the offset at which the PNG itself is then compared.
  EXPECT_EQ(icon->substr(14, 4), std::string("\x1d\0\0\0", 4));  // the PNG's 29 bytes
  EXPECT_EQ(icon->substr(18, 4), std::string("\x16\0\0\0", 4));  // right after the directory
  EXPECT_EQ(icon->substr(22), png);

  // An icon file names 256 pixels as 0.
  const std::optional<std::string> largest = iconFileFromPng(pngOf(256, 256));
  ASSERT_TRUE(largest);
  // One byte holds at most 255, so both size bytes of a 256 by 256 image are 0.
  EXPECT_EQ(largest->substr(6, 2), std::string("\0\0", 2));

  // Each entry breaks one condition: no bytes, a width above 256, a height of 0, a header cut
  // after the width (16 + 4 bytes), a wrong signature before an intact header chunk, and bytes
  // that begin like an icon file.
  const std::vector<std::string> refused = {"",
                                            pngOf(257, 16),
                                            pngOf(16, 0),
                                            pngOf(16, 16).substr(0, 20),
                                            "GIF89a" + pngOf(16, 16).substr(6),
                                            std::string("\0\0\x01\0", 4)};
  for (const std::string& bytes : refused) {
    EXPECT_FALSE(iconFileFromPng(bytes)) << bytes.size();
  }
}

TEST(ShortcutName, WindowsFileNameRules) {
  // Several of these come close to a reserved device name without being one: "con tact" and
  // "Console" only begin with it, "COM0" has a digit outside 1 to 9, and "LPT10" has one digit too
  // many.
  for (const std::string name :
       {"Mail", "Mail Client", "Caf\xc3\xa9", "con tact", "COM0", "LPT10", "Console", ".hidden"}) {
    EXPECT_TRUE(checkShortcutName(name)) << name;
  }
  // Device names are refused in upper, lower and mixed case, and also before an extension, even
  // with a space between, as in "AUX .txt". The others are empty, end in a dot or space, or hold a
  // character that Windows file names exclude.
  for (const std::string name :
       {"", "Mail.", "Mail ", "a/b", "a\\b", "Q?", "x*", "a:b", "<x>", "a|b", "\"q\"", "tab\there",
        "CON", "con", "nul.txt", "COM1", "lpt9.doc", "AUX .txt", "Prn"}) {
    const Status checked = checkShortcutName(name);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error().message(), "A shortcut cannot be named " + quote(name));
  }
}

// Gives each test an empty desktop folder and an app folder laid out as a site app's:
// Mail-3f9a0c\Mail.exe. GoogleTest builds a new fixture for each test, so the names placed by one
// are not taken in the next.
class PlacedShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    // copy_file does not create missing parent folders, so the app's folder has to exist first.
    fs::create_directories(app_ / L"Mail-3f9a0c");
    target_ = app_ / L"Mail-3f9a0c" / L"Mail.exe";
    fs::copy_file(besideTest(L"desktop_open_recorder.exe"), target_);
  }

  TempFolder desktop_;
  TempFolder app_;
  fs::path target_;
};

TEST_F(PlacedShortcut, StartsTheAppInItsFolderUnderTheFirstFreeName) {
  const DesktopShortcut shortcut{"Mail", "3f9a0c000000000000000000", target_, pngOf(16, 16)};
  // The same shortcut is placed three times. The first takes the plain name, and each later one
  // finds it taken and counts up from (2), leaving the earlier files in place.
  for (int i = 0; i < 3; ++i) {
    const Status placed = placeShortcut(desktop_.path(), shortcut);
    ASSERT_TRUE(placed) << placed.error().message();
  }
  EXPECT_EQ(namesIn(desktop_.path()),
            (std::vector<std::wstring>{L"Mail (2).lnk", L"Mail (3).lnk", L"Mail.lnk"}));

  // The third link is read because its name differs from the app's: the number belongs to the link
  // file only, while program, folder and icon keep the plain "Mail".
  const LinkDetails details = readShortcut(desktop_ / L"Mail (3).lnk");
  // Comparing as fs::path goes element by element, so a different kind of separator does not count
  // as a difference.
  EXPECT_EQ(fs::path(details.path), target_);
  EXPECT_EQ(details.arguments, L"");
  EXPECT_EQ(fs::path(details.workingFolder), target_.parent_path());
  EXPECT_EQ(fs::path(details.icon), target_.parent_path() / L"Mail.ico");
  EXPECT_EQ(details.iconIndex, 0);
  EXPECT_EQ(readBytes(target_.parent_path() / L"Mail.ico"), *iconFileFromPng(pngOf(16, 16)));
}

TEST_F(PlacedShortcut, WithoutASiteIconTheProgramsOwnIsShown) {
  const DesktopShortcut shortcut{"Mail", "3f9a0c000000000000000000", target_, "not a png"};
  const Status placed = placeShortcut(desktop_.path(), shortcut);
  ASSERT_TRUE(placed) << placed.error().message();
  EXPECT_EQ(readShortcut(desktop_ / L"Mail.lnk").icon, L"");
  EXPECT_FALSE(fs::exists(target_.parent_path() / L"Mail.ico"));
}

// Both folders are checked because a placing writes to both, the link on the desktop and the icon
// beside the program. The name therefore has to be refused before either write.
TEST_F(PlacedShortcut, ARefusedNameWritesNothing) {
  for (const std::string name : {"..\\Mail", "CON", "Mail."}) {
    const Status placed =
        placeShortcut(desktop_.path(), DesktopShortcut{name, "3f9a0c", target_, pngOf(16, 16)});
    ASSERT_FALSE(placed) << name;
    EXPECT_EQ(placed.error().message(), "A shortcut cannot be named " + quote(name));
  }
  EXPECT_TRUE(fs::is_empty(desktop_.path()));
  EXPECT_EQ(namesIn(target_.parent_path()), std::vector<std::wstring>{L"Mail.exe"});
}

// The desktop moved to a test folder for the test's lifetime, as folder redirection moves it: by
// the user's shell folder entry. A Wine prefix links its desktop to the user's own, and Wine has
// no SHSetKnownFolderPath.
class MovedDesktop {
 public:
  // RRF_NOEXPAND keeps an entry such as %USERPROFILE%\Desktop unexpanded, so the destructor can
  // put back the same text. Both string types are accepted, since the entry may be stored as
  // either.
  explicit MovedDesktop(const fs::path& folder) {
    wchar_t old[MAX_PATH * 2];
    DWORD size = sizeof old;
    if (::RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop",
                       RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, old,
                       &size) == ERROR_SUCCESS) {
      old_ = old;
    }
    moved_ = set(folder.native());
  }
  MovedDesktop(const MovedDesktop&) = delete;
  MovedDesktop& operator=(const MovedDesktop&) = delete;
  ~MovedDesktop() {
    if (!old_.empty()) {
      set(old_);
    }
  }
  // False when the registry write failed. The test must check it before placing anything, or the
  // shortcut could land on the real desktop.
  bool moved() const { return moved_; }

 private:
  static constexpr const wchar_t* kShellFolders =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

  // The registry wants the size in bytes with the terminating NUL: a folder of 4 characters is
  // written as (4 + 1) * 2 = 10 bytes.
  static bool set(const std::wstring& folder) {
    return ::RegSetKeyValueW(
               HKEY_CURRENT_USER, kShellFolders, L"Desktop", REG_EXPAND_SZ, folder.c_str(),
               static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

  std::wstring old_;
  bool moved_ = false;
};

TEST(SiteAppShortcut, TheDesktopShortcutStartsTheCopiedProgram) {
  TempFolder appData;
  TempFolder desktopFolderForTest;
  // Declared after the temporary folders, the variable and the desktop entry are restored before
  // those folders go away. The appsFolder check below shows that AppData decides where site apps
  // are written.
  const ScopedVariable configuration(L"AppData", appData.path().c_str());
  const MovedDesktop moved(desktopFolderForTest.path());
  ASSERT_TRUE(moved.moved());
  Result<fs::path> desktopNow = desktopFolder();
  ASSERT_TRUE(desktopNow) << desktopNow.error().message();
  // Nothing is written unless it lands in the test's folder.
  ASSERT_TRUE(fs::equivalent(desktopNow.value(), desktopFolderForTest.path()));

  // The recorder serves as the browser's program, because the test needs a real file whose bytes
  // can be compared with the copy.
  const fs::path browser = besideTest(L"desktop_open_recorder.exe");
  WindowsDesktopIntegration desktop(browser);
  Result<fs::path> apps = desktop.appsFolder();
  ASSERT_TRUE(apps) << apps.error().message();
  EXPECT_EQ(apps.value(), appData.path() / L"Pembrel" / L"Apps");

  app::AppManifest manifest;
  manifest.ID = "3f9a0c1b2d3e4f5a6b7c8d9e";
  manifest.Name = "Mail";
  manifest.URL = "https://mail.example/";
  Result<fs::path> program = app::writeSiteApp(manifest, apps.value(), desktop.executable());
  ASSERT_TRUE(program) << program.error().message();
  // The app's folder joins the name and the first six characters of the ID: "Mail" and
  // "3f9a0c1b2d3e4f5a6b7c8d9e" give Mail-3f9a0c.
  EXPECT_EQ(program.value(), apps.value() / L"Mail-3f9a0c" / L"Mail.exe");
  EXPECT_EQ(readBytes(program.value()), readBytes(browser));

  const Status placed = desktop.createDesktopShortcut(
      DesktopShortcut{manifest.Name, manifest.ID, program.value(), pngOf(16, 16)});
  ASSERT_TRUE(placed) << placed.error().message();
  EXPECT_EQ(namesIn(desktopFolderForTest.path()), std::vector<std::wstring>{L"Mail.lnk"});
  const LinkDetails details = readShortcut(desktopFolderForTest / L"Mail.lnk");
  EXPECT_EQ(fs::path(details.path), program.value());
  EXPECT_EQ(details.arguments, L"");
  EXPECT_EQ(fs::path(details.workingFolder), program.value().parent_path());
}

}  // namespace
}  // namespace pembrel::shell::win
