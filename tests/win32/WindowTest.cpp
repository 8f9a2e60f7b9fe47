// mendora.exe's window, run in this process under Wine (or Windows) on a
// display: created from its template, driven by the messages a user's
// actions send (a drop is a WM_DROPFILES with a DROPFILES block, as the
// shell builds it), read back through its controls. Every wait is for a
// condition, with a bound only against a hang.

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "resources/Messages.h"
#include "resources/Reasons.h"
#include "resources/Version.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ZefFixture.h"
#include "win32/AboutBox.h"
#include "win32/MainDialog.h"
#include "win32/ResourceIds.h"
#include "win32/Texts.h"

namespace mendora::win32 {
namespace {

using test::TempDir;

class CommonControls : public testing::Environment {
 public:
  void SetUp() override {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                            ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
  }
};
const testing::Environment* const kCommonControls =
    testing::AddGlobalTestEnvironment(new CommonControls);

// Handles the thread's messages as mendora.exe's loop does until `done`
// holds; false when it does not within a minute (a hang, not a speed).
bool PumpUntil(MainDialog& window, const std::function<bool()>& done) {
  const ULONGLONG limit = ::GetTickCount64() + 60000;
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!window.PreTranslate(message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
      if (done()) return true;
    }
    if (done()) return true;
    if (::GetTickCount64() > limit) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

// Handles every message already on its way.
void PumpPending(MainDialog& window) {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!window.PreTranslate(message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

// A drop of `paths` on `target`, as the shell hands it over: a DROPFILES
// block with the wide paths after it, each ended by a NUL, a NUL after all.
void Drop(HWND target, const std::vector<std::filesystem::path>& paths) {
  std::wstring list;
  for (const auto& path : paths) list += path.wstring() + L'\0';
  list += L'\0';
  const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
  ASSERT_NE(memory, nullptr);
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
              list.size() * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  // The window frees the block (DragFinish).
  ::SendMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

// Runs `command` and waits for it; its exit status, or -1.
int RunProgram(std::wstring command, const std::filesystem::path& folder) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, folder.c_str(), &startup, &process)) {
    return -1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

std::wstring Quoted(const std::filesystem::path& path) { return L"\"" + path.wstring() + L"\""; }

// The README's samples (sound, level 1, level 2, a JPEG) in `folder`.
void WriteSamples(const std::filesystem::path& folder) {
  ASSERT_EQ(RunProgram(Quoted(MENDORA_SAMPLES_PATH) + L" " + Quoted(folder), folder.parent_path()), 0);
}

std::vector<char> Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring Item(HWND window, int id) { return ControlText(::GetDlgItem(window, id)); }

std::wstring Cell(HWND list, int item, int column) {
  wchar_t text[1024] = {};
  ListView_GetItemText(list, item, column, text, 1024);
  return text;
}

std::wstring Expected(Language language, MessageId id) { return Wide(MessageText(language, id)); }

// Selects item `item` of the list as a click does.
void Select(HWND window, int item) {
  HWND list = ::GetDlgItem(window, MENDORA_IDC_LIST);
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Selects items `items` of the list together, as Ctrl+clicks do, the
// first focused.
void SelectAll(HWND window, const std::vector<int>& items) {
  HWND list = ::GetDlgItem(window, MENDORA_IDC_LIST);
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  for (const int item : items) ListView_SetItemState(list, item, LVIS_SELECTED, LVIS_SELECTED);
  if (!items.empty()) ListView_SetItemState(list, items.front(), LVIS_FOCUSED, LVIS_FOCUSED);
}

// The item of the list whose name column reads `name`, or -1.
int ItemNamed(HWND window, const std::wstring& name) {
  HWND list = ::GetDlgItem(window, MENDORA_IDC_LIST);
  for (int item = 0; item < ListView_GetItemCount(list); ++item) {
    if (Cell(list, item, 1) == name) return item;
  }
  return -1;
}

// A key pressed in `target` as the thread's input delivers it, with Ctrl
// or Shift held as the thread's key state says.
void Press(MainDialog& window, HWND target, UINT message, WPARAM key, int held = 0) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  const BYTE before = held != 0 ? keys[held] : 0;
  if (held != 0) {
    keys[held] = 0x80;
    ::SetKeyboardState(keys);
  }
  ::PostMessageW(target, message, key, 1);
  PumpPending(window);
  if (held != 0) {
    keys[held] = before;
    ::SetKeyboardState(keys);
  }
}

// A menu item's text without its Alt key's mark: "&Open", "開く(&O)".
std::wstring WithoutAltKey(std::wstring text) {
  if (const std::size_t at = text.find(L"(&"); at != std::wstring::npos && at + 3 < text.size()) {
    text.erase(at, 4);
  }
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

// What the clipboard's text is.
std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!::OpenClipboard(owner)) return text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data)); chars != nullptr) {
      text = chars;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

// A damaged file cut short: it cannot be opened as one, and has no preview.
void WriteCut(const std::filesystem::path& path) {
  test::WriteDamagedOfColour(path, {0, 0, 0});
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  bytes.resize(600);
  test::WriteFileBytes(path, bytes);
}

bool Near(COLORREF colour, test::Rgb expected) {
  const auto within = [](int a, int b) { return std::abs(a - b) <= 12; };
  return within(GetRValue(colour), expected.r) && within(GetGValue(colour), expected.g) &&
         within(GetBValue(colour), expected.b);
}

// The list's images, and the size of each.
HIMAGELIST ListImages(HWND list, int& width, int& height) {
  const auto images = reinterpret_cast<HIMAGELIST>(::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  if (images != nullptr) ImageList_GetIconSize(images, &width, &height);
  return images;
}

// The size of the bitmap the static control `picture` shows, and the pixel
// at its centre; an empty size when it shows none.
SIZE BitmapCentre(HWND picture, COLORREF& pixel) {
  const auto bitmap = reinterpret_cast<HBITMAP>(::SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
  DIBSECTION section{};
  if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) {
    return SIZE{};
  }
  const SIZE size{section.dsBm.bmWidth, section.dsBm.bmHeight};
  const auto* bits = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
  const int step = section.dsBm.bmBitsPixel / 8;
  const int row = section.dsBmih.biHeight < 0 ? size.cy / 2 : size.cy - 1 - size.cy / 2;
  const std::uint8_t* at = bits + static_cast<std::ptrdiff_t>(row) * section.dsBm.bmWidthBytes +
                           (size.cx / 2) * step;
  pixel = RGB(at[2], at[1], at[0]);
  return size;
}

// Pixel (x, y) of image `index` of `images`, drawn as the list draws it.
COLORREF ImagePixel(HIMAGELIST images, int index, int x, int y) {
  int width = 0;
  int height = 0;
  ImageList_GetIconSize(images, &width, &height);
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  ImageList_Draw(images, index, dc, 0, 0, ILD_NORMAL);
  const COLORREF pixel = ::GetPixel(dc, x, y);
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return pixel;
}

// The image of column `column` of item `item` of the list.
int ItemImage(HWND list, int item, int column) {
  LVITEMW asked{};
  asked.mask = LVIF_IMAGE;
  asked.iItem = item;
  asked.iSubItem = column;
  ListView_GetItem(list, &asked);
  return asked.iImage;
}

// Where the test windows keep their settings: a key of this test
// program's own, never the user's.
std::wstring TestKey() {
  return L"Software\\Tarnwick Corporation\\MendoraTest" + std::to_wstring(::GetCurrentProcessId());
}

const Language kLanguages[] = {Language::kEnglish, Language::kJapanese};

std::string LanguageName(const testing::TestParamInfo<Language>& info) {
  return info.param == Language::kJapanese ? "Japanese" : "English";
}

class WindowTest : public testing::TestWithParam<Language> {
 protected:
  WindowTest() {
    environment.language = GetParam();
    // A counter key that never exists: the repairs of these tests count
    // nowhere, and the command line's test of the user's counter, which
    // may run meanwhile in the same Wine prefix, sees none of them.
    environment.counterPlace = TestKey() + L"\\NoCounter";
    Remake();
  }

  // The window made afresh from `environment` (a test's own rebuilder, say),
  // with the test's hooks: the idle count, the boxes (answered `answer`,
  // after `duringBox` has run, as a box runs the window's messages) and the
  // About box.
  void Remake() {
    window = std::make_unique<MainDialog>(environment, false, TestKey());
    MainDialog::Hooks hooks;
    hooks.idle = [this] { ++idle; };
    hooks.box = [this](const std::wstring& text, UINT) {
      boxes.push_back(text);
      if (duringBox) duringBox();
      return answer;
    };
    hooks.aboutOpened = [this](HWND box) { aboutOpened(box); };
    window->SetHooks(std::move(hooks));
  }

  [[nodiscard]] HWND Handle() const { return window->Window(); }
  // Drops `paths` on `target` and waits until the queue is idle again.
  void DropAndWait(HWND target, const std::vector<std::filesystem::path>& paths) {
    const int before = idle;
    Drop(target, paths);
    ASSERT_TRUE(PumpUntil(*window, [&] { return idle > before; })) << "the batch never ended";
  }

  BatchEnvironment environment;
  std::unique_ptr<MainDialog> window;
  int idle = 0;
  int answer = IDNO;
  std::vector<std::wstring> boxes;
  std::function<void()> duringBox;
  std::function<void(HWND)> aboutOpened = [](HWND box) { ::PostMessageW(box, WM_COMMAND, IDOK, 0); };
};

INSTANTIATE_TEST_SUITE_P(Languages, WindowTest, testing::ValuesIn(kLanguages), LanguageName);

TEST_P(WindowTest, StringTablesHoldTheMessageTable) {
  // Every text without arguments, in the language asked for, whatever the
  // thread's locale.
  for (int id = 100; id < 260; ++id) {
    const auto message = static_cast<MessageId>(id);
    const std::string text = MessageText(GetParam(), message);
    if (text.empty()) continue;
    EXPECT_EQ(LoadText(GetParam(), message), Wide(text)) << id;
  }
}

TEST_P(WindowTest, OpensWithItsTextsCaptionIconAndMinimumSize) {
  ASSERT_TRUE(window->Created());
  const Language language = GetParam();
  EXPECT_EQ(ControlText(Handle()), L"Mendora ver." + Wide(kProductVersion));
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_OUTPUT), Expected(language, MessageId::kDropPrompt));
  EXPECT_NE(Item(Handle(), IDCANCEL).find(Expected(language, MessageId::kClose)), std::wstring::npos);
  EXPECT_NE(Item(Handle(), MENDORA_IDC_ADD_FILES).find(L"&"), std::wstring::npos)
      << "a button has its Alt key";
  EXPECT_NE(::SendMessageW(Handle(), WM_GETICON, ICON_BIG, 0), 0);

  // The smallest size is the first one.
  RECT first{};
  ::GetWindowRect(Handle(), &first);
  MINMAXINFO limits{};
  ::SendMessageW(Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, first.right - first.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, first.bottom - first.top);
  EXPECT_EQ(window->MinimumSize().cx, first.right - first.left);

  // Enlarged, the output area widens and Close keeps to the bottom-right corner.
  RECT closeBefore{};
  ::GetWindowRect(::GetDlgItem(Handle(), IDCANCEL), &closeBefore);
  ::SetWindowPos(Handle(), nullptr, 0, 0, first.right - first.left + 100,
                 first.bottom - first.top + 80, SWP_NOMOVE | SWP_NOZORDER);
  RECT closeAfter{};
  ::GetWindowRect(::GetDlgItem(Handle(), IDCANCEL), &closeAfter);
  EXPECT_EQ(closeAfter.left - closeBefore.left, 100);
  EXPECT_EQ(closeAfter.top - closeBefore.top, 80);

  // Moved to a monitor of twice the scale: the size the system suggests,
  // and a smallest size twice as large.
  HDC screen = ::GetDC(Handle());
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(Handle(), screen);
  const SIZE minimum = window->MinimumSize();
  RECT suggested{0, 0, 2 * minimum.cx, 2 * minimum.cy};
  ::SendMessageW(Handle(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(2 * dpi, 2 * dpi),
                 reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window->MinimumSize().cx, 2 * minimum.cx);
  EXPECT_EQ(window->MinimumSize().cy, 2 * minimum.cy);
  RECT moved{};
  ::GetWindowRect(Handle(), &moved);
  EXPECT_EQ(moved.right - moved.left, 2 * minimum.cx);

  // The system menu's About item, between two separators.
  HMENU menu = ::GetSystemMenu(Handle(), FALSE);
  const int count = ::GetMenuItemCount(menu);
  int at = -1;
  for (int i = 0; i < count; ++i) {
    if (::GetMenuItemID(menu, i) == MENDORA_IDM_ABOUT) at = i;
  }
  ASSERT_GT(at, 0);
  ASSERT_LT(at, count - 1);
  EXPECT_EQ(::GetMenuState(menu, static_cast<UINT>(at - 1), MF_BYPOSITION) & MF_SEPARATOR,
            static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(::GetMenuState(menu, static_cast<UINT>(at + 1), MF_BYPOSITION) & MF_SEPARATOR,
            static_cast<UINT>(MF_SEPARATOR));
  wchar_t text[128] = {};
  ::GetMenuStringW(menu, static_cast<UINT>(at), text, 128, MF_BYPOSITION);
  EXPECT_EQ(text, Wide(AboutText(language, kProductTitle)));
}

TEST_P(WindowTest, AboutBoxShowsTheVersionBlockAndTheNotices) {
  const Language language = GetParam();
  struct Seen {
    std::wstring caption, title, version, copyright, notices, ok;
    SIZE size{}, minimum{};
  };
  std::vector<Seen> seen;
  aboutOpened = [&](HWND box) {
    Seen s;
    s.caption = ControlText(box);
    s.title = Item(box, MENDORA_IDC_TITLE);
    s.version = Item(box, MENDORA_IDC_VERSION);
    s.copyright = Item(box, MENDORA_IDC_COPYRIGHT);
    s.notices = Item(box, MENDORA_IDC_OUTPUT);
    s.ok = Item(box, IDOK);
    RECT rect{};
    ::GetWindowRect(box, &rect);
    s.size = {rect.right - rect.left, rect.bottom - rect.top};
    MINMAXINFO limits{};
    ::SendMessageW(box, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    s.minimum = {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y};
    seen.push_back(s);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  };
  // Twice, the second time with the low four bits of the command set.
  for (const WPARAM command : {WPARAM{MENDORA_IDM_ABOUT}, WPARAM{MENDORA_IDM_ABOUT | 0x5}}) {
    const std::size_t before = seen.size();
    ::PostMessageW(Handle(), WM_SYSCOMMAND, command, 0);
    ASSERT_TRUE(PumpUntil(*window, [&] { return seen.size() > before; }));
  }
  PumpPending(*window);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.caption, Wide(AboutText(language, kProductTitle)));
    EXPECT_EQ(s.title, L"Mendora");
    EXPECT_EQ(s.version, Wide(VersionText(language, kProductVersion)));
    EXPECT_EQ(s.copyright, Wide(kLegalCopyright));
    EXPECT_EQ(s.ok, Expected(language, MessageId::kOk));
    EXPECT_EQ(s.minimum.cx, s.size.cx);
    EXPECT_EQ(s.minimum.cy, s.size.cy);
    // Both notices, CR LF between lines, nothing after the last line.
    EXPECT_NE(s.notices.find(L"libjpeg-turbo"), std::wstring::npos);
    EXPECT_NE(s.notices.find(L"MinGW-w64"), std::wstring::npos);
    EXPECT_EQ(s.notices.find(L"Qt 6"), std::wstring::npos) << "no Qt in this program";
    for (std::size_t i = s.notices.find(L'\n'); i != std::wstring::npos;
         i = s.notices.find(L'\n', i + 1)) {
      ASSERT_TRUE(i > 0 && s.notices[i - 1] == L'\r') << "a line ended by LF alone at " << i;
    }
  }
  EXPECT_EQ(seen[0].notices, seen[1].notices);
}

TEST_P(WindowTest, EnterAndEscapeLeaveTheWindowOpen) {
  HWND output = ::GetDlgItem(Handle(), MENDORA_IDC_OUTPUT);
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  for (HWND focus : {output, list, Handle()}) {
    ::SetFocus(focus);
    for (const WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}}) {
      ::PostMessageW(::GetFocus() != nullptr ? ::GetFocus() : Handle(), WM_KEYDOWN, key, 1);
      ::PostMessageW(::GetFocus() != nullptr ? ::GetFocus() : Handle(), WM_KEYUP, key,
                     static_cast<LPARAM>(0xC0000001));
      PumpPending(*window);
      ASSERT_TRUE(::IsWindow(Handle())) << "key " << key;
    }
  }
  // The commands those keys stand for do not close it either.
  ::SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  PumpPending(*window);
  EXPECT_TRUE(window->Created());
  EXPECT_TRUE(boxes.empty());
}

TEST_P(WindowTest, DropsOnTheWindowAndOnTheOutputAreaRepairLikeTheCommandLine) {
  const Language language = GetParam();
  TempDir work;
  const std::filesystem::path dropped = work / "card";
  const std::filesystem::path byCli = work / "cli";
  std::filesystem::create_directories(dropped);
  std::filesystem::create_directories(byCli);
  WriteSamples(dropped);
  WriteSamples(byCli);
  const wchar_t* const names[] = {L"sound.zef", L"damaged-level1.zef", L"damaged-level2.zem",
                                  L"preview.jpg"};
  std::wstring command = Quoted(MENDORA_CLI_PATH);
  for (const wchar_t* name : names) command += L" " + std::wstring(name);
  ASSERT_EQ(RunProgram(command, byCli), 0) << "mendora-cli.exe repaired the same samples";

  // The folder, dropped on the window.
  DropAndWait(Handle(), {dropped});
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  ASSERT_EQ(window->Book().GroupCount(), 1);
  const ResultGroup& group = window->Book().Group(0);
  EXPECT_EQ(group.rows.size(), 3u) << "a folder's raw files only";
  EXPECT_EQ(ListView_GetItemCount(list), 4) << "the heading and three files";
  EXPECT_EQ(Cell(list, 0, 1), PathForPeople(dropped));
  std::vector<std::wstring> statuses;
  for (int item = 1; item < 4; ++item) statuses.push_back(Cell(list, item, 0));
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Expected(language, MessageId::kKindGood)), 3)
      << "two repaired, one sound";
  for (const wchar_t* name : {L"damaged-level1_recovered.zef", L"damaged-level2_recovered.zem"}) {
    SCOPED_TRACE(Utf8(name));
    const std::vector<char> copy = Bytes(dropped / name);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy, Bytes(byCli / name)) << "the same bytes as mendora-cli.exe writes";
  }
  // The output area shows the batch as mendora-cli prints it, in CR LF.
  const std::wstring output = Item(Handle(), MENDORA_IDC_OUTPUT);
  EXPECT_NE(output.find(Wide(RecoveredText(language, "damaged-level1_recovered.zef"))),
            std::wstring::npos)
      << Utf8(output);
  EXPECT_NE(output.find(L"\r\n"), std::wstring::npos);
  EXPECT_NE(Item(Handle(), MENDORA_IDC_STATUS).find(Wide(MessageText(language, MessageId::kCompleted))),
            std::wstring::npos);
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(Handle(), MENDORA_IDC_SHOW_LOG)));
  EXPECT_NE(Item(Handle(), IDCANCEL).find(Expected(language, MessageId::kClose)), std::wstring::npos);

  // The same files dropped on the output area: a second batch, whose
  // files are already recovered.
  DropAndWait(::GetDlgItem(Handle(), MENDORA_IDC_OUTPUT),
              {dropped / "damaged-level1.zef", dropped / "damaged-level2.zem"});
  ASSERT_EQ(window->Book().GroupCount(), 2);
  EXPECT_EQ(window->Book().Group(1).rows.size(), 2u);
  EXPECT_EQ(ListView_GetItemCount(list), 7);

  // Problems only: nothing failed, nothing needs a repair.
  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_PROBLEMS, BM_CLICK, 0, 0);
  PumpPending(*window);
  EXPECT_EQ(ListView_GetItemCount(list), 2) << "the two headings";
  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_PROBLEMS, BM_CLICK, 0, 0);
  PumpPending(*window);
  EXPECT_EQ(ListView_GetItemCount(list), 7);
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_COUNTS), Wide(KindCountsText(language, 5, 0, 0, 0)))
      << "already recovered counts as good";

  // Clear empties the list of the batches that ended.
  Select(Handle(), 2);
  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_CLEAR, BM_CLICK, 0, 0);
  PumpPending(*window);
  EXPECT_EQ(ListView_GetItemCount(list), 0);
  EXPECT_EQ(window->Book().GroupCount(), 0);
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_COUNTS), L"");
}

