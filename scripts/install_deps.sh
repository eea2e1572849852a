#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
# Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git zip unzip
  libcpp-httplib-dev libssl-dev openssl libcurl4-openssl-dev nlohmann-json3-dev
  libicu-dev libpcre2-dev libzip-dev libpugixml-dev
  poppler-utils poppler-data libpoppler-cpp-dev libcairo2-dev libpng-dev libfreetype-dev libfontconfig-dev
  libreoffice-writer-nogui fonts-dejavu-core
  fonts-roboto-unhinted
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev
  python3 python3-docx python3-jsonschema libxml2-utils curl jq util-linux
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
