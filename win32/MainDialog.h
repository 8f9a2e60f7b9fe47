#pragma once
// mendora.exe's window (template 102): files and folders come in by a drop
// anywhere on it (the output area passes its drops on), by Add Files... and
// Add Folder..., and on the command line (checked first, then offered for
// repair). The batches run on the core's queue (batch/BatchQueue.h), whose
// events are posted to this window; the window shows file i of N, a bar by
// bytes, one row per finished file in a list of every batch
// (batch/ResultBook.h), and the output of the selected batch or the details
// of the selected file with its picture beside it. A row's menu (right
// click, the menu key, Shift+F10) shows it in its folder, opens it, copies
// the selected rows' paths (also Ctrl+C) or repairs them again; a
// double-click shows it in its folder; Next Problem (F8) selects the next
// row with a problem, from the top again after the last. The pictures (a
// repaired copy's new thumbnail, a failed file's preview) are decoded by
// the core's picture loader (batch/PictureLoader.h), which posts them here.
// During a batch Close is Stop; closing asks first. Enter and Escape never
// close it. The About box opens from the system menu.

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/BatchQueue.h"
#include "batch/PictureLoader.h"
#include "batch/QueueView.h"
#include "batch/ResultBook.h"
#include "win32/Dialogs.h"
#include "win32/Settings.h"

namespace mendora::win32 {

class MainDialog final : public QueueObserver {
 public:
  // What stands in for the system's boxes, dialogs and Explorer (tests).
  struct Hooks {
    // A question or a message box: returns IDYES, IDNO or IDOK.
    std::function<int(const std::wstring& text, UINT type)> box;
    // Opens a folder with `select` selected (empty: the folder itself), or a file.
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& select)>
        open;
    // The folder for the copies; empty when none was chosen.
    std::function<std::filesystem::path()> chooseFolder;
    // Called with the About box once it is ready.
    std::function<void(HWND box)> aboutOpened;
    // Called when the queue has run everything it was given.
    std::function<void()> idle;
    // Shows a row's menu instead of the system: returns the chosen item's
    // id (MENDORA_IDM_*), 0 for none.
    std::function<int(HMENU menu)> menu;
  };

  // The list's images: the row kinds' icons (RowKind's order), then these,
  // then the pictures that have come.
  static constexpr int kPlainImage = 4;  // a file with no picture that decodes
  static constexpr int kBlankImage = 5;  // a picture on its way, or none to have
  static constexpr int kFirstPicture = 6;
  // The pictures' sizes in pixels at 96 DPI (100 %); the window's own follow
  // the DPI of its monitor, as its text does.
  static constexpr SIZE kRowPictureSize{32, 24};
  static constexpr SIZE kDetailsPictureSize{160, 120};
  [[nodiscard]] SIZE RowPictureSize() const noexcept { return AtDpi(kRowPictureSize); }
  [[nodiscard]] SIZE DetailsPictureSize() const noexcept { return AtDpi(kDetailsPictureSize); }

  // Creates and shows the window. `quitWithWindow`: the program ends when
  // the window goes. `settingsKey`: where under HKEY_CURRENT_USER the
  // window keeps its settings (win32/Settings.h).
  MainDialog(const BatchEnvironment& environment, bool quitWithWindow,
             std::wstring settingsKey = kSettingsKey);
  ~MainDialog() override;
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  [[nodiscard]] HWND Window() const { return window_; }
  [[nodiscard]] bool Created() const { return window_ != nullptr; }
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // Files given on the command line: checked, then offered for repair.
  void CheckFirst(std::vector<std::filesystem::path> paths);
  // A drop, or files and folders added: repaired.
  void QueueDrop(std::vector<std::filesystem::path> paths);

  // Keyboard handling for the window's message loop: true when `message`
  // was handled (and must not be dispatched).
  bool PreTranslate(MSG& message);

  // A batch runs or waits.
  [[nodiscard]] bool BatchPending() const { return queue_ != nullptr && queue_->Pending(); }
  [[nodiscard]] const ResultBook& Book() const { return book_; }
  // The list's rows as shown: (group, row), row -1 for a group's heading.
  [[nodiscard]] const std::vector<std::pair<int, int>>& Shown() const { return shown_; }
  [[nodiscard]] SIZE MinimumSize() const { return minimum_; }
  // The pictures' requests wait or are being decoded.
  [[nodiscard]] bool PicturesBusy() const { return loader_ != nullptr && loader_->Busy(); }
  // The list image of `row` of `group`'s picture has come (a picture or
  // none); false for a row that has none to have.
  [[nodiscard]] bool PictureArrived(int group, int row) const;

