#!/usr/bin/env bash
# Builds Mendora for 64-bit Windows on Debian 12 and tests it under Wine:
# the core, mendora-cli.exe and the tests, cross-compiled with MinGW-w64
# (cmake/mingw-w64-x86_64.cmake), with mendora.exe, the native Win32
# window (win32/), and packs them as a zip and a per-user installer. The Qt
# window is not built here.
#
#   scripts/windows.sh [STAGE...]
#
# Stages, all of them in this order by default:
#   deps       installs the Debian packages (with sudo unless root) and
#              generates the ja_JP.UTF-8 locale Wine needs for Japanese
#   libjpeg    fetches Debian's source package of libjpeg-turbo (the version
#              of the Linux build, 2.1.5) with apt-get source, adding a
#              deb-src entry for the machine's Debian suites when there is
#              none, and builds it static for Windows with the options of
#              Debian's build that decide the bytes it writes; a second run
#              reuses it
#   configure  configures build-windows/ (checks the toolchain and libjpeg:
#              cmake/WindowsChecks.cmake)
#   build      builds it: build-windows/mendora-cli.exe and mendora.exe
#   test       runs every test under Wine through CTest, on a display
#              (xvfb-run when there is none: the window's tests)
#   compare    runs mendora-cli.exe under Wine and the Linux build of
#              mendora-cli (built here, in build-windows/linux) on the
#              README's samples: the same lines (apart from CR LF), the same
#              exit statuses, byte-identical repairs, and run logs that differ
#              only in the form of their paths and their time stamps
#   package    zips the programs (mendora.exe, the window, and
#              mendora-cli.exe), stripped, the Windows
#              READMEs (packaging/windows/README-Windows*.txt) and the notices
#              into build-windows/mendora-VERSION-windows-x86_64.zip, and
#              builds the installer of the same files beside it,
#              mendora-VERSION-windows-x86_64-setup.exe (NSIS:
#              packaging/windows/mendora.nsi); both are made twice and must
#              come out byte-identical
#   install    installs an older version built from the same script, then
#              this one over it, silently (/S) into a fresh Wine prefix
#              (build-windows/install/wine); checks the installed files, the
#              Start-menu entries' targets (run with --version), the
#              registry entries ("Open with" for .zef and .zem, never
#              their default program), then
#              uninstalls silently and checks that no file, Start-menu entry
#              or registry key of Mendora's is left, and that another
#              program's entries for .zef are kept; then installs in a
#              Japanese session (the console's entry under its Japanese
#              name) and uninstalls in an English one
#
# Environment:
#   MENDORA_WINDOWS_BUILD  build folder (build-windows)
#   MENDORA_WINDOWS_DEPS   where libjpeg-turbo is fetched and built
#                          (build-windows/deps)
#   JOBS                   parallel jobs (nproc)
#   MENDORA_WINDOWS_TESTS  only the tests whose names match this regular
#                          expression (ctest -R), e.g. the platform layer's:
#                          'SourceFile|OutputFile|Publish|HiddenTemporary|WriteHooks|WindowsPath'
#   WINEPREFIX             Wine prefix of the tests (build-windows/wine)
#   SOURCE_DATE_EPOCH      the time the package's files carry, also in the
#                          programs' PE headers (default: the last commit's
#                          time in a git checkout, else CMakeLists.txt's):
#                          two packages of one commit are byte-identical
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=$(realpath -m "${MENDORA_WINDOWS_BUILD:-build-windows}")
deps=$(realpath -m "${MENDORA_WINDOWS_DEPS:-$build/deps}")
prefix=$deps/mingw64
jobs=${JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32

export MENDORA_WINDOWS_PREFIX=$prefix
export WINEPREFIX=${WINEPREFIX:-$build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Wine Mono or Gecko when the prefix is made, and no
# entries written into the host's menus (winemenubuilder).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}

# libjpeg-turbo as Debian builds it for amd64 (debian/rules): the libjpeg 6b
# interface (WITH_JPEG7, WITH_JPEG8 off), arithmetic coding and the memory
# source and destination (upstream defaults, kept), the SIMD code (NASM) and
# -O2. The SIMD and plain C code give identical integer results; only the
# float DCT, which Mendora does not use, differs between them. What Mendora
# leaves out changes no byte: the shared library, TurboJPEG, Java.
# cmake/WindowsChecks.cmake compares the output with Debian's library.
libjpeg_options=(
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS=-O2
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON
  -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF -DWITH_12BIT=OFF
  -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON -DWITH_MEM_SRCDST=ON
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
)
libjpeg_upstream=2.1.5

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo." >&2; exit 1; }
  as_root=(sudo)
fi

stage_deps() {
  echo "== deps: installing what is missing"
  local packages=(
    cmake make
    g++ libjpeg62-turbo-dev
    g++-mingw-w64-x86-64-posix nasm
    wine wine64
    googletest
    libcli11-dev nlohmann-json3-dev
    locales
    dpkg-dev xz-utils
    zip nsis
    icoutils
    xvfb xauth fonts-noto-cjk
    # the real X11 drop on the window: xdotool, and Qt 6 for the drag source
    xdotool qt6-base-dev
  )
  local missing=() p
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"
  fi
  # Wine takes the UI language from the Unix locale only when that locale
  # exists: LANG=ja_JP.UTF-8 then gives Japanese (0x0411), LC_ALL=C English.
  if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
    echo "Generating the ja_JP.UTF-8 locale"
    if grep -q '^# *ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
      "${as_root[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
      echo 'ja_JP.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${as_root[@]}" locale-gen >/dev/null
  fi
}

# APT's source lists of each format that exist.
one_line_lists() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$f" ]; then echo "$f"; fi
  done
}
deb822_lists() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ]; then echo "$f"; fi
  done
}