TEST_P(WindowTest, ADroppedPathLongerThanMaxPathIsTakenWhole) {
  TempDir work;
  std::filesystem::path deep = work.Path();
  for (int i = 0; deep.native().size() <= MAX_PATH; ++i) {
    deep /= L"folder-with-a-long-name-to-pass-max-path-" + std::to_wstring(i);
  }
  const std::filesystem::path file = deep / L"long.zef";
  ASSERT_GT(file.native().size(), static_cast<std::size_t>(MAX_PATH));
  WriteSamples(work.Path());
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(work / "damaged-level1.zef", file);
  DropAndWait(Handle(), {file});
  ASSERT_EQ(window->Book().GroupCount(), 1);
  const ResultGroup& group = window->Book().Group(0);
  ASSERT_EQ(group.rows.size(), 1u);
  EXPECT_EQ(group.rows[0].path, file) << "the whole path, not its first 260 characters";
  EXPECT_EQ(group.rows[0].outcome, FileOutcome::kRecovered);
  EXPECT_TRUE(std::filesystem::exists(deep / L"long_recovered.zef"));
}

TEST_P(WindowTest, ListSortsTheFilesOfEachGroupByTheClickedColumn) {
  TempDir work;
  WriteSamples(work.Path());
  DropAndWait(Handle(), {work.Path()});
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  const auto names = [&] {
    std::vector<std::wstring> shown;
    for (int item = 1; item < ListView_GetItemCount(list); ++item) shown.push_back(Cell(list, item, 1));
    return shown;
  };
  NMLISTVIEW click{};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = MENDORA_IDC_LIST;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iSubItem = 1;
  ::SendMessageW(Handle(), WM_NOTIFY, MENDORA_IDC_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"damaged-level1.zef", L"damaged-level2.zem",
                                                L"sound.zef"}));
  ::SendMessageW(Handle(), WM_NOTIFY, MENDORA_IDC_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"sound.zef", L"damaged-level2.zem",
                                                L"damaged-level1.zef"}));
  EXPECT_EQ(Cell(list, 0, 1), PathForPeople(work.Path())) << "the heading stays on top";
}

