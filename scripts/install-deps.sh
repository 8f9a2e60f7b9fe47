#!/usr/bin/env bash
# Installs the Debian packages Mendora needs to build, test and run.
# Idempotent: when everything is installed already it changes nothing and
# does not touch the network.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev
  qt6-base-dev
  libcli11-dev nlohmann-json3-dev
  xvfb xauth fonts-dejavu-core fonts-noto-cjk
  clang libclang-rt-14-dev
  time
  qt6-translations-l10n
  desktop-file-utils appstream lintian man-db dpkg-dev file xdotool
  fuse3 fusefat exfat-fuse dosfstools exfatprogs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo." >&2; exit 1; }
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
