#!/usr/bin/env bash
# Installs the Debian packages the builds, the tools and the tests need.
# As root it installs what is missing; otherwise it prints the command.
set -euo pipefail
packages=(
  cmake ninja-build g++ make python3 pkg-config gdb-multiarch
  gcc-arm-none-eabi binutils-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libfreetype-dev libjpeg-dev libtinyxml2-dev zlib1g-dev
  libunicorn-dev libelf-dev libdw-dev libsigrok-dev valgrind
  clang libclang-rt-14-dev mold
  fonts-unifont xfonts-base xfonts-wqy fonts-wqy-zenhei fonts-wqy-microhei
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libwebp-dev xvfb xauth sigrok-cli chromium python3-pil
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "missing packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