TEST_P(WindowTest, TheSelectedRowShowsItsDetailsAndOpensItsFolderAndLog) {
  const Language language = GetParam();
  TempDir work;
  WriteSamples(work.Path());
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> opened;
  MainDialog::Hooks hooks;
  hooks.idle = [this] { ++idle; };
  hooks.open = [&](const std::filesystem::path& folder, const std::filesystem::path& select) {
    opened.emplace_back(folder, select);
  };
  window->SetHooks(std::move(hooks));
  DropAndWait(Handle(), {work / "damaged-level1.zef", work / "sound.zef"});
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  ASSERT_EQ(ListView_GetItemCount(list), 3);
  ASSERT_EQ(Cell(list, 1, 1), L"damaged-level1.zef");

  // A file's row: its lines, its path and its copy in the output area.
  Select(Handle(), 1);
  const std::wstring details = Item(Handle(), MENDORA_IDC_OUTPUT);
  EXPECT_NE(details.find(Wide(MessageText(language, MessageId::kDetailPath)) + L": " +
                         PathForPeople(work / "damaged-level1.zef")),
            std::wstring::npos)
      << Utf8(details);
  EXPECT_NE(details.find(PathForPeople(work / "damaged-level1_recovered.zef")), std::wstring::npos);
  EXPECT_EQ(details.find(L"sound.zef"), std::wstring::npos) << "the other file's lines are not shown";
  // Open Folder shows the copy in its folder; Show Log opens the run log.
  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_OPEN_FOLDER, BM_CLICK, 0, 0);
  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_SHOW_LOG, BM_CLICK, 0, 0);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].first, work.Path());
  EXPECT_EQ(opened[0].second, work / "damaged-level1_recovered.zef");
  const std::filesystem::path log = window->Book().Group(0).runLog;
  EXPECT_EQ(log.parent_path(), work.Path());
  EXPECT_EQ(opened[1].first, log);
  EXPECT_TRUE(std::filesystem::exists(log));

  // The group's heading: the batch's output.
  Select(Handle(), 0);
  EXPECT_NE(Item(Handle(), MENDORA_IDC_OUTPUT).find(L"sound.zef"), std::wstring::npos);
}

