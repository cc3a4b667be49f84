#!/usr/bin/env bash
# Installs the Debian packages tslink needs to build, run and test, when any
# is missing. Sourced by run.sh and test.sh.
set -euo pipefail

TSLINK_BUILD_PACKAGES=(
  build-essential cmake pkg-config libcli11-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  qt6-qpa-plugins libqt6svg6
  fonts-liberation fonts-wqy-microhei fonts-noto-cjk
  libgdal-dev libsqlite3-dev
)
TSLINK_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-ezdxf gdal-bin xvfb xauth xdotool xclip x11-utils imagemagick poppler-utils locales
  clang libclang-rt-14-dev
  sqlite3 libxml2-utils python3-pyshp time
  lintian groff-base
  totalopenstation
)

# The Windows build of tslink-cli and its tests under Wine.
TSLINK_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest python3)

tslink_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