# Prints the files named on standard input one after another (nothing for none).
concatenate() {
  local f
  while IFS= read -r f; do
    cat "$f"
    echo
  done
}

# True when APT has any deb-src entry.
have_deb_src() {
  one_line_lists | concatenate | grep -E '^[[:space:]]*deb-src[[:space:]]' >/dev/null ||
    awk 'BEGIN { RS = ""; FS = "\n"; found = 0 }
         {
           enabled = 1; src = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^Enabled:[[:space:]]*no/) enabled = 0
             if ($i ~ /^Types:/ && $i ~ /[[:space:]]deb-src([[:space:]]|$)/) src = 1
           }
           if (enabled && src) found = 1
         }
         END { exit found ? 0 : 1 }' <(deb822_lists | concatenate)
}

# Adds deb-src entries for the suites of the machine's Debian release (its
# codename and codename-*), from the same archives as its deb entries, in
# the format each was written in.
add_deb_src() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  local lines stanzas
  lines=$(one_line_lists | concatenate |
    awk -v c="$codename" '
      $1 == "deb" {
        i = 2
        if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        suite = $(i + 1)
        if (suite == c || index(suite, c "-") == 1) { sub(/^[[:space:]]*deb/, "deb-src"); print }
      }')
  stanzas=$(deb822_lists | concatenate |
    awk -v c="$codename" '
      BEGIN { RS = ""; FS = "\n" }
      {
        deb = 0; enabled = 1; ours = 0; out = ""
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          if (line ~ /^Types:/) { if (line ~ /[[:space:]]deb([[:space:]]|$)/) deb = 1; continue }
          if (line ~ /^Enabled:[[:space:]]*no/) enabled = 0
          if (line ~ /^Suites:/) {
            n = split(substr(line, 8), s, /[[:space:]]+/)
            for (j = 1; j <= n; j++) if (s[j] == c || index(s[j], c "-") == 1) ours = 1
          }
          out = out line "\n"
        }
        if (deb && enabled && ours) printf "Types: deb-src\n%s\n", out
      }')
  if [ -z "$lines" ] && [ -z "$stanzas" ]; then
    echo "No deb entry for Debian $codename found in /etc/apt: add a deb-src entry by hand." >&2
    exit 1
  fi
  if [ -n "$lines" ]; then
    echo "Adding /etc/apt/sources.list.d/mendora-deb-src.list"
    printf '# Added by Mendora scripts/windows.sh for apt-get source libjpeg-turbo\n%s\n' "$lines" |
      "${as_root[@]}" tee /etc/apt/sources.list.d/mendora-deb-src.list >/dev/null
  fi
  if [ -n "$stanzas" ]; then
    echo "Adding /etc/apt/sources.list.d/mendora-deb-src.sources"
    printf '# Added by Mendora scripts/windows.sh for apt-get source libjpeg-turbo\n%s\n' "$stanzas" |
      "${as_root[@]}" tee /etc/apt/sources.list.d/mendora-deb-src.sources >/dev/null
  fi
}