// A file's reason stands in the details in the window's language; the
// English one stays what the run log's and --json's readers get.
TEST_P(WindowTest, TheSelectedRowShowsItsReasonInTheWindowsLanguage) {
  const Language language = GetParam();
  TempDir work;
  std::ofstream(work / "notes.txt") << "x";
  DropAndWait(Handle(), {work / "notes.txt"});
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  ASSERT_EQ(ListView_GetItemCount(list), 2);
  EXPECT_EQ(window->Book().Group(0).rows.at(0).reason, ReasonEnglish(ReasonId::kNotZefZemName));
  Select(Handle(), 1);
  const std::wstring details = Item(Handle(), MENDORA_IDC_OUTPUT);
  EXPECT_NE(details.find(Wide(MessageText(language, MessageId::kDetailReason)) + L": " +
                         Wide(ReasonIdText(language, ReasonId::kNotZefZemName))),
            std::wstring::npos)
      << Utf8(details);
}

TEST_P(WindowTest, CopiesGoToTheChosenFolderAndRepairAgainMakesAnotherCopy) {
  const std::wstring key = TestKey();
  ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  window = std::make_unique<MainDialog>(environment, false, key);
  TempDir work;
  const std::filesystem::path rescue = work / "rescue";
  const std::filesystem::path card = work / "card";
  std::filesystem::create_directories(card);
  WriteSamples(card);
  MainDialog::Hooks hooks;
  hooks.idle = [this] { ++idle; };
  hooks.chooseFolder = [&] { return rescue; };
  window->SetHooks(std::move(hooks));

  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_SAVE_TO, BM_CLICK, 0, 0);
  EXPECT_EQ(::IsDlgButtonChecked(Handle(), MENDORA_IDC_IN_FOLDER), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_IN_FOLDER), PathForPeople(rescue));
  DropAndWait(Handle(), {card / "damaged-level1.zef"});
  EXPECT_TRUE(std::filesystem::exists(rescue / "damaged-level1_recovered.zef"));
  EXPECT_FALSE(std::filesystem::exists(card / "damaged-level1_recovered.zef"));
  {
    // The choice stands for the next window.
    MainDialog next(environment, false, key);
    EXPECT_EQ(::IsDlgButtonChecked(next.Window(), MENDORA_IDC_IN_FOLDER),
              static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(Item(next.Window(), MENDORA_IDC_IN_FOLDER), PathForPeople(rescue));
  }

  // Beside the originals again; the same file a second time is already
  // recovered there only after a first copy stands beside it.
  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_BESIDE, BM_CLICK, 0, 0);
  DropAndWait(Handle(), {card / "damaged-level1.zef"});
  ASSERT_TRUE(std::filesystem::exists(card / "damaged-level1_recovered.zef"));
  DropAndWait(Handle(), {card / "damaged-level1.zef"});
  EXPECT_EQ(window->Book().Group(2).rows.at(0).outcome, FileOutcome::kAlreadyRecovered);
  // Repair Again: a second copy under the next free name.
  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_AGAIN, BM_CLICK, 0, 0);
  DropAndWait(Handle(), {card / "damaged-level1.zef"});
  EXPECT_EQ(window->Book().Group(3).rows.at(0).outcome, FileOutcome::kRecovered);
  EXPECT_FALSE(window->Book().Group(3).rows.at(0).output.empty());
  EXPECT_NE(window->Book().Group(3).rows.at(0).output, card / "damaged-level1_recovered.zef");
  // Beside the originals stands for the next window too.
  EXPECT_FALSE(LoadCopiesChoice(key).intoFolder);
  EXPECT_EQ(LoadCopiesChoice(key).folder, rescue);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// A repair that says it is half done and then waits until the test lets
// it go, so that a batch is surely running while the test acts.
class HeldRebuilder final : public Rebuilder {
 public:
  RebuildResult Rebuild(RecoveryLevel level, const OutputName& output, RepairSource source,
                        RebuildProgress* progress) override {
    if (progress != nullptr) progress->Advanced(1, 2);
    {
      std::unique_lock lock(mutex_);
      held_ = true;
      wake_.notify_all();
      wake_.wait(lock, [this] { return released_; });
    }
    return LibraryRebuilder().Rebuild(level, output, source, progress);
  }
  [[nodiscard]] bool Held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool held_ = false;
  bool released_ = false;
};

