#!/usr/bin/env bash
# Installs every build and test dependency on Debian 12 (as root, or through sudo).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev libgtk-3-dev
  portaudio19-dev libportmidi-dev
  libcairo2-dev libpango1.0-dev libjpeg-dev
  xvfb xauth x11-utils imagemagick fonts-dejavu-core locales libxtst-dev
  jackd2 sox openssl
  libfftw3-dev libzita-convolver-dev zlib1g-dev
  ardour
  dragonfly-reverb-vst lsp-plugins-vst dpf-plugins-vst zam-plugins
  libjack-jackd2-dev libcairo2-dev fonts-dejavu-core libgtk2.0-0
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections || true
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