 private:
  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Init();
  void Layout();
  void Command(int id, int code);
  void Dropped(HDROP drop);
  void CloseAsked();
  void Stop();
  void RequestStop();
  void AddFiles();
  void AddFolder();
  void ChooseOutputFolder();
  void ShowDestination();
  void SaveDestination() const;
  [[nodiscard]] RepairChoices Choices() const;
  void SetText(int id, const std::wstring& text);
  void SetButton(int id, MessageId text, wchar_t at);
  void ShowControl(int id, bool shown);
  void UpdateClose();
  int Ask(const std::wstring& text, UINT type);
  [[nodiscard]] std::size_t WaitingDrops() const;

  // The list.
  void BuildColumns();
  void Reshow();
  void FillItem(NMLVDISPINFOW& item) const;
  [[nodiscard]] std::wstring CellText(int group, int row, int column) const;
  [[nodiscard]] std::pair<int, int> Selected() const;
  // Every selected row in the order shown.
  [[nodiscard]] std::vector<std::pair<int, int>> SelectedPlaces() const;
  [[nodiscard]] bool MayRepairAgain() const;
  void ShowRowMenu(POINT at, bool fromKeyboard);
  void OpenRow(bool folder);
  void CopyPaths();
  void RepairRowsAgain();
  void SelectNextProblem();
  // Pictures.
  void BuildImages();
  void WantPicture(const ResultRow& row);
  void ShowDetailsPicture(const ResultRow* row);
  void SetDetailsBitmap(HBITMAP bitmap);
  void ReceivePicture(PictureResult result);
  void ForgetPictures();
  [[nodiscard]] int ImageOf(const ResultRow& row) const;
  void ShowDetails();
  void UpdateCounts();
  void OpenFolder();
  void Reveal(const std::filesystem::path& folder, const std::filesystem::path& select);
  void OpenPath(const std::filesystem::path& path);
  void ShowLog();

  // QueueObserver, on the window's thread.
  void JobStarted(const QueuedJob& job) override;
  void JobEnded(const JobEnd& end) override;
  void BatchStarted(const BatchStart& start) override;
  void FolderNoted(const FolderNote& note) override;
  void FileStarted(std::size_t index, const std::filesystem::path& path,
                   std::uint64_t bytes) override;
  void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override;
  void FileEnded(const FileReport& report) override;
  void RunLogFailed(const std::string& text) override;
  void BatchFailed(const std::string& text) override;
  void BatchEnded(const BatchEnd& end) override;
  // The bar where the view has it.
  void ShowBar();
  [[nodiscard]] int RunningGroup() const { return book_.GroupOfJob(view_.RunningJob()); }

  BatchEnvironment environment_;
  Language language_;
  bool quitWithWindow_;
  std::wstring settingsKey_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HFONT font_ = nullptr;
  HIMAGELIST images_ = nullptr;
  HICON plainIcon_ = nullptr;
  SIZE minimum_{};
  int dpi_ = 96;  // of the monitor the window is on
  int systemDpi_ = 96;  // the system's, at which GetSystemMetrics measures
  // The edge of an icon of the system metric `metric` at the window's DPI.
  [[nodiscard]] int IconEdge(int metric) const noexcept {
    return ::MulDiv(::GetSystemMetrics(metric), dpi_, systemDpi_ > 0 ? systemDpi_ : 96);
  }
  [[nodiscard]] SIZE AtDpi(SIZE size) const noexcept {
    return {::MulDiv(size.cx, dpi_, 96), ::MulDiv(size.cy, dpi_, 96)};
  }
  Hooks hooks_;
  std::unique_ptr<BatchQueue> queue_;

  ResultBook book_;
  std::vector<std::pair<int, int>> shown_;
  int sortColumn_ = -1;
  bool sortDown_ = false;
  bool problemsOnly_ = false;

  std::filesystem::path outputFolder_;
  bool intoOutputFolder_ = false;
  // The jobs, the running batch, its bar and in-hand line, the repair a
  // check offers, the status line's texts: what the controls show.
  QueueView view_;
  bool closeAfterBatch_ = false;

  // The list's pictures by file and kind: the image's index once it has
  // come (kPlainImage when it has none).
  std::map<std::pair<std::filesystem::path, PictureKind>, int> pictures_;
  // The details picture: requests numbered from 1 (0: a list picture).
  std::uint64_t detailsId_ = 0;
  std::optional<RowPicture> detailsWanted_;
  HBITMAP detailsBitmap_ = nullptr;
  bool detailsShown_ = false;
  // Ends before the window goes: nothing it posts is run after that.
  std::unique_ptr<PictureLoader> loader_;
};

}  // namespace mendora::win32