TEST_P(WindowTest, DuringABatchCloseIsStopDropsWaitAndClosingAsksFirst) {
  const Language language = GetParam();
  HeldRebuilder held;
  environment.rebuilder = &held;
  Remake();

  TempDir work;
  WriteSamples(work.Path());
  Drop(Handle(), {work / "damaged-level1.zef"});
  ASSERT_TRUE(PumpUntil(*window, [&] {
    return held.Held() &&
           Item(Handle(), MENDORA_IDC_IN_HAND).find(L"damaged-level1.zef") != std::wstring::npos;
  }));
  EXPECT_EQ(Item(Handle(), IDCANCEL), WithAltKey(language, Expected(language, MessageId::kStop), L't'));
  // The batch runs on the worker; the window answers meanwhile.
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_IN_HAND),
            Wide(FileInHandText(language, 1, 1, "damaged-level1.zef")));

  // A drop now waits for the running batch.
  Drop(Handle(), {work / "damaged-level2.zem"});
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_STATUS), Wide(WaitingText(language, 1)));

  // Closing asks; "No" keeps the window and the batch.
  answer = IDNO;
  ::SendMessageW(Handle(), WM_CLOSE, 0, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], Expected(language, MessageId::kStopAndClose));
  EXPECT_TRUE(::IsWindow(Handle()));
  // "Yes" drops the waiting batch, stops the running one after the file in
  // hand, and closes the window once it has ended.
  answer = IDYES;
  HWND handle = Handle();
  ::SendMessageW(handle, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(handle)) << "not before the file in hand is done";
  held.Release();
  ASSERT_TRUE(PumpUntil(*window, [&] { return !::IsWindow(handle); }));
  EXPECT_EQ(idle, 0) << "the waiting drop never ran";
  EXPECT_TRUE(std::filesystem::exists(work / "damaged-level1_recovered.zef"));
  EXPECT_FALSE(std::filesystem::exists(work / "damaged-level2_recovered.zem"));
}

TEST_P(WindowTest, YesToTheCloseQuestionAfterTheBatchEndedClosesTheWindow) {
  HeldRebuilder held;
  environment.rebuilder = &held;
  Remake();
  // The batch ends while the question is open, and then the answer is Yes.
  duringBox = [&] {
    held.Release();
    EXPECT_TRUE(PumpUntil(*window, [&] { return idle > 0; }));
  };
  answer = IDYES;

  TempDir work;
  WriteSamples(work.Path());
  Drop(Handle(), {work / "damaged-level1.zef"});
  ASSERT_TRUE(PumpUntil(*window, [&] { return held.Held(); }));
  HWND handle = Handle();
  ::SendMessageW(handle, WM_CLOSE, 0, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(::IsWindow(handle)) << "closed at once: there was nothing left to stop";
  EXPECT_TRUE(std::filesystem::exists(work / "damaged-level1_recovered.zef"));
}

TEST_P(WindowTest, StopEndsTheBatchAfterTheFileInHandAndMayDropTheWaitingOnes) {
  const Language language = GetParam();
  HeldRebuilder held;
  environment.rebuilder = &held;
  Remake();
  answer = IDYES;

  TempDir work;
  WriteSamples(work.Path());
  Drop(Handle(), {work / "damaged-level1.zef", work / "damaged-level2.zem"});
  ASSERT_TRUE(PumpUntil(*window, [&] {
    return held.Held() &&
           Item(Handle(), MENDORA_IDC_IN_HAND).find(L"damaged-level1.zef") != std::wstring::npos;
  }));
  // The bar has moved inside the first file: half of its bytes, of the two
  // files' bytes.
  const auto size1 = std::filesystem::file_size(work / "damaged-level1.zef");
  const auto size2 = std::filesystem::file_size(work / "damaged-level2.zem");
  const auto expected = static_cast<LRESULT>(0.5 * static_cast<double>(size1) /
                                             static_cast<double>(size1 + size2) * 1000);
  HWND bar = ::GetDlgItem(Handle(), MENDORA_IDC_PROGRESS);
  ASSERT_TRUE(PumpUntil(*window, [&] { return ::SendMessageW(bar, PBM_GETPOS, 0, 0) > 0; }));
  EXPECT_NEAR(static_cast<double>(::SendMessageW(bar, PBM_GETPOS, 0, 0)),
              static_cast<double>(expected), 1.0);
  EXPECT_TRUE(::IsWindowVisible(bar));
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_IN_HAND),
            Wide(FileInHandText(language, 1, 2, "damaged-level1.zef")));

  Drop(Handle(), {work / "sound.zef"});
  // Stop: asked once (the button then waits disabled), and whether the
  // waiting drop goes too.
  ::SendDlgItemMessageW(Handle(), IDCANCEL, BM_CLICK, 0, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], Wide(DropWaitingTooText(language, 1)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Handle(), IDCANCEL)));
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_IN_HAND),
            Wide(StoppingAfterText(language, "damaged-level1.zef")));
  held.Release();
  ASSERT_TRUE(PumpUntil(*window, [&] { return idle > 0; }));
  ASSERT_EQ(window->Book().GroupCount(), 1) << "the waiting drop never ran";
  const ResultGroup& group = window->Book().Group(0);
  EXPECT_EQ(group.rows.size(), 1u) << "the batch ended after the file in hand";
  EXPECT_NE(group.state.find(MessageText(language, MessageId::kStopped)), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(work / "damaged-level1_recovered.zef"));
  EXPECT_FALSE(std::filesystem::exists(work / "damaged-level2_recovered.zem"));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Handle(), IDCANCEL)));
  EXPECT_EQ(Item(Handle(), IDCANCEL), WithAltKey(language, Expected(language, MessageId::kClose), L'C'));
  EXPECT_TRUE(::IsWindow(Handle()));
}

TEST_P(WindowTest, FilesFromTheCommandLineAreCheckedThenOfferedForRepair) {
  const Language language = GetParam();
  TempDir work;
  WriteSamples(work.Path());
  const int before = idle;
  window->CheckFirst({work / "sound.zef", work / "damaged-level1.zef"});
  ASSERT_TRUE(PumpUntil(*window, [&] { return idle > before; }));
  EXPECT_FALSE(std::filesystem::exists(work / "damaged-level1_recovered.zef")) << "nothing written";
  HWND repair = ::GetDlgItem(Handle(), MENDORA_IDC_REPAIR);
  ASSERT_TRUE(::IsWindowVisible(repair));
  EXPECT_EQ(Item(Handle(), MENDORA_IDC_REPAIR),
            WithAltKey(language, Wide(RepairFilesText(language, 1)), L'R'));
  const int checked = idle;
  ::SendMessageW(repair, BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil(*window, [&] { return idle > checked; }));
  EXPECT_TRUE(std::filesystem::exists(work / "damaged-level1_recovered.zef"));
  EXPECT_FALSE(std::filesystem::exists(work / "sound_recovered.zef"));
  EXPECT_FALSE(::IsWindowVisible(repair));
}

