#!/usr/bin/env bash
# Cross-builds the window, UnitPack.exe, for 64-bit Windows against the
# static Qt of tools/build-qt-windows.sh (built first if it is not there),
# checks that it is one file with its icon and version, and runs the
# window's suites under wine.
#   tools/test-windows-window.sh [build folder, default build-windows-gui]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows-gui}
root=$PWD
fail() { echo "test-windows-window: $*" >&2; exit 1; }

qt=$(bash tools/build-qt-windows.sh)

export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

echo "== GoogleTest for Windows"
gtest=$root/$build/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$build/googletest-build" -j2 --target install >/dev/null
fi

echo "== build the window"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DQT_HOST_PATH=/usr -DGTest_DIR="$gtest/lib/cmake/GTest" -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
# The window's suites run on Qt's offscreen platform; the 3D view's on a
# virtual display with the windows platform. Left out, and why:
#   app_TranslationsTest runs lupdate, a Linux program, on the sources: the
#     Linux suite does that.
suites=(
  dialogs_AskTextTest dialogs_ErrorBoxTest dialogs_ImageTest dialogs_MessageBoxTest dialogs_OpenPictureDialogTest
  app_AboutWindowTest app_LanguageTest app_MainWindowTest app_PagesTest app_StartupTest app_UnitFileTest
)
cmake --build "$build" -j2 --target UnitPack quorin app_ModelViewTest "${suites[@]}"
unitpack=$root/$build/app/UnitPack.exe

echo "== UnitPack.exe"
bash tools/check-windows-imports.sh "$unitpack"
headers=$(x86_64-w64-mingw32-objdump -p "$unitpack")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "UnitPack.exe would open a console"
# The resources as windres reads them back: the icon and the version.
resources=$(x86_64-w64-mingw32-windres -i "$unitpack" -O rc 2>/dev/null)
grep -q "^1 14 /\* RT_GROUP_ICON \*/" <<<"$resources" || fail "UnitPack.exe has no icon"
grep -q 'VALUE "FileVersion"' <<<"$resources" || fail "UnitPack.exe has no version"
echo "UnitPack.exe: $(stat -c %s "$unitpack") bytes, Windows GUI, icon and version $(sed -n 's/.*VALUE "FileVersion", "\(.*\)".*/\1/p' <<<"$resources")"

echo "== the window's suites under wine"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1 || fail "wine does not start"
# wine hands no QT_ variable of ours to a program, but a program takes its
# environment from the registry too: QtTest writes to the console we give
# it, and the offscreen platform reads its fonts from wine's own folder of
# them (Tahoma, MS Sans Serif), the faces wine's Windows has: the prefix's
# C:\windows\Fonts is empty.
wine reg add 'HKCU\Environment' /v QT_ASSUME_STDERR_HAS_CONSOLE /d 1 /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "$(winepath -w /usr/share/wine/fonts 2>/dev/null)" /f >/dev/null 2>&1
pattern="^($(IFS='|'; echo "${suites[*]}"))\$"
ctest --test-dir "$build" --output-on-failure -j2 -R "$pattern" --repeat until-pass:2
# The 3D view's suite on a virtual display: wine's desktop must start there,
# so the server started without a display goes first.
wineserver -k
wineserver -w
ctest --test-dir "$build" --output-on-failure -R '^app_ModelViewTest$'
echo "== the window driven as a user, its package against quorin build's"
[ -x build/cli/quorin ] || cmake --build build --target quorin >/dev/null 2>&1 ||
  fail "the Linux quorin (build/cli/quorin) is needed: run tools/test.sh first"
bash tools/drive-window.sh windows "$build" "$root/$build/drive"
echo "== the Windows archive and installer"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f "$build"/quorin-*-windows-x64.zip
(cd "$build" && cpack -G ZIP >/dev/null) || fail "cpack failed"
zip=$build/quorin-$version-windows-x64.zip
python3 - "$zip" <<'PY' || fail "the archive does not hold the two programs, the README and the licences"
import sys, zipfile
entries = zipfile.ZipFile(sys.argv[1]).infolist()
for entry in entries:
    print(f"{entry.file_size:>10}  {entry.filename}")
