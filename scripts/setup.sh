#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need; skips what is present.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev libqt5svg5-dev qt5-qmake qttranslations5-l10n
  libgeos-dev libqhull-dev libcgal-dev libgmp-dev libmpfr-dev libproj-dev proj-data
  libpolyclipping-dev rapidjson-dev proj-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth python3 python3-ezdxf python3-matplotlib python3-numpy python3-pil python3-shapely poppler-utils gdal-bin
  fonts-liberation fonts-open-sans fonts-wqy-microhei fonts-dejavu-core fonts-dejavu-extra imagemagick
  xdotool
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