// mendora.exe itself, started as "Open with" starts it, and closed from
// this process as the caption's close button closes it. (Keys posted from
// another process do not reach its dialog handling as typed ones do under
// Wine: Enter and Escape are tested in this process above.)
class ProgramProcess {
 public:
  explicit ProgramProcess(std::wstring arguments) {
    std::wstring command = Quoted(MENDORA_WINDOW_PATH) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &process_) != FALSE;
  }
  ~ProgramProcess() {
    if (!started_) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.hProcess, 1);
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  // Its window, once it has one; null when none comes within a minute.
  HWND Window() {
    HWND found = nullptr;
    Wait([&] {
      found = Find();
      return found != nullptr;
    });
    return found;
  }
  // Waits for `done` (polled while the program runs), a minute at most.
  bool Wait(const std::function<bool()>& done) {
    const ULONGLONG limit = ::GetTickCount64() + 60000;
    while (!done()) {
      if (::GetTickCount64() > limit) return false;
      // Wakes when the program ends, else polls again.
      ::WaitForSingleObject(process_.hProcess, 50);
    }
    return true;
  }
  // Its exit status once it has ended; -1 when it does not end within a minute.
  int Ended() {
    if (::WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) return -1;
    DWORD status = 0;
    ::GetExitCodeProcess(process_.hProcess, &status);
    return static_cast<int>(status);
  }
  [[nodiscard]] bool Started() const { return started_; }

 private:
  HWND Find() const {
    struct Search {
      DWORD id;
      HWND found;
    } search{process_.dwProcessId, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lParam);
          DWORD owner = 0;
          ::GetWindowThreadProcessId(window, &owner);
          wchar_t name[16] = {};
          ::GetClassNameW(window, name, 16);
          if (owner != s->id || std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) {
            return TRUE;
          }
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST(ProgramTest, StartedWithFilesChecksThemAndEndsWhenClosedFromItsCaption) {
  TempDir work;
  WriteSamples(work.Path());
  ProgramProcess program(Quoted(work / "damaged-level1.zef") + L" " + Quoted(work / "sound.zef"));
  ASSERT_TRUE(program.Started());
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ControlText(window), L"Mendora ver." + Wide(kProductVersion));
  // The check ends with the offer to repair the one file that needs it.
  HWND repair = ::GetDlgItem(window, MENDORA_IDC_REPAIR);
  ASSERT_TRUE(program.Wait([&] { return ::IsWindowVisible(repair) != FALSE; }));
  EXPECT_FALSE(std::filesystem::exists(work / "damaged-level1_recovered.zef"));

  // The caption's close: the program ends.
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.Ended(), 0);
}

// The resources of both programs, read from their files as Explorer's
// Properties and the loader read them.
struct ProgramCase {
  const wchar_t* path;
  const wchar_t* fileName;
  bool window;  // string tables, dialogs and notices too
};

class ProgramResourcesTest : public testing::TestWithParam<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResourcesTest,
                         testing::Values(ProgramCase{MENDORA_WINDOW_PATH, L"mendora.exe", true},
                                         ProgramCase{MENDORA_CLI_PATH, L"mendora-cli.exe", false}),
                         [](const testing::TestParamInfo<ProgramCase>& program) {
                           return std::string(program.param.window ? "Window" : "CommandLine");
                         });

TEST_P(ProgramResourcesTest, VersionBlockIconAndManifest) {
  const ProgramCase& c = GetParam();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(c.path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(c.path, 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0411);
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 0x04B0);
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 0u);
  EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 7060u);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  const std::wstring version = Wide(kProductVersion);
  const std::pair<const wchar_t*, std::wstring> values[] = {
      {L"CompanyName", L"Tarnwick Corporation"}, {L"ProductName", L"Mendora"},
      {L"ProductVersion", version},              {L"FileVersion", version},
      {L"LegalCopyright", Wide(kLegalCopyright)}, {L"OriginalFilename", c.fileName},
      {L"InternalName", c.fileName}};
  for (const auto& [name, expected] : values) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\041104b0\\") + name;
    ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), &value, &length)) << Utf8(name);
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    EXPECT_EQ(text, expected) << Utf8(name);
  }

  HMODULE module = ::LoadLibraryExW(c.path, nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(MENDORA_IDI_APP), RT_GROUP_ICON), nullptr);
  HRSRC manifest = ::FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(::LockResource(::LoadResource(module, manifest))),
                         ::SizeofResource(module, manifest));
  for (const char* wanted : {"level=\"asInvoker\"", ">PerMonitorV2<", ">UTF-8<",
                             ">true</longPathAware>", "Microsoft.Windows.Common-Controls"}) {
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
  }
  const bool window = c.window;
  EXPECT_EQ(::FindResourceW(module, MAKEINTRESOURCEW(MENDORA_IDR_NOTICES), L"TXT") != nullptr, window);
  EXPECT_EQ(::FindResourceW(module, MAKEINTRESOURCEW(MENDORA_IDD_MAIN), RT_DIALOG) != nullptr, window);
  EXPECT_EQ(::FindResourceW(module, MAKEINTRESOURCEW(MENDORA_IDD_ABOUT), RT_DIALOG) != nullptr, window);
  for (const WORD language : {WORD{0x0409}, WORD{0x0411}}) {
    EXPECT_EQ(::FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(101 / 16 + 1), language) != nullptr,
              window)
        << language;
  }
  ::FreeLibrary(module);
}

// The language of a window started as mendora.exe is: the user's UI
// language, which Wine takes from LANG (the test is registered with
// MENDORA_EXPECTED_LANGUAGE set to "ja" or "en").
TEST(WindowLanguageTest, FollowsTheUserInterfaceLanguage) {
  char expected[8] = {};
  if (::GetEnvironmentVariableA("MENDORA_EXPECTED_LANGUAGE", expected, 8) == 0) {
    GTEST_SKIP() << "MENDORA_EXPECTED_LANGUAGE is not set";
  }
  const Language language = std::strcmp(expected, "ja") == 0 ? Language::kJapanese : Language::kEnglish;
  EXPECT_EQ(LanguageFromEnvironment(), language);
  BatchEnvironment environment;
  environment.language = LanguageFromEnvironment();
  MainDialog window(environment, false);
  EXPECT_EQ(Item(window.Window(), MENDORA_IDC_OUTPUT), Expected(language, MessageId::kDropPrompt));
}

}  // namespace
}  // namespace mendora::win32

