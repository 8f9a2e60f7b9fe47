// mendora-cli: the command-line front end. Every PATH runs in one batch,
// exactly as a drop of those paths on the window would; --check only
// diagnoses them.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/Batch.h"
#include "cli/CommandLine.h"
#include "cli/JsonView.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignals.h"
#include "cli/TerminalView.h"
#include "io/PathRules.h"
#include "io/StandardStreams.h"
#include "resources/Messages.h"
#include "resources/Version.h"

namespace mendora {
namespace {

constexpr std::string_view kUsage =
    "Usage: mendora-cli [--help] [--version] [--check] [--json] [--quiet] [--output DIR]\n"
    "                   [--again] [--] PATH...\n";

constexpr std::string_view kHelpEnglish =
    "Diagnoses ZEF/ZEM raw files whose directories were written in a damaged\n"
    "order, and writes a repaired copy beside each damaged file, named\n"
    "NAME_recovered.EXT (NAME_recovered(n).EXT when that name is taken).\n"
    "The files themselves are never modified, and a file that already has a\n"
    "sound repaired copy is not repaired again. All PATHs run as one batch,\n"
    "in the order given; a folder stands for the .zef/.zem files under it\n"
    "(all subfolders, in name order; hidden folders, links to folders and the\n"
    "copies NAME_recovered.EXT and NAME_recovered(n).EXT lying beside their\n"
    "NAME.EXT are left out). For each file, the file name and the outcome are\n"
    "printed, then a summary of recovered, unrecoverable and uncorrupted files\n"
    "(a file already recovered counts as uncorrupted).\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --check    diagnose only: print each file's verdict (sound, needs a\n"
    "             level-1 or level-2 repair, damaged, cannot be opened) and\n"
    "             what is wrong with it; nothing is written anywhere\n"
    "  --json     print one JSON object per file and one for the summary\n"
    "             instead of the lines for people\n"
    "  --quiet    no progress line on standard error\n"
    "  --output DIR\n"
    "             write the repaired copies and the run log into the folder DIR\n"
    "             instead of beside the originals (for a write-protected card);\n"
    "             the folders under each folder PATH are mirrored in DIR, a file\n"
    "             PATH's copy goes straight into DIR. DIR and the folders in it\n"
    "             are created when missing; DIR must not be a file (usage error)\n"
    "  --again    repair also a damaged file that already has a sound repaired\n"
    "             copy, into the next free name (otherwise it is reported as\n"
    "             \"Skipped. Already recovered as NAME_recovered.EXT.\", and\n"
    "             nothing is written for it)\n"
    "  --         end of options: every later argument is a PATH\n";

constexpr std::string_view kExitStatusEnglish =
    "Exit status:\n"
    "  0  the batch ran to its end and every file was recovered, sound or skipped\n"
    "     (--check: every file is sound or not a ZEF/ZEM file)\n"
    "  1  at least one file could not be recovered or opened, a PATH does not\n"
    "     exist, or a folder could not be read (--check: a file needs a repair,\n"
    "     is damaged or cannot be opened, or a folder could not be read); a file\n"
    "     or folder that fails never stops the batch\n"
    "  2  usage error\n"
    "  3  the batch was stopped because a repaired copy or the run log could\n"
    "     not be created, written or named (a full or read-only disk, an I/O\n"
#ifdef _WIN32
    "     error), memory ran out, or no file handle was left;\n"
#else
    "     error), memory ran out, or no file handle was left (ulimit -n);\n"
#endif
    "     3 wins over 4 and 1\n";

constexpr std::string_view kFilesEnglish =
    "Files:\n"
    "  Mendora_YYYYMMDDhhmmss.log in the folder of the first PATH that\n"
    "     exists (a folder PATH is its own folder), or in DIR with --output:\n"
    "     the run log (UTF-8, one block per file; none when no PATH exists).\n"
#ifdef _WIN32
    "  HKEY_CURRENT_USER\\Software\\Tarnwick Corporation\\QLV\\StatisticsInformation,\n"
    "     value Mendora_FixedImageCount (REG_DWORD): the number of repaired\n"
    "     files; counted only when the key already exists.\n";
#else
    "  $XDG_CONFIG_HOME/Tarnwick Corporation/QLV.conf (default ~/.config):\n"
    "     the number of repaired files, key Mendora_FixedImageCount of section\n"
    "     [StatisticsInformation]; counted only when the file and the section\n"
    "     already exist.\n";
#endif

constexpr std::string_view kHelpJapanese =
    "ディレクトリの順序が壊れた ZEF/ZEM RAW ファイルを診断し、破損したファイルの\n"
    "隣に修復したコピーを NAME_recovered.EXT (その名前が使われているときは\n"
    "NAME_recovered(n).EXT) として書き出します。元のファイルは変更しません。\n"
    "正常な修復済みコピーがすでにあるファイルは再度修復しません。\n"
    "すべての PATH を指定した順に一つのバッチとして処理します。フォルダーは\n"
    "その下の .zef/.zem ファイルすべて (サブフォルダーを含め名前順。隠しフォルダー\n"
    "とフォルダーへのリンク、NAME.EXT の隣の NAME_recovered.EXT と\n"
    "NAME_recovered(n).EXT は除く) を表します。ファイルごとにファイル名と結果を、\n"
    "最後に修復・修復不可・修復不要の件数を表示します (修復済みのファイルは\n"
    "修復不要に数えます)。\n"
    "\n"
    "オプション:\n"
    "  --help     このヘルプを表示して終了\n"
    "  --version  バージョンを表示して終了\n"
    "  --check    診断のみ: ファイルごとの判定 (正常、レベル1またはレベル2の\n"
    "             修復が必要、破損、開けない) と問題点を表示。何も書き込まない\n"
    "  --json     人向けの行の代わりに、ファイルごとと集計の JSON オブジェクト\n"
    "             を 1 行ずつ表示\n"
    "  --quiet    標準エラーに進行状況を表示しない\n"
    "  --output DIR\n"
    "             修復したコピーと実行ログを元のファイルの隣ではなくフォルダー\n"
    "             DIR に書き出す (書き込み禁止のカード向け)。フォルダーの PATH\n"
    "             の下のフォルダー構成を DIR に再現し、ファイルの PATH のコピーは\n"
    "             DIR の直下に置く。DIR とその中のフォルダーはなければ作成する。\n"
    "             DIR がファイルのときは使い方の誤り\n"
    "  --again    正常な修復済みコピーがすでにある破損ファイルも、次の空いている\n"
    "             名前で再度修復する (指定しないときは「修復済み」としてスキップし、\n"
    "             何も書き込まない)\n"
    "  --         オプションの終わり: 以降の引数はすべて PATH\n";

constexpr std::string_view kExitStatusJapanese =
    "終了ステータス:\n"
    "  0  バッチが最後まで実行され、修復できなかったファイルがない\n"
    "     (--check: すべて正常、または ZEF/ZEM ファイルではない)\n"
    "  1  修復できない、または開けないファイルがあった、PATH が存在しない、\n"
    "     または読み取れないフォルダーがあった (--check: 修復が必要、破損、\n"
    "     または開けないファイル、または読み取れないフォルダーがあった)。\n"
    "     失敗したファイルやフォルダーがあってもバッチは中断しない\n"
    "  2  使い方の誤り\n"
    "  3  修復したコピーまたはログを作成・書き込み・命名できなかった (ディスク\n"
    "     の空き不足、書き込み禁止、I/O エラー)、メモリが不足した、または\n"
#ifdef _WIN32
    "     ファイルハンドルが足りなくなったためバッチを中断した\n"
#else
    "     ファイルハンドルが足りなくなった (ulimit -n) ためバッチを中断した\n"
#endif
    "     (4 と 1 より優先)\n";

constexpr std::string_view kFilesJapanese =
    "ファイル:\n"
    "  存在する最初の PATH のフォルダー (PATH がフォルダーならそのフォルダー)、\n"
    "     --output のときは DIR の Mendora_YYYYMMDDhhmmss.log:\n"
    "     実行ログ (UTF-8、ファイルごとに 1 ブロック。PATH が一つも存在しない\n"
    "     ときは作らない)\n"
#ifdef _WIN32
    "  HKEY_CURRENT_USER\\Software\\Tarnwick Corporation\\QLV\\StatisticsInformation\n"
    "     の値 Mendora_FixedImageCount (REG_DWORD) に修復件数を加算\n"
    "     (キーが既にあるときだけ)\n";
#else
    "  $XDG_CONFIG_HOME/Tarnwick Corporation/QLV.conf (既定は ~/.config):\n"
    "     [StatisticsInformation] の Mendora_FixedImageCount に修復件数を加算\n"
    "     (ファイルとセクションが既にあるときだけ)\n";
#endif

// How a batch is stopped differs by platform: signals on POSIX systems, the
// console's keys and its closing on Windows (cli/StopSignals.h).
#ifdef _WIN32
constexpr MessageId kHelpStop = MessageId::kHelpStopKeys;
constexpr MessageId kHelpExitStop = MessageId::kHelpExitStopKeys;
constexpr MessageId kStoppingNotice = MessageId::kStoppingKeys;
#else
constexpr MessageId kHelpStop = MessageId::kHelpStopSignals;
constexpr MessageId kHelpExitStop = MessageId::kHelpExitStopSignals;
constexpr MessageId kStoppingNotice = MessageId::kStopping;
#endif

// The usage, then what the program does, its options, how to stop it, its
// exit statuses and its files.
std::string HelpText(Language language) {
  const bool japanese = language == Language::kJapanese;
  std::string help = std::string(kUsage) + "\n";
  help += japanese ? kHelpJapanese : kHelpEnglish;
  if (kSlashQuestionIsHelp) help += MessageText(language, MessageId::kHelpSlashQuestion) + "\n";
  help += "\n" + MessageText(language, kHelpStop) + "\n\n";
  help += japanese ? kExitStatusJapanese : kExitStatusEnglish;
  help += MessageText(language, kHelpExitStop) + "\n\n";
  help += japanese ? kFilesJapanese : kFilesEnglish;
  return help;
}

// `arguments` are the program's arguments after its name, as UTF-8 (on
// Windows, as NativeToUtf8 made them from the system's UTF-16).
int Run(const std::vector<std::string>& args) {
  const CommandLine arguments = ParseCommandLine(args);
  if (!arguments.error.empty()) {
    WriteText(stderr, "mendora-cli: " + arguments.error + "\n" + std::string(kUsage));
    return kExitUsage;
  }
  const Language language = LanguageFromEnvironment();
  if (arguments.help) {
    WriteText(stdout, HelpText(language));
    return kExitSuccess;
  }
  if (arguments.version) {
    WriteText(stdout, "mendora-cli " + std::string(kProductVersion) + "\n");
    return kExitSuccess;
  }

  std::error_code error;
  const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
  const auto absolute = [&](const std::string& argument) -> std::optional<std::filesystem::path> {
    const NativeString file = Utf8ToNative(argument);
    if (error && !std::filesystem::path(file).is_absolute()) {
      WriteText(stderr, "mendora-cli: cannot determine the working directory: " + error.message() + "\n");
      return std::nullopt;
    }
    return MakeAbsolute(file, workingDirectory);
  };
  std::vector<std::filesystem::path> paths;
  for (const std::string& argument : arguments.paths) {
    std::optional<std::filesystem::path> path = absolute(argument);
    if (!path) return kExitStopped;
    paths.push_back(std::move(*path));
  }
  BatchEnvironment environment;
  if (!arguments.output.empty()) {
    std::optional<std::filesystem::path> output = absolute(arguments.output);
    if (!output) return kExitStopped;
    // A folder that does not exist yet is made by the batch; anything else
    // standing under the name is a mistake in the command.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(*output, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
      WriteText(stderr, "mendora-cli: --output: '" + arguments.output + "' is not a folder\n" +
                            std::string(kUsage));
      return kExitUsage;
    }
    environment.choices.outputFolder = std::move(*output);
  }
  environment.choices.repairAgain = arguments.again;

