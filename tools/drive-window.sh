#!/usr/bin/env bash
# Drives the window as a user does, with xdotool on a virtual display: fills
# every page with the example unit, adds its texture and card rows through
# the real dialogs, builds the package, saves the unit, opens the package
# again, switches to English, and opens the 3D view and closes it with Escape,
# taking a screenshot at each step. The
# package must equal, byte for byte, what quorin build makes of the same values.
#   tools/drive-window.sh linux   BUILD OUT   build/app/UnitPack against build/cli/quorin
#   tools/drive-window.sh windows BUILD OUT   BUILD/app/UnitPack.exe under wine (WINEPREFIX set up)
# OUT receives the screenshots, the package, the saved unit and the log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
platform=$1
build=$(realpath "$2")
out=$(realpath -m "$3")
fail() {
  [ -n "${DISPLAY:-}" ] && import -window root "$out/failed.png" 2>/dev/null || true
  [ -n "${DISPLAY:-}" ] && xwininfo -root -tree 2>/dev/null | grep -v "has no name" >"$out/failed-windows.txt" || true
  echo "drive-window: $*" >&2
  exit 1
}
bash tools/setup-deps.sh drive

rm -rf "$out"
mkdir -p "$out"
# The unit's files in a folder whose name is Cyrillic, as a modder's may be.
files=$out/Юнит
cp -r examples/hastati "$files"

window_pid= xvfb=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  [ "$platform" = windows ] && { wineserver -k 2>/dev/null || true; }
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
# A display of its own: Xvfb takes the first free number and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$out/display")
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

case $platform in
  linux)
    program=("$build/app/UnitPack")
    quorin=$build/cli/quorin
    native() { printf '%s' "$1"; }
    ;;
  windows)
    # wine's desktop comes up on the display of the first program the server starts.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    # Windows has Tahoma and MS Sans Serif in its Fonts folder; a new prefix's
    # is empty, and the window would draw stand-ins. wine has both faces.
    fonts=$(winepath -u 'C:\windows\Fonts' 2>/dev/null)
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/tahoma*.ttf /usr/share/wine/fonts/sserif*.fon "$fonts/"
    # The settings of this run alone: on Windows the window keeps them in the registry.
    wine reg delete 'HKCU\Software\quorin' /f >/dev/null 2>&1 || true
    program=(wine "$build/app/UnitPack.exe")
    quorin=$root/build/cli/quorin
    native() { winepath -w "$1" 2>/dev/null; }
    ;;
  *) fail "no platform $platform" ;;
esac
[ -x "$quorin" ] || fail "no Linux quorin at $quorin"

# The settings of this run alone: the window remembers its language.
export HOME=$out/home XDG_CONFIG_HOME=$out/home/.config
mkdir -p "$HOME"
(cd "$out" && exec "${program[@]}" >"$out/window.log" 2>&1) &
window_pid=$!

# The first window whose name matches, once it is shown; not the window $2,
# a dialog of the same name that is on its way out.
window_named() {
  local found=
  for _ in $(seq 200); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "${2:-none}" | head -n 1 || true)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
  fail "no window named $1"
}
# Waits until no window of that name is shown, or only until the window $2 is not.
gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "${2:-.*}" || return 0
    sleep 0.1
  done
  fail "the window $1 stayed open"
}
# Clicks at x, y within a window's client area.
click_in() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
  sleep 0.3
}
# Text, line by line. Text with letters the keyboard's layout lacks (Cyrillic
# names) is pasted, as a user pastes a name copied elsewhere: xdotool types such
# letters by remapping keys as it goes, and the window may read a key after its
# mapping is gone.
typed() {
  local first=1 line
  if LC_ALL=C grep -q '[^ -~]' <<<"$1"; then
    printf '%s' "$1" | xclip -selection clipboard -i
    sleep 0.2
    xdotool key ctrl+v
    sleep 0.3
    return
  fi
  while IFS= read -r line; do
    [ $first = 1 ] || xdotool key Return
    first=0
    xdotool type --delay 12 -- "$line"
  done <<<"$1"
  sleep 0.2
}
keys() { xdotool key --delay 60 "$@"; sleep 0.2; }
# With no window manager the keys go to the window under the pointer, for
# wine at least: the pointer is put over a dialog before its keys.
hover() {
  local X= Y= WIDTH= HEIGHT= SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  [ -n "$X" ] || return 0 # gone already
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}
shot=0
screenshot() {
  shot=$((shot + 1))
  sleep 0.5
  import -window root "$out/$(printf '%02d' $shot)-$1.png"
}