namespace mendora::win32 {
namespace {

// What a row's menu held: each item's text and whether it could be chosen.
struct MenuItem {
  UINT id;
  std::wstring text;
  bool enabled;
};
std::vector<MenuItem> ItemsOf(HMENU menu) {
  std::vector<MenuItem> items;
  for (int at = 0; at < ::GetMenuItemCount(menu); ++at) {
    const UINT id = ::GetMenuItemID(menu, at);
    if (id == 0 || id == static_cast<UINT>(-1)) continue;  // a separator
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, at, text, 256, MF_BYPOSITION);
    const UINT state = ::GetMenuState(menu, at, MF_BYPOSITION);
    items.push_back({id, text, (state & (MF_GRAYED | MF_DISABLED)) == 0});
  }
  return items;
}

class RowActionsWindowTest : public WindowTest {
 protected:
  RowActionsWindowTest() {
    MainDialog::Hooks hooks;
    hooks.idle = [this] { ++idle; };
    hooks.open = [this](const std::filesystem::path& folder, const std::filesystem::path& select) {
      opened.emplace_back(folder, select);
    };
    hooks.menu = [this](HMENU menu) {
      menus.push_back(ItemsOf(menu));
      return choose;
    };
    window->SetHooks(std::move(hooks));
  }
  // The row menu of the selection, as the menu key opens it.
  std::vector<MenuItem> MenuNow() {
    const std::size_t before = menus.size();
    ::SendMessageW(Handle(), WM_CONTEXTMENU,
                   reinterpret_cast<WPARAM>(::GetDlgItem(Handle(), MENDORA_IDC_LIST)), -1);
    return menus.size() > before ? menus.back() : std::vector<MenuItem>{};
  }

  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> opened;
  std::vector<std::vector<MenuItem>> menus;
  int choose = 0;
};

INSTANTIATE_TEST_SUITE_P(Languages, RowActionsWindowTest, testing::ValuesIn(kLanguages), LanguageName);

TEST_P(RowActionsWindowTest, TheMenuOffersWhatEachRowAllows) {
  const Language language = GetParam();
  TempDir work;
  WriteSamples(work.Path());
  WriteCut(work / "cut.zef");
  DropAndWait(Handle(), {work.Path()});
  const std::wstring heading = PathForPeople(work.Path());

  // Show in Folder, Open, Copy Path, Repair Again; then Add Files, Add Folder.
  struct Case {
    std::wstring row;  // empty: none selected
    bool row_items;
    bool again;
  };
  const Case cases[] = {
      {L"", false, false},
      {heading, true, false},
      {L"damaged-level1.zef", true, true},   // repaired: may be repaired again
      {L"damaged-level2.zem", true, true},
      {L"sound.zef", true, false},           // nothing to repair
      {L"cut.zef", true, false},             // cannot be opened
  };
  for (const Case& c : cases) {
    const int item = c.row.empty() ? -1 : ItemNamed(Handle(), c.row);
    if (!c.row.empty()) {
      ASSERT_GE(item, 0) << Utf8(c.row);
    }
    SelectAll(Handle(), item < 0 ? std::vector<int>{} : std::vector<int>{item});
    const std::vector<MenuItem> items = MenuNow();
    ASSERT_EQ(items.size(), 6u) << Utf8(c.row);
    const struct {
      UINT id;
      MessageId text;
      bool enabled;
    } expected[] = {{MENDORA_IDM_SHOW_IN_FOLDER, MessageId::kShowInFolder, c.row_items},
                    {MENDORA_IDM_OPEN, MessageId::kOpen, c.row_items},
                    {MENDORA_IDM_COPY_PATH, MessageId::kCopyPath, c.row_items},
                    {MENDORA_IDM_REPAIR_AGAIN, MessageId::kRepairRowAgain, c.again},
                    {MENDORA_IDM_ADD_FILES, MessageId::kAddFiles, true},
                    {MENDORA_IDM_ADD_FOLDER, MessageId::kAddFolder, true}};
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].id, expected[i].id) << Utf8(c.row) << " " << i;
      EXPECT_EQ(WithoutAltKey(items[i].text), Expected(language, expected[i].text)) << i;
      EXPECT_NE(items[i].text.find(L'&'), std::wstring::npos) << "an Alt key: " << i;
      EXPECT_EQ(items[i].enabled, expected[i].enabled) << Utf8(c.row) << " " << i;
    }
  }

  // The menu key and Shift+F10 in the list open it too, once each.
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  const std::size_t before = menus.size();
  Press(*window, list, WM_KEYDOWN, VK_APPS);
  Press(*window, list, WM_KEYUP, VK_APPS);
  Press(*window, list, WM_SYSKEYDOWN, VK_F10, VK_SHIFT);
  Press(*window, list, WM_SYSKEYUP, VK_F10, VK_SHIFT);
  EXPECT_EQ(menus.size(), before + 2);
}

TEST_P(RowActionsWindowTest, ShowInFolderOpenAndADoubleClickShowTheRowsFile) {
  TempDir work;
  WriteSamples(work.Path());
  DropAndWait(Handle(), {work / "damaged-level1.zef", work / "sound.zef"});
  const int repaired = ItemNamed(Handle(), L"damaged-level1.zef");
  const int sound = ItemNamed(Handle(), L"sound.zef");
  ASSERT_GE(repaired, 0);
  ASSERT_GE(sound, 0);
  const std::filesystem::path copy = work / "damaged-level1_recovered.zef";

  SelectAll(Handle(), {repaired});
  choose = MENDORA_IDM_SHOW_IN_FOLDER;
  (void)MenuNow();
  choose = MENDORA_IDM_OPEN;
  (void)MenuNow();
  // A double-click: the copy in its folder; the original where there is none.
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  click.hdr.idFrom = MENDORA_IDC_LIST;
  click.hdr.code = NM_DBLCLK;
  click.iItem = repaired;
  ::SendMessageW(Handle(), WM_NOTIFY, MENDORA_IDC_LIST, reinterpret_cast<LPARAM>(&click));
  SelectAll(Handle(), {sound});
  click.iItem = sound;
  ::SendMessageW(Handle(), WM_NOTIFY, MENDORA_IDC_LIST, reinterpret_cast<LPARAM>(&click));
  const decltype(opened) expected = {{work.Path(), copy},
                                     {copy, {}},
                                     {work.Path(), copy},
                                     {work.Path(), work / "sound.zef"}};
  EXPECT_EQ(opened, expected);
}

TEST_P(RowActionsWindowTest, CopyPathPutsTheSelectedRowsFullPathsOnTheClipboard) {
  TempDir work;
  WriteSamples(work.Path());
  DropAndWait(Handle(), {work.Path()});
  const int first = ItemNamed(Handle(), L"damaged-level1.zef");
  const int second = ItemNamed(Handle(), L"sound.zef");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);

  // Ctrl+C in the list: every selected row, one a line, in the list's order.
  SelectAll(Handle(), {second, first});
  ASSERT_EQ(ListView_GetSelectedCount(list), 2u);
  Press(*window, list, WM_KEYDOWN, 'C', VK_CONTROL);
  const std::wstring one = PathForPeople(work / "damaged-level1.zef");
  const std::wstring other = PathForPeople(work / "sound.zef");
  EXPECT_EQ(ClipboardText(Handle()),
            first < second ? one + L"\r\n" + other : other + L"\r\n" + one);
  // The menu's Copy Path; a group's row copies its folder.
  SelectAll(Handle(), {0});
  choose = MENDORA_IDM_COPY_PATH;
  (void)MenuNow();
  EXPECT_EQ(ClipboardText(Handle()), PathForPeople(work.Path()));
}

TEST_P(RowActionsWindowTest, NextProblemStepsThroughTheProblemsFromTheTopAgainAfterTheLast) {
  const Language language = GetParam();
  TempDir work;
  WriteSamples(work.Path());
  WriteCut(work / "a-cut.zef");
  WriteCut(work / "m-cut.zef");
  DropAndWait(Handle(), {work.Path()});
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  const auto selectedName = [&] {
    const int at = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    return at < 0 ? std::wstring() : Cell(list, at, 1);
  };
  EXPECT_EQ(WithoutAltKey(Item(Handle(), MENDORA_IDC_NEXT_PROBLEM)),
            Expected(language, MessageId::kNextProblem));
  // F8 anywhere in the window, or the button.
  SelectAll(Handle(), {});
  Press(*window, list, WM_KEYDOWN, VK_F8);
  EXPECT_EQ(selectedName(), L"a-cut.zef");
  Press(*window, ::GetDlgItem(Handle(), MENDORA_IDC_ADD_FILES), WM_KEYDOWN, VK_F8);
  EXPECT_EQ(selectedName(), L"m-cut.zef");
  ::SendDlgItemMessageW(Handle(), MENDORA_IDC_NEXT_PROBLEM, BM_CLICK, 0, 0);
  EXPECT_EQ(selectedName(), L"a-cut.zef") << "from the top again";
  EXPECT_EQ(ListView_GetSelectedCount(list), 1u);
  // From a row that is no problem: the next one after it.
  SelectAll(Handle(), {ItemNamed(Handle(), L"damaged-level1.zef")});
  Press(*window, list, WM_KEYDOWN, VK_F8);
  EXPECT_EQ(selectedName(), L"m-cut.zef");
}