  // The progress line only on a terminal, and not with --quiet.
  const bool showProgress = !arguments.quiet && IsTerminal(stderr);
  // After the progress line's text the notice starts on a line of its own.
  InstallStopSignals((showProgress ? "\n" : "") + MessageText(language, kStoppingNotice) +
                     "\n");
  environment.language = language;
  environment.stopRequest = &StopRequest();

  ProgressLine progressLine(stderr, language);
  ProgressLine* const progress = showProgress ? &progressLine : nullptr;
  TerminalView terminal(stdout, stderr, progress, {IsTerminal(stdout), language, paths});
  JsonView json(stdout, stderr, arguments.check, progress);
  BatchObserver& view = arguments.json ? static_cast<BatchObserver&>(json) : terminal;
  const BatchOutcome outcome = arguments.check ? RunCheck(paths, view, environment)
                                               : RunDrop(paths, view, environment);
  return ExitStatus(outcome);
}

}  // namespace
}  // namespace mendora

namespace {

// What a batch of one repair needs at least, with its buffers (1 MiB).
constexpr std::size_t kStartupHeadroom = 1024 * 1024;

// Too little memory to start: said without allocating.
int OutOfMemoryAtStart() {
  std::fputs("mendora-cli: out of memory\n", stderr);
  return mendora::kExitStopped;
}

// Under a tight memory limit the program may load but have too little left
// to raise and handle an exception at all (the runtime's emergency reserve
// could not be set up either): the first failed allocation would then end
// it with an abort. Some headroom is asked for up front instead, before
// anything else of the program is made (the option parser's own objects
// allocate as the program starts): this runs before every other
// initializer, and a lack of it is reported like any other lack of memory.
struct StartupHeadroom {
  StartupHeadroom() noexcept {
    void* headroom = std::malloc(kStartupHeadroom);
    if (headroom == nullptr) std::_Exit(OutOfMemoryAtStart());
    std::free(headroom);
  }
};
[[gnu::init_priority(101)]] const StartupHeadroom startupHeadroom;

int Main(std::vector<std::string> arguments) {
  mendora::IgnoreWriteLimitSignals();
  mendora::PrepareStandardStreams();
  try {
    return mendora::Run(arguments);
  } catch (const std::bad_alloc&) {
    // Nothing here may allocate: the text is written as it stands. A repair
    // in hand was dropped whole by its own cleanup on the way out.
    std::fputs("mendora-cli: out of memory: the batch was stopped.\n", stderr);
    return mendora::kExitStopped;
  }
}

}  // namespace

#ifdef _WIN32
// The arguments as the system holds them, UTF-16: every name reaches the
// batch whole, whatever the code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  try {
    for (int i = 1; i < argc; ++i) arguments.push_back(mendora::NativeToUtf8(argv[i]));
  } catch (const std::bad_alloc&) {
    return OutOfMemoryAtStart();
  }
  return Main(std::move(arguments));
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  try {
    arguments.assign(argv + 1, argv + argc);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryAtStart();
  }
  return Main(std::move(arguments));
}
#endif