# The Debian version of libjpeg-turbo to build: that of the Linux build's
# library when it is installed, else the newest APT knows.
libjpeg_debian_version() {
  dpkg-query -W -f='${Status} ${source:Version}\n' libjpeg62-turbo-dev 2>/dev/null |
    sed -n 's/^install ok installed //p'
}

# True when APT knows the source package libjpeg-turbo (in version $1 if given).
apt_knows_libjpeg_source() {
  local versions
  versions=$(apt-cache showsrc libjpeg-turbo 2>/dev/null | sed -n 's/^Version: //p')
  if [ -n "$1" ]; then
    grep -qxF "$1" <<<"$versions"
  else
    [ -n "$versions" ]
  fi
}

fetch_libjpeg_source() {
  local want=$1
  if ! apt_knows_libjpeg_source "$want"; then
    if ! have_deb_src; then
      add_deb_src
    fi
    "${as_root[@]}" apt-get update -qq
    if ! apt_knows_libjpeg_source "$want"; then
      echo "APT knows no source package libjpeg-turbo ${want}: check the deb-src entries." >&2
      exit 1
    fi
  fi
  rm -rf "$deps/src"
  mkdir -p "$deps/src"
  (cd "$deps/src" && apt-get source -qq --only-source "libjpeg-turbo${want:+=$want}")
}