TEST_P(RowActionsWindowTest, RepairAgainQueuesTheRowsFileOnceMore) {
  TempDir work;
  WriteSamples(work.Path());
  DropAndWait(Handle(), {work / "damaged-level1.zef"});
  const std::filesystem::path first = window->Book().Group(0).rows.at(0).output;
  ASSERT_FALSE(first.empty());
  SelectAll(Handle(), {ItemNamed(Handle(), L"damaged-level1.zef")});
  choose = MENDORA_IDM_REPAIR_AGAIN;
  const int before = idle;
  (void)MenuNow();
  ASSERT_TRUE(PumpUntil(*window, [&] { return idle > before; })) << "the batch never ended";
  ASSERT_EQ(window->Book().GroupCount(), 2);
  const ResultRow& again = window->Book().Group(1).rows.at(0);
  EXPECT_EQ(again.path, work / "damaged-level1.zef");
  EXPECT_EQ(again.outcome, FileOutcome::kRecovered);
  EXPECT_NE(again.output, first) << "a second copy under the next free name";
  EXPECT_TRUE(std::filesystem::exists(first));
}

TEST_P(WindowTest, RepairedAndFailedRowsShowTheirPictures) {
  const test::Rgb repairedColour{30, 140, 220};
  const test::Rgb refusedColour{220, 160, 20};
  TempDir work;
  const std::filesystem::path card = work / "card";
  std::filesystem::create_directories(card);
  test::WriteDamagedOfColour(card / "IMG_0001.ZEF", repairedColour);
  test::WriteDamagedOfColour(card / "IMG_0002.ZEF", refusedColour);
  WriteCut(card / "IMG_0003.ZEF");
  test::RefusingRebuilder rebuilder("IMG_0002.ZEF");
  environment.rebuilder = &rebuilder;
  Remake();
  DropAndWait(Handle(), {card});

  const ResultGroup& group = window->Book().Group(0);
  ASSERT_EQ(group.rows.size(), 3u);
  ASSERT_EQ(group.rows[0].outcome, FileOutcome::kRecovered);
  ASSERT_EQ(group.rows[1].outcome, FileOutcome::kUnrecoverable);
  for (const int row : {0, 1, 2}) {
    ASSERT_TRUE(PumpUntil(*window, [&] { return window->PictureArrived(0, row); })) << row;
  }
  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  int width = 0;
  int height = 0;
  const HIMAGELIST images = ListImages(list, width, height);
  ASSERT_NE(images, nullptr);
  // At the window's DPI: 32 x 24 at 100 %.
  EXPECT_EQ(width, window->RowPictureSize().cx);
  EXPECT_EQ(height, window->RowPictureSize().cy);

  // By the names: the new thumbnail, the refused file's preview, the plain
  // icon for the file that has none; the status column keeps its icons.
  struct Shown {
    std::wstring name;
    test::Rgb colour;
    bool plain;
  };
  const Shown shown[] = {{L"IMG_0001.ZEF", repairedColour, false},
                         {L"IMG_0002.ZEF", refusedColour, false},
                         {L"IMG_0003.ZEF", {}, true}};
  for (const Shown& s : shown) {
    const int item = ItemNamed(Handle(), s.name);
    ASSERT_GE(item, 0) << Utf8(s.name);
    const int image = ItemImage(list, item, 1);
    if (s.plain) {
      EXPECT_EQ(image, MainDialog::kPlainImage) << Utf8(s.name);
    } else {
      ASSERT_GE(image, MainDialog::kFirstPicture) << Utf8(s.name);
      const COLORREF middle = ImagePixel(images, image, width / 2, height / 2);
      EXPECT_TRUE(Near(middle, s.colour)) << Utf8(s.name) << " " << std::hex << middle;
    }
    EXPECT_LT(ItemImage(list, item, 0), MainDialog::kPlainImage) << "a kind's icon";
  }

  // Beside the details: the selected row's picture at 160 x 120 (at 100 %).
  HWND picture = ::GetDlgItem(Handle(), MENDORA_IDC_PICTURE);
  const SIZE details = window->DetailsPictureSize();
  for (const Shown& s : shown) {
    if (s.plain) continue;
    Select(Handle(), ItemNamed(Handle(), s.name));
    COLORREF pixel = 0;
    ASSERT_TRUE(PumpUntil(*window, [&] {
      const SIZE size = BitmapCentre(picture, pixel);
      return size.cx == details.cx && size.cy == details.cy && Near(pixel, s.colour);
    })) << Utf8(s.name) << " " << std::hex << pixel;
    EXPECT_TRUE(::IsWindowVisible(picture));
    RECT place{};
    ::GetClientRect(picture, &place);
    EXPECT_EQ(place.right, details.cx);
    EXPECT_EQ(place.bottom, details.cy);
  }
  // The cut file: the plain icon once the loader has found nothing; a
  // group's row: no picture.
  Select(Handle(), ItemNamed(Handle(), L"IMG_0003.ZEF"));
  ASSERT_TRUE(PumpUntil(*window, [&] { return !window->PicturesBusy(); }));
  PumpPending(*window);
  EXPECT_TRUE(::IsWindowVisible(picture));
  Select(Handle(), 0);
  EXPECT_FALSE(::IsWindowVisible(picture));
}

// Moved to a monitor of another scale (WM_DPICHANGED, as Windows sends it),
// the window makes its pictures again at that scale: at 144 DPI the list's
// are 48 x 36 and the details' 240 x 180, as its text grows by half.
TEST_P(WindowTest, PicturesFollowTheMonitorsScale) {
  const test::Rgb colour{30, 140, 220};
  TempDir work;
  const std::filesystem::path card = work / "card";
  std::filesystem::create_directories(card);
  test::WriteDamagedOfColour(card / "IMG_0001.ZEF", colour);
  Remake();
  DropAndWait(Handle(), {card});
  ASSERT_TRUE(PumpUntil(*window, [&] { return window->PictureArrived(0, 0); }));

  RECT place{};
  ::GetWindowRect(Handle(), &place);
  place.right = place.left + (place.right - place.left) * 3 / 2;
  place.bottom = place.top + (place.bottom - place.top) * 3 / 2;
  ::SendMessageW(Handle(), 0x02E0, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&place));
  EXPECT_EQ(window->RowPictureSize().cx, 48);
  EXPECT_EQ(window->DetailsPictureSize().cy, 180);

  HWND list = ::GetDlgItem(Handle(), MENDORA_IDC_LIST);
  int width = 0;
  int height = 0;
  const HIMAGELIST images = ListImages(list, width, height);
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(width, 48);
  EXPECT_EQ(height, 36);
  ASSERT_TRUE(PumpUntil(*window, [&] { return window->PictureArrived(0, 0); }));
  const int item = ItemNamed(Handle(), L"IMG_0001.ZEF");
  const int image = ItemImage(list, item, 1);
  ASSERT_GE(image, MainDialog::kFirstPicture);
  const COLORREF middle = ImagePixel(images, image, width / 2, height / 2);
  EXPECT_TRUE(Near(middle, colour)) << std::hex << middle;

  Select(Handle(), item);
  HWND picture = ::GetDlgItem(Handle(), MENDORA_IDC_PICTURE);
  COLORREF pixel = 0;
  ASSERT_TRUE(PumpUntil(*window, [&] {
    const SIZE size = BitmapCentre(picture, pixel);
    return size.cx == 240 && size.cy == 180 && Near(pixel, colour);
  })) << std::hex << pixel;
  RECT shown{};
  ::GetClientRect(picture, &shown);
  EXPECT_EQ(shown.right, 240);
  EXPECT_EQ(shown.bottom, 180);
}

}  // namespace
}  // namespace mendora::win32