names = sorted(entry.filename.split("/", 1)[-1] for entry in entries)
sys.exit(names != ["LICENSE.txt", "Qt-COPYRIGHT.txt", "Qt-LICENSE-GPL-3.txt", "Qt-LICENSE-LGPL-3.txt",
                   "README.md", "UnitPack.exe", "quorin.exe"])
PY
stage=$(mktemp -d)
cmake --install "$build" --prefix "$stage" --strip >/dev/null
setup=$root/$build/quorin-$version-windows-x64-setup.exe
makensis -V2 -DSTAGE="$stage" -DVERSION="$version" -DICON="$root/dist/icons/quorin-unit-packer.ico" \
  -DOUTFILE="$setup" dist/windows/installer.nsi || fail "makensis failed"
rm -rf "$stage"
echo "$(basename "$setup"): $(stat -c %s "$setup") bytes"

echo "== install, start and uninstall under wine"
folder="$WINEPREFIX/drive_c/Program Files/Quorin Unit Packer"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorin Unit Packer.lnk"
wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the silent install failed"
for file in UnitPack.exe quorin.exe Uninstall.exe README.md LICENSE.txt Qt-LICENSE-LGPL-3.txt; do
  [ -f "$folder/$file" ] || fail "the install left out $file"
done
[ -f "$menu" ] || fail "the install made no Start-menu entry"
registry() { wine reg query "$1" /ve 2>/dev/null | sed -n 's/^\s*(Default)\s*REG_SZ\s*//p' | tr -d '\r'; }
[ "$(registry 'HKLM\Software\Classes\.quorin')" = QuorinUnitPacker.Package ] || fail ".quorin is not registered"
open=$(registry 'HKLM\Software\Classes\QuorinUnitPacker.Package\shell\open\command')
[ "$open" = '"C:\Program Files\Quorin Unit Packer\UnitPack.exe" "%1"' ] || fail "a .quorin opens with: $open"
icon=$(registry 'HKLM\Software\Classes\QuorinUnitPacker.Package\DefaultIcon')
[ "$icon" = 'C:\Program Files\Quorin Unit Packer\UnitPack.exe,0' ] || fail "a .quorin has the icon: $icon"
echo "installed: the files, the Start-menu entry and the .quorin type ($open)"
# The installed quorin.exe runs; a package opened as Explorer opens it starts
# the window with the package's path.
work=$(mktemp -d)
wine "$folder/quorin.exe" build "$root/examples/hastati/unit.toml" -o "$work/unit.quorin" </dev/null >/dev/null 2>&1 ||
  fail "the installed quorin.exe builds no package"
wine cmd /c start "" "$(winepath -w "$work/unit.quorin" 2>/dev/null)" </dev/null >/dev/null 2>&1
window=
for _ in $(seq 60); do
  window=$(ps -eo pid=,args= | sed "s/^ *//" | grep -F 'UnitPack.exe' | grep -F 'unit.quorin' | grep -v grep | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "opening a .quorin started no UnitPack.exe"
echo "opening a .quorin started: ${window#* }"
kill "$(awk '{print $1}' <<<"$window")"
rm -rf "$work"
wine "$folder/Uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the silent uninstall failed"
# The uninstaller goes on from a copy of itself in the temporary folder.
for _ in $(seq 120); do [ -e "$folder" ] || break; sleep 0.5; done
[ ! -e "$folder" ] || fail "the uninstall left $(ls "$folder")"
[ ! -e "$menu" ] || fail "the uninstall left the Start-menu entry"
for key in .quorin QuorinUnitPacker.Package; do
  ! wine reg query "HKLM\Software\Classes\$key" >/dev/null 2>&1 || fail "the uninstall left the key $key"
done
! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorinUnitPacker' >/dev/null 2>&1 ||
  fail "the uninstall left its entry among the installed programs"
echo "uninstalled: nothing left"
echo "test-windows-window: all checks passed"