stage_libjpeg() {
  local want srcdir version stamp
  want=$(libjpeg_debian_version)
  srcdir=$deps/src/libjpeg-turbo-$libjpeg_upstream
  if [ ! -f "$srcdir/debian/changelog" ] ||
     { [ -n "$want" ] && [ "$(dpkg-parsechangelog -l "$srcdir/debian/changelog" -S Version)" != "$want" ]; }; then
    echo "== libjpeg: fetching Debian's source of libjpeg-turbo ${want:-(newest)} into $deps/src"
    fetch_libjpeg_source "$want"
  fi
  if [ ! -f "$srcdir/debian/changelog" ]; then
    echo "Debian's libjpeg-turbo is not $libjpeg_upstream: $(ls "$deps/src")" >&2
    exit 1
  fi
  version=$(dpkg-parsechangelog -l "$srcdir/debian/changelog" -S Version)
  stamp="libjpeg-turbo $version; ${libjpeg_options[*]}; $(sha256sum "$toolchain" | cut -d' ' -f1)"
  if [ -f "$prefix/lib/libjpeg.a" ] && [ "$(cat "$prefix/mendora-libjpeg.stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "== libjpeg: reusing libjpeg-turbo $version for Windows in $prefix"
    return
  fi
  echo "== libjpeg: building libjpeg-turbo $version for Windows into $prefix"
  rm -rf "$deps/libjpeg-build" "$prefix"
  cmake -S "$srcdir" -B "$deps/libjpeg-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${libjpeg_options[@]}" >"$deps/libjpeg-configure.log"
  nice -n 10 cmake --build "$deps/libjpeg-build" -j"$jobs" >"$deps/libjpeg-build.log"
  cmake --install "$deps/libjpeg-build" >/dev/null
  echo "$stamp" >"$prefix/mendora-libjpeg.stamp"
  rm -rf "$deps/libjpeg-build"
}

# The header-only libraries of mendora-cli (CLI11, nlohmann-json) serve every
# platform as Debian installs them, but a cross build looks for packages in
# the MinGW roots only (and must never see /usr/include). Their headers and
# CMake package files (which find the headers relative to themselves) are
# copied into the prefix.
copy_header_only_packages() {
  local package header cmake_dir
  for package in CLI11:CLI nlohmann_json:nlohmann; do
    cmake_dir=/usr/share/cmake/${package%%:*}
    header=/usr/include/${package##*:}
    [ -d "$cmake_dir" ] && [ -d "$header" ] || {
      echo "missing $cmake_dir or $header (run the deps stage)" >&2; return 1; }
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    rm -rf "$prefix/include/${package##*:}" "$prefix/share/cmake/${package%%:*}"
    cp -a "$header" "$prefix/include/"
    cp -a "$cmake_dir" "$prefix/share/cmake/"
  done
}

stage_configure() {
  echo "== configure: $build (MinGW-w64, RelWithDebInfo, without the Qt window)"
  copy_header_only_packages
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DMENDORA_WINDOWS_PREFIX="$prefix" -DMENDORA_BUILD_SHELL=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMENDORA_WERROR=ON
}

stage_build() {
  echo "== build: $build"
  # The platform layer and its tests first, on their own: they need nothing
  # else of the core, so they build (and their tests can run) even while a
  # part of the rest does not.
  nice -n 10 cmake --build "$build" -j"$jobs" --target mendora_io mendora_io_tests
  nice -n 10 cmake --build "$build" -j"$jobs"
}

# Makes the Wine prefix when there is none, and starts one Wine server for
# the stage (this prefix's only): each program then starts in a tenth of a
# second instead of two. Wine's own background programs (services.exe,
# explorer.exe, ...) are started here, detached from any output: started by
# the first program run, they would inherit its output pipe and keep it
# open, and whoever reads it (CTest) would wait on it until its timeout.
start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== creating the Wine prefix $WINEPREFIX (about 15 s)"
    wineboot -i 2>/dev/null
    wineserver -w
  fi
  wineserver -p 2>/dev/null || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

stage_test() {
  # The window's tests need a display: without one, the stage runs again
  # under a virtual X server of its own (never a Wine virtual desktop, which
  # drops would not reach).
  if [ -z "${DISPLAY:-}" ]; then
    echo "== test: no display; running the stage under xvfb-run"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/windows.sh" test
    return
  fi
  start_wine
  echo "== test: running every test under Wine"
  local status=0 selection=()
  if [ -n "${MENDORA_WINDOWS_TESTS:-}" ]; then selection=(-R "$MENDORA_WINDOWS_TESTS"); fi
  # Wine now and then fails to start a program at all (it ends at once,
  # printing nothing, under the load of a full CI run); a test is run again
  # when it fails, and fails only when it fails three times. CTest lists the
  # tests that needed another run.
  (cd "$build" && nice -n 10 ctest --output-on-failure -j"$jobs" --repeat until-pass:3 \
    "${selection[@]}") || status=$?
  wineserver -k || true
  return "$status"
}

# Runs mendora-cli ($1: linux or windows) in $2 with the arguments after,
# in English; its standard output goes to $2.out, its exit status to
# $2.status.
run_side() {
  local side=$1 folder=$2
  shift 2
  local status=0
  if [ "$side" = linux ]; then
    (cd "$folder" && LC_ALL=C.UTF-8 "$build/linux/mendora-cli" "$@") >"$folder.out" || status=$?
  else
    (cd "$folder" && LC_ALL=C.UTF-8 wine "$build/mendora-cli.exe" "$@") >"$folder.out" || status=$?
  fi
  echo "$status" >"$folder.status"
}

# A run log with its time stamps and the folder of its paths made neutral,
# its separators '/' and its line ends LF.
neutral_log() {
  local folder=$1
  tr -d '\r' <"$(ls "$folder"/Mendora_*.log)" |
    sed -E 's/^[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}$/TIME/; 1s/^\xEF\xBB\xBF[0-9]{8} [0-9:]{8}$/BOM TIME/' |
    LINUX_FOLDER=$folder WINDOWS_FOLDER=$(printf '%s' "Z:$folder" | tr '/' '\\') awk '
      BEGIN { a = ENVIRON["LINUX_FOLDER"]; b = ENVIRON["WINDOWS_FOLDER"] }
      index($0, a) == 1 { $0 = "FOLDER" substr($0, length(a) + 1) }
      index($0, b) == 1 { $0 = "FOLDER" substr($0, length(b) + 1); gsub(/\\/, "/") }
      { print }'
}

stage_compare() {
  local linux=$build/linux work=$build/compare side failed=0
  echo "== compare: the Linux build of mendora-cli for the comparison ($linux)"
  cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMENDORA_BUILD_SHELL=OFF \
    -DBUILD_TESTING=OFF >/dev/null
  nice -n 10 cmake --build "$linux" -j"$jobs" --target mendora-cli >/dev/null
  [ -f "$build/mendora-samples.exe" ] || { echo "No mendora-samples.exe: run the build stage first." >&2; exit 1; }
  start_wine
  echo "== compare: mendora-cli.exe under Wine against mendora-cli, on the README's samples"
  rm -rf "$work"
  mkdir -p "$work"
  for side in linux windows; do
    wine "$build/mendora-samples.exe" "$work/$side" >/dev/null
    run_side "$side" "$work/$side" --check .
    mv "$work/$side.out" "$work/$side-check.out"
    mv "$work/$side.status" "$work/$side-check.status"
    run_side "$side" "$work/$side" sound.zef damaged-level1.zef damaged-level2.zem preview.jpg
  done
  wineserver -k || true
  compare() {  # what, then the command that must succeed
    local what=$1
    shift
    if "$@"; then echo "   same: $what"; else echo "   DIFFERENT: $what" >&2; failed=1; fi
  }
  if grep -q $'[^\r]$' "$work/windows.out" "$work/windows-check.out"; then
    echo "   DIFFERENT: mendora-cli.exe ends a line without CR LF" >&2
    failed=1
  fi
  compare "the lines of --check" cmp -s "$work/linux-check.out" <(tr -d '\r' <"$work/windows-check.out")
  compare "the exit status of --check" cmp -s "$work/linux-check.status" "$work/windows-check.status"
  compare "the lines of the repair" cmp -s "$work/linux.out" <(tr -d '\r' <"$work/windows.out")
  compare "the exit status of the repair" cmp -s "$work/linux.status" "$work/windows.status"
  local file
  for file in damaged-level1_recovered.zef damaged-level2_recovered.zem; do
    compare "$file, byte for byte" cmp -s "$work/linux/$file" "$work/windows/$file"
  done
  compare "the run logs, apart from the form of their paths and their time stamps" \
    cmp -s <(neutral_log "$work/linux") <(neutral_log "$work/windows")
  if [ "$failed" -ne 0 ]; then
    echo "mendora-cli.exe and mendora-cli differ: see $work" >&2
    exit 1
  fi
}

# The time the package's files carry: SOURCE_DATE_EPOCH when set, else the
# last commit's time in a git checkout, else that of CMakeLists.txt.
source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  elif git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$root" log -1 --format=%ct
  else
    stat -c %Y "$root/CMakeLists.txt"
  fi
}

# The version as project() states it (1.0.0.7060) and as it is shown
# (1.0.00.07060).
project_version() {
  sed -n 's/^project(Mendora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}
shown_version() {
  sed -n 's/.*kProductVersion = "\(.*\)";.*/\1/p' "$build/generated/resources/ProjectVersion.h"
}

# The programs of the packages: the window and the command line.
built_programs() { echo mendora.exe mendora-cli.exe; }

package_name() { echo "mendora-$(project_version)-windows-x86_64"; }

# Stages the programs (stripped), the Windows README and the notices (CR LF,
# as Windows' own text files) into $1, every file dated $2.
stage_files() {
  local folder=$1 epoch=$2 program
  mkdir -p "$folder"
  for program in $(built_programs); do
    # strip writes SOURCE_DATE_EPOCH into the PE header instead of the time.
    SOURCE_DATE_EPOCH=$epoch "$triple-strip" -o "$folder/$program" "$build/$program"
  done
  sed 's/$/\r/' "$root/packaging/windows/README-Windows.txt" >"$folder/README-Windows.txt"
  # The Japanese one begins with a byte order mark, by which every Notepad
  # knows it for UTF-8 (older ones take a file without it for the ANSI
  # code page).
  { printf '\357\273\277'; sed 's/$/\r/' "$root/packaging/windows/README-Windows-ja.txt"; } \
    >"$folder/README-Windows-ja.txt"
  sed 's/$/\r/' "$root/resources/Notices.txt" >"$folder/Notices.txt"
  sed 's/$/\r/' "$root/resources/NoticesWindows.txt" >"$folder/NoticesWindows.txt"
  find "$folder" -exec touch -h -d "@$epoch" {} +
}

# Zips the folder $2 of $1 into $3. The same bytes from the same files: no
# extra fields (-X) nor folder entries (-D), the names in one order, the
# times in UTC (a zip holds local times).
make_zip() {
  (cd "$1" && find "$2" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D "$3" -@)
}

# makensis into $2 from the staged folder $1; $3 and $4 override the
# version and its shown form.
make_installer() {
  local folder=$1 out=$2 version=${3:-$(project_version)} shown=${4:-$(shown_version)}
  # The script is UTF-8 (a Japanese name in it), whatever the locale.
  makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DDISPLAY_VERSION="$shown" \
    -DSTAGE="$folder" -DOUTFILE="$out" "$root/packaging/windows/mendora.nsi" >/dev/null
}

stage_package() {
  local program name folder epoch
  for program in $(built_programs); do
    [ -f "$build/$program" ] || { echo "No $build/$program: run the build stage first." >&2; exit 1; }
  done
  for program in $(built_programs); do
    cmake -DOBJDUMP="$triple-objdump" -DFILE="$build/$program" -P "$root/cmake/CheckWindowsImports.cmake"
  done
  epoch=$(source_date_epoch)
  name=$(package_name)
  folder=$build/package/$name
  echo "== package: $build/$name.zip and $build/$name-setup.exe ($(built_programs | xargs), dated $(date -u -d "@$epoch" '+%F %T') UTC)"
  rm -rf "$build/package" "$build/$name.zip" "$build/$name-setup.exe"
  stage_files "$folder" "$epoch"
  # The PE header's time stamp is SOURCE_DATE_EPOCH's, not the build's.
  local stamp
  for program in $(built_programs); do
    stamp=$(TZ=UTC "$triple-objdump" -p "$folder/$program" | sed -n 's/^Time\/Date[[:space:]]*//p')
    [ "$stamp" = "$(TZ=UTC date -d "@$epoch" '+%a %b %e %T %Y')" ] || {
      echo "$program carries the time stamp '$stamp', not that of SOURCE_DATE_EPOCH $epoch" >&2
      exit 1
    }
  done
  make_zip "$build/package" "$name" "$build/$name.zip"
  make_installer "$folder" "$build/$name-setup.exe"
  # Made once more from a new staging: the same bytes, or something in the
  # package depends on the time or the order of the run.
  local again=$build/package/again
  stage_files "$again/$name" "$epoch"
  make_zip "$again" "$name" "$again/$name.zip"
  make_installer "$again/$name" "$again/$name-setup.exe"
  cmp "$build/$name.zip" "$again/$name.zip" && cmp "$build/$name-setup.exe" "$again/$name-setup.exe" || {
    echo "The package is not reproducible: $build/$name.zip or -setup.exe differs from $again" >&2
    exit 1
  }
  rm -rf "$again"
}

# Windows paths of the Wine prefix, as Unix paths.
wine_folder() {  # the variable, e.g. LOCALAPPDATA
  winepath -u "$(wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r')" 2>/dev/null
}

# Waits, at most $1 seconds, until the command after is true.
wait_until() {
  local seconds=$1 waited=0
  shift
  until "$@"; do
    if [ "$waited" -ge $((seconds * 10)) ]; then return 1; fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

install_failed() {
  echo "   FAILED: $*" >&2
  install_status=1
}

# True when the text $1 holds the basic regular expression $2 (any case). (A
# "grep -q" that ends at the first match would fail a pipeline under
# pipefail: its writer is cut off.)
holds() { grep -qi -- "$2" <<<"$1"; }

# The UTF-16 strings of a shortcut (its arguments, its working folder...).
shortcut_strings() { strings -a -el "$1"; strings -a "$1"; }

# Silent install into a fresh Wine prefix, first an older version, then this
# one over it; the Start-menu entries' targets run, the registry entries are
# there; then a silent uninstall leaves nothing behind. Entries of another
# program under .zef and .zem are kept throughout.
stage_install() (
  local name setup work old instdir smprograms key classes status
  name=$(package_name)
  setup=$build/$name-setup.exe
  [ -f "$setup" ] || { echo "No $setup: run the package stage first." >&2; exit 1; }
  work=$build/install
  export WINEPREFIX=$work/wine
  # An English session, whatever this one's; a Japanese install follows.
  export LC_ALL=C.UTF-8 LANG=C.UTF-8
  # Wine makes no menu entries of the host's for the shortcuts.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  rm -rf "$work"
  mkdir -p "$work"
  install_status=0

  echo "== install: an older installer for the upgrade"
  old=$work/old
  stage_files "$old" "$(source_date_epoch)"
  # The older version's mendora-cli.exe is another program: the upgrade
  # must replace it.
  "$triple-strip" -o "$old/mendora-cli.exe" "$build/mendora-samples.exe"
  make_installer "$old" "$work/old-setup.exe" 0.9.0.1 0.9.00.00001

  echo "== install: a fresh Wine prefix $WINEPREFIX"
  start_wine
  key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mendora'
  classes='HKCU\Software\Classes'
  # Another program's "Open with" entry and default for .zef.
  wine reg add "$classes\\.zef" /ve /d Other.Viewer /f >/dev/null 2>&1
  wine reg add "$classes\\.zef\\OpenWithProgids" /v Other.Viewer /t REG_NONE /f >/dev/null 2>&1

  instdir=$(wine_folder LOCALAPPDATA)/Programs/Mendora
  smprograms=$(wine_folder APPDATA)/Microsoft/Windows/Start\ Menu/Programs
  wine "$work/old-setup.exe" /S || install_failed "the older installer exited $?"
  [ -f "$instdir/mendora-cli.exe" ] && cmp -s "$instdir/mendora-cli.exe" "$old/mendora-cli.exe" ||
    install_failed "the older version is not installed in $instdir"
  holds "$(wine reg query "$key" /v DisplayVersion 2>/dev/null)" '0\.9\.00\.00001' ||
    install_failed "the older version is not in Settings > Apps"

  echo "== install: $name-setup.exe /S over it"
  wine "$setup" /S || install_failed "the installer exited $?"
  local file
  for file in $(built_programs) README-Windows.txt README-Windows-ja.txt Notices.txt NoticesWindows.txt; do
    cmp -s "$instdir/$file" "$build/package/$name/$file" || install_failed "$file is not this version's"
  done
  [ -f "$instdir/uninstall.exe" ] || install_failed "no uninstall.exe"
  local version
  version="mendora-cli $(shown_version)"
  [ "$(wine "$instdir/mendora-cli.exe" --version </dev/null | tr -d '\r')" = "$version" ] ||
    install_failed "the installed mendora-cli.exe does not print '$version'"
  holds "$(wine reg query "$key" /v DisplayVersion 2>/dev/null)" "$(shown_version)" ||
    install_failed "Settings > Apps does not show version $(shown_version)"
  holds "$(wine reg query "$key" /v UninstallString 2>/dev/null)" 'Programs\\Mendora\\uninstall\.exe' ||
    install_failed "no UninstallString"

  # The command prompt's shortcut: cmd.exe with mendora-cli.exe on its PATH;
  # its command, run with --version in place of --help.
  local prompt="$smprograms/Mendora Command Prompt.lnk" command
  if [ ! -f "$prompt" ]; then
    install_failed "no Start-menu entry $prompt"
  else
    holds "$(shortcut_strings "$prompt")" 'system32\\cmd\.exe' || install_failed "the prompt does not start cmd.exe"
    command=$(sed -n 's/.*\/k "\(.*\)"$/\1/p' <<<"$(shortcut_strings "$prompt")")
    [ -n "$command" ] || install_failed "the prompt's shortcut holds no command"
    printf '@echo off\r\n%s\r\n' "${command/--help/--version}" >"$work/prompt.bat"
    [ "$(wine cmd /c "$(winepath -w "$work/prompt.bat")" </dev/null 2>/dev/null | tr -d '\r')" = "$version" ] ||
      install_failed "mendora-cli.exe does not run by its name in the prompt ($command)"
  fi

  # The window: its shortcut's target, which answers --version without a
  # window, and "Open with" for .zef and .zem.
  local window="$smprograms/Mendora.lnk"
  holds "$(shortcut_strings "$window" 2>/dev/null)" 'Programs\\Mendora\\mendora\.exe' ||
    install_failed "the Start-menu entry Mendora does not start the installed mendora.exe"
  [ "$(timeout 120 wine "$instdir/mendora.exe" --version </dev/null 2>/dev/null | tr -d '\r')" = \
    "Mendora $(shown_version)" ] || install_failed "the installed mendora.exe does not print its version"
  local extension
  for extension in .zef .zem; do
    wine reg query "$classes\\$extension\\OpenWithProgids" /v Mendora.RawFile >/dev/null 2>&1 ||
      install_failed "$extension has no OpenWithProgids entry Mendora.RawFile"
    wine reg query "$classes\\Applications\\mendora.exe\\SupportedTypes" /v "$extension" >/dev/null 2>&1 ||
      install_failed "mendora.exe does not list $extension in SupportedTypes"
  done
  holds "$(wine reg query "$classes\\Mendora.RawFile\\shell\\open\\command" /ve 2>/dev/null)" \
    'Programs\\Mendora\\mendora\.exe" "%1"' || install_failed "Mendora.RawFile opens nothing"
  # Never the default program; another program's entries kept.
  holds "$(wine reg query "$classes\\.zef" /ve 2>/dev/null)" Other.Viewer ||
    install_failed "the default program of .zef was changed"
  wine reg query "$classes\\.zef\\OpenWithProgids" /v Other.Viewer >/dev/null 2>&1 ||
    install_failed "another program's Open with entry for .zef was removed"

  echo "== install: uninstall.exe /S"
  wine "$instdir/uninstall.exe" /S || install_failed "the uninstaller exited $?"
  # The uninstaller runs on from a copy of itself after its start returns.
  gone() {
    [ ! -e "$instdir" ] && ! wine reg query "$key" >/dev/null 2>&1
  }
  wait_until 120 gone || install_failed "after 120 s, $instdir or the uninstall key is still there"
  [ ! -e "$instdir" ] || install_failed "left behind: $(find "$instdir" | xargs)"
  [ ! -e "$prompt" ] && [ ! -e "$window" ] || install_failed "a Start-menu entry was left behind"
  local left
  for left in "$key" "$classes\\Mendora.RawFile" "$classes\\Applications\\mendora.exe" \
              "$classes\\.zem"; do
    ! wine reg query "$left" >/dev/null 2>&1 || install_failed "left in the registry: $left"
  done
  ! wine reg query "$classes\\.zef\\OpenWithProgids" /v Mendora.RawFile >/dev/null 2>&1 ||
    install_failed "left in the registry: Mendora.RawFile under .zef"
  wine reg query "$classes\\.zef\\OpenWithProgids" /v Other.Viewer >/dev/null 2>&1 &&
    holds "$(wine reg query "$classes\\.zef" /ve 2>/dev/null)" Other.Viewer ||
    install_failed "another program's entries for .zef were removed"

  # In a Japanese session the console's entry has its Japanese name, also
  # over an install in English (whose name goes); an uninstall in English
  # removes it all the same.
  echo "== install: $name-setup.exe /S, then over it in Japanese; uninstall.exe /S in English"
  local promptJa="$smprograms/Mendora コマンド プロンプト.lnk"
  wine "$setup" /S || install_failed "the installer exited $?"
  [ -f "$prompt" ] || install_failed "no Start-menu entry $prompt"
  LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 wine "$setup" /S || install_failed "the installer exited $? in Japanese"
  [ -f "$promptJa" ] || install_failed "no Start-menu entry $promptJa in a Japanese session"
  [ ! -e "$prompt" ] || install_failed "the English name of the console's entry in a Japanese session"
  wine "$instdir/uninstall.exe" /S || install_failed "the uninstaller exited $?"
  wait_until 120 gone || install_failed "after 120 s, $instdir or the uninstall key is still there"
  [ ! -e "$promptJa" ] && [ ! -e "$window" ] || install_failed "a Start-menu entry was left behind"
  wineserver -k || true
  if [ "$install_status" -ne 0 ]; then
    echo "The installer failed its checks: see $work" >&2
    exit 1
  fi
  echo "   installed, upgraded and uninstalled cleanly"
)

all_stages=(deps libjpeg configure build test compare package install)
stages=("$@")
if [ ${#stages[@]} -eq 0 ]; then
  stages=("${all_stages[@]}")
fi
for stage in "${stages[@]}"; do
  case "$stage" in
    deps | libjpeg | configure | build | test | compare | package | install) ;;
    *) echo "usage: $0 [${all_stages[*]}]..." >&2; exit 2 ;;
  esac
done
for stage in "${stages[@]}"; do
  "stage_$stage"
done
echo "== windows: stages passed: ${stages[*]}"
