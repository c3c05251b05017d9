#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: packages that are
# already installed are skipped, so a second run costs only a dpkg query.
#   tools/setup-deps.sh [GROUP...]    no group: every group
# Groups:
#   build     build both programs and run every test (tools/test.sh, tools/start.sh)
#   package   the desktop entry, the file type, the man page, the completion and
#             the Debian package (tools/check-install.sh; dpkg-shlibdeps
#             computes the package's dependencies)
#   windows   the Windows cross build, GoogleTest's sources for it, wine to run
#             it, and its installer (makensis)
#   drive     a user's clicks and keys on a virtual display, and screenshots
#             (tools/drive-window.sh: xdotool, xclip, ImageMagick's import)
#   sanitize  clang and its sanitizer runtimes (tools/sanitize.sh)
#   gltf      the real glTF clients: Blender, and Node.js for the Khronos
#             validator (tools/ci-gltf-clients.sh)
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build package windows drive sanitize gltf)

packages=()
for group in "${groups[@]}"; do
  case $group in
    build)
      packages+=(cmake g++ ninja-build pkg-config
        qt6-base-dev qt6-translations-l10n qt6-l10n-tools libqt6opengl6-dev libgl-dev
        fonts-dejavu-core fonts-dejavu-extra fonts-wine
        libjpeg-dev libpng-dev libdeflate-dev
        libcli11-dev libtomlplusplus-dev nlohmann-json3-dev libxxhash-dev
        libgtest-dev libgmock-dev libbenchmark-dev libsquish-dev libstb-dev
        xvfb xauth libgl1-mesa-dri) ;;
    package)
      packages+=(dpkg-dev desktop-file-utils libxml2-utils shared-mime-info libglib2.0-bin bash-completion file
        groff-base) ;;
    windows)
      packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 nsis) ;;
    drive)
      packages+=(xdotool xclip imagemagick) ;;
    sanitize)
      packages+=(clang libclang-rt-14-dev) ;;
    gltf)
      packages+=(blender python3-numpy)
      # A machine may have a Node.js of its own; Debian's otherwise.
      command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm) ;;
    *)
      echo "setup-deps: no group '$group' (build, package, windows, drive, sanitize, gltf)" >&2
      exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