main_title="Упаковщик"
# Qt's own file dialogs, which have no title of their own.
open_title="^(Open|Открыть)$"
save_title="^(Save As|Сохранить как)$"
about=$(window_named "О программе")
screenshot about
if [ "$platform" = windows ]; then
  # wine draws a dialog's frame and caption inside its X window, and the first
  # click on a window that is not active makes it active.
  click_in "$about" $((4 + 285)) $((20 + 452))
  xdotool search --onlyvisible --name "О программе" >/dev/null 2>&1 && click_in "$about" $((4 + 285)) $((20 + 452))
else
  click_in "$about" 285 452 # Закрыть
fi
gone "О программе"
form=$(window_named "$main_title")
# A point in the window's client area, by the layout's coordinates.
at() { click_in "$form" "$1" "$2"; }
# wine, with no window manager, takes the first click on a window that is not
# active only to make it active: back from a dialog, a click on the form's
# header does that, before a click that counts.
refocus() { [ "$platform" != windows ] || at 20 20; }
# A field of a page: the pages stand at 224, 64.
field() { at $((224 + $1)) $((64 + $2)); keys ctrl+a; typed "$3"; }
# A file dialog of the window's own: the name, then Enter.
last_dialog=
choose_file() {
  local dialog
  dialog=$(window_named "$1" "$last_dialog") || exit 1
  last_dialog=$dialog
  hover "$dialog"
  sleep 0.3
  keys ctrl+a
  typed "$(native "$2")"
  # Tab first: under wine, while the dialog offers names that begin so, its
  # list would take Enter for itself, and Tab closes that list.
  keys Tab Return
  gone "$1" "$dialog"
}
ask_faction() {
  local dialog
  dialog=$(window_named "Имя фракции") || exit 1
  hover "$dialog"
  keys ctrl+a
  typed "$1"
  keys Return
  gone "Имя фракции"
}

# Basic parameters.
refocus
at 84 140
field 360 43 "Hastati"
field 360 67 "Example Mod"
field 360 91 "Quorin example"
field 360 115 "Quorin example"
field 360 139 "1.0"
field 360 163 "Пример юнита"
# The version with the keys, its list closed: under wine a list once opened
# stays as a window and takes the next clicks.
keys Tab Home Down Down # Rome Total War 1.5
screenshot basic

# The model: its name, its file and a texture per faction through the dialogs.
at 84 180
field 352 43 "roman_hastati"
at $((224 + 504)) $((64 + 115))
choose_file "$open_title" "$files/hastati.cas"
refocus
for faction in julii brutii; do
  at $((224 + 384)) $((64 + 163))
  ask_faction "romans_$faction"
  choose_file "$open_title" "$files/hastati_$faction.dds"
  refocus
done
field 288 371 "fs_swordsman, fs_spearman"
at $((224 + 288)) $((64 + 460))
keys ctrl+a
typed "type                roman_hastati
skeleton            fs_swordsman, fs_spearman
indiv_range         40
texture             romans_julii, data/models_unit/textures/hastati_julii.tga
texture             romans_brutii, data/models_unit/textures/hastati_brutii.tga
model_flexi         data/models_unit/roman_hastati.cas, max"
screenshot model

