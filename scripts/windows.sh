#!/usr/bin/env bash
# Builds Mendora for 64-bit Windows on Debian 12 and tests it under Wine:
# the core, mendora-cli.exe and the tests, cross-compiled with MinGW-w64
# (cmake/mingw-w64-x86_64.cmake). The window there is mendora.exe, the
# native Win32 one (win32/); the Qt window is not built here.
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
#   package    zips mendora-cli.exe, README.md and the notices into
#              build-windows/mendora-cli-VERSION-windows-x86_64.zip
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
    zip
    icoutils
    xvfb xauth fonts-noto-cjk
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

stage_package() {
  local exe=$build/mendora-cli.exe version name folder
  [ -f "$exe" ] || { echo "No $exe: run the build stage first." >&2; exit 1; }
  cmake -DOBJDUMP="$triple-objdump" -DFILE="$exe" -P "$root/cmake/CheckWindowsImports.cmake"
  version=$(sed -n 's/^project(Mendora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  name=mendora-cli-$version-windows-x86_64
  folder=$build/package/$name
  echo "== package: $build/$name.zip"
  rm -rf "$build/package" "$build/$name.zip"
  mkdir -p "$folder"
  "$triple-strip" -o "$folder/mendora-cli.exe" "$exe"
  # Text files with CR LF line ends, as Windows' own.
  sed 's/$/\r/' "$root/README.md" >"$folder/README.md"
  sed 's/$/\r/' "$root/resources/Notices.txt" >"$folder/Notices.txt"
  sed 's/$/\r/' "$root/resources/NoticesWindows.txt" >"$folder/NoticesWindows.txt"
  (cd "$build/package" && zip -q -X -r "$build/$name.zip" "$name")
}

all_stages=(deps libjpeg configure build test compare package)
stages=("$@")
if [ ${#stages[@]} -eq 0 ]; then
  stages=("${all_stages[@]}")
fi
for stage in "${stages[@]}"; do
  case "$stage" in
    deps | libjpeg | configure | build | test | compare | package) ;;
    *) echo "usage: $0 [${all_stages[*]}]..." >&2; exit 2 ;;
  esac
done
for stage in "${stages[@]}"; do
  "stage_$stage"
done
echo "== windows: stages passed: ${stages[*]}"
