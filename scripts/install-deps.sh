#!/usr/bin/env bash
# Installs what the terminal needs to build, run and test: Debian packages that are missing, then
# the pinned npm packages. Safe to run again; it only installs what is not there.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libbrotli-dev brotli libsecret-1-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libicu-dev libpng-dev
  wabt
  chromium xvfb xauth xdg-utils fonts-noto-cjk fonts-inter xdotool
)

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The pinned front-end packages and the browser driver (never a browser download of its own).
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