# The unit's entries.
at 84 220
at $((224 + 280)) $((64 + 152))
keys ctrl+a
typed "type             roman hastati
dictionary       roman_hastati      ; Hastati
category         infantry
class            light
soldier          roman_hastati, 40, 0, 1
ownership        romans_julii, romans_brutii"
at $((224 + 280)) $((64 + 404))
keys ctrl+a
typed "{roman_hastati}Hastati
{roman_hastati_descr}Young Roman citizens who form the front line of the legion.
{roman_hastati_descr_short}The legion's young front line."
screenshot unit

# The cards: a faction, its INFO card and its #unit card, in that order.
at 84 260
for faction in julii brutii; do
  at $((224 + 376)) $((64 + 331))
  ask_faction "romans_$faction"
  choose_file "$open_title" "$files/info_$faction.tga"
  choose_file "$open_title" "$files/unit_$faction.tga"
  refocus
done
screenshot cards

# Build.
package=$out/window.quorin
at 76 340
field 228 59 "$(native "$package")"
at $((224 + 100)) $((64 + 99))
box=$(window_named "^Information$") || exit 1
hover "$box"
screenshot built
keys Return
[ -f "$package" ] || fail "the window wrote no package"

# Save the unit ("Сохранить..." asks where the first time), then open the package again.
gone "^Information$"
refocus
at 84 418
choose_file "$save_title" "$out/saved.toml"
refocus
sleep 0.5
[ -f "$out/saved.toml" ] || fail "the window saved no unit"
at 84 391
choose_file "$open_title" "$package"
sleep 1
refocus
at 84 140
screenshot reopened
at 141 89 # EN
sleep 0.5
at 84 180
screenshot english
# Last, the 3D view of the model with its first texture; Escape closes it.
at $((224 + 504)) $((64 + 139))
view=$(window_named "^Model — ") || exit 1
sleep 1
screenshot model-view
# With no window manager to give it the keys, a click in it does.
click_in "$view" 20 20
keys Escape
gone "^Model — "

# The same values through the command line.
cat >"$files/unit.toml" <<'TOML'
unit_name = "Hastati"
source_mod = "Example Mod"
unit_author = "Quorin example"
pack_author = "Quorin example"
unit_version = "1.0"
comment = "Пример юнита"
game_version = "Rome Total War 1.5"
model_name = "roman_hastati"
model_file = "hastati.cas"
skeletons = "fs_swordsman, fs_spearman"
custom_skeletons = false
model_battle = """
type                roman_hastati
skeleton            fs_swordsman, fs_spearman
indiv_range         40
texture             romans_julii, data/models_unit/textures/hastati_julii.tga
texture             romans_brutii, data/models_unit/textures/hastati_brutii.tga
model_flexi         data/models_unit/roman_hastati.cas, max"""
unit_descr = """
type             roman hastati
dictionary       roman_hastati      ; Hastati
category         infantry
class            light
soldier          roman_hastati, 40, 0, 1
ownership        romans_julii, romans_brutii"""
unit_text = """
{roman_hastati}Hastati
{roman_hastati_descr}Young Roman citizens who form the front line of the legion.
{roman_hastati_descr_short}The legion's young front line."""
[[texture]]
faction = "romans_julii"
file = "hastati_julii.dds"
[[texture]]
faction = "romans_brutii"
file = "hastati_brutii.dds"
[[card]]
faction = "romans_julii"
info = "info_julii.tga"
unit = "unit_julii.tga"
[[card]]
faction = "romans_brutii"
info = "info_brutii.tga"
unit = "unit_brutii.tga"
TOML
"$quorin" build "$files/unit.toml" -o "$out/cli.quorin" >/dev/null
if ! cmp "$out/window.quorin" "$out/cli.quorin"; then
  "$quorin" inspect "$out/window.quorin" >"$out/window.txt" 2>&1 || true
  "$quorin" inspect "$out/cli.quorin" >"$out/cli.txt" 2>&1 || true
  diff "$out/cli.txt" "$out/window.txt" >&2 || true
  fail "the window's package differs from quorin build's"
fi
echo "drive-window: the window's package equals quorin build's ($(stat -c %s "$package") bytes); screenshots in $out"
