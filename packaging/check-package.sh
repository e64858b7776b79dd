#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks that it installs
# with dpkg into an empty throw-away root and that the program starts from
# there, through the bin/kelvara link, and finds its folder files.
#
#   check-package.sh --build DIR --program-dir DIR [--cpack CPACK] [--command-line 0|1]
#
# --program-dir is the build tree's program folder; --command-line 1 when the
# program has its command line. Exits 77 (skipped) only when a tool it needs
# is missing; scripts/install-deps installs them all.

# "test && pass || fail" is safe here: pass only prints.
# shellcheck disable=SC2015
set -euo pipefail

build="" program_dir="" cpack="cpack" command_line=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --program-dir) program_dir="$2"; shift 2 ;;
    --cpack) cpack="$2"; shift 2 ;;
    --command-line) command_line="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] && [ -n "$program_dir" ] || { echo "usage: $0 --build DIR --program-dir DIR" >&2; exit 2; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

tools=("$cpack" dpkg dpkg-deb dpkg-shlibdeps readelf strace desktop-file-validate appstreamcli timeout)
[ "$command_line" = 1 ] && tools+=(convert)
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: '$tool' is not installed (scripts/install-deps installs it)" >&2
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- build the package ------------------------------------------------------
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack -G DEB" >&2; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb="${debs[0]}"
pass "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvara ] && pass "Package: kelvara" || fail "Package is '$(field Package)'"
[ "$(field Section)" = graphics ] && pass "Section: graphics" || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" == *@kelvara.example* ]] && pass "Maintainer under kelvara.example" ||
  fail "Maintainer is '$(field Maintainer)'"
depends="$(field Depends)"
echo "Depends: $depends"

# Every library the program names directly must come from a package the
# Depends field lists, or a fresh machine would lack it.
package_names=$(echo "$depends" | sed -E 's/[,|]/\n/g' | sed -E 's/^ *//; s/[ (].*//; s/:.*//' | sort -u)
grep -qx qt6-qpa-plugins <<<"$package_names" && pass "depends on the Qt platform plugins" ||
  fail "Depends lacks qt6-qpa-plugins"

# A machine with no package installed at all must be able to get every
# dependency from the archive this machine uses (recommends left out).
if command -v apt-get >/dev/null && compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
  : >"$work/empty-status"
  if apt-get -s -o Dir::State::status="$work/empty-status" -o Debug::NoLocking=1 \
      -o APT::Install-Recommends=0 install "$deb" >"$work/apt.log" 2>&1 &&
      grep -q '^Inst kelvara ' "$work/apt.log"; then
    pass "apt resolves all dependencies on an empty system ($(grep -c '^Inst ' "$work/apt.log") packages)"
  else
    grep -E '^(E:| )' "$work/apt.log" >&2 || true
    fail "apt cannot install the package on an empty system"
  fi
else
  echo "note: no apt package lists here (apt-get update fills them); dependency resolution not checked"
fi

# --- install into a throw-away root ------------------------------------------
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg_options=(--root="$root" --log=/dev/null --force-depends)
[ "$(id -u)" -eq 0 ] || dpkg_options+=(--force-not-root)
if dpkg "${dpkg_options[@]}" -i "$deb" >"$work/dpkg.log" 2>&1; then
  pass "dpkg -i into an empty root"
else
  cat "$work/dpkg.log" >&2
  echo "FAIL: dpkg -i" >&2
  exit 1
fi
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' kelvara)
[ "$status" = "install ok installed" ] && pass "dpkg records kelvara as installed" || fail "dpkg status: $status"

usr="$root/usr"
program="$usr/lib/kelvara/kelvara"
[ -x "$program" ] && [ ! -L "$program" ] && pass "usr/lib/kelvara/kelvara is the executable" ||
  fail "usr/lib/kelvara/kelvara missing or not an executable"
link_target=$(readlink "$usr/bin/kelvara" || true)
[ "$link_target" = ../lib/kelvara/kelvara ] && pass "usr/bin/kelvara -> ../lib/kelvara/kelvara" ||
  fail "usr/bin/kelvara links to '$link_target'"

desktop="$usr/share/applications/kelvara.desktop"
if [ -f "$desktop" ] && desktop-file-validate "$desktop"; then pass "kelvara.desktop is valid"; else fail "kelvara.desktop missing or invalid"; fi
for key in "Name=Kelvara" "Exec=kelvara %F" "Icon=kelvara" "Categories=Graphics;"; do
  grep -qx "$key" "$desktop" 2>/dev/null || fail "kelvara.desktop lacks $key"
done
grep -q "^MimeType=.*image/jpeg;" "$desktop" 2>/dev/null && pass "kelvara.desktop names the picture types" ||
  fail "kelvara.desktop names no picture types (MimeType)"
metainfo="$usr/share/metainfo/example.kelvara.Kelvara.metainfo.xml"
if [ -f "$metainfo" ] && appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1; then
  pass "the AppStream metainfo is valid"
else
  cat "$work/appstream.log" >&2 2>/dev/null || true
  fail "share/metainfo/example.kelvara.Kelvara.metainfo.xml missing or invalid"
fi
for icon in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -s "$usr/share/icons/hicolor/$icon/apps/kelvara.png" ] && pass "icon $icon" || fail "icon $icon missing"
done
for icon in scalable/apps/kelvara.svg; do
  [ -s "$usr/share/icons/hicolor/$icon" ] && pass "icon $icon" || fail "icon $icon missing"
done

# The installed program folder holds exactly the executable and the listed
# folder files, each the same as in the build tree's program folder.
manifest="$build/packaging/program-files.txt"
expected=$( { echo kelvara; grep -v '^$' "$manifest"; } | sort)
installed=$(cd "$usr/lib/kelvara" && find . ! -type d | sed 's|^\./||' | sort)
if [ "$expected" = "$installed" ]; then
  pass "usr/lib/kelvara holds the executable and $(grep -c . "$manifest") folder files"
else
  fail "usr/lib/kelvara differs from the list of folder files:"
  diff <(echo "$expected") <(echo "$installed") >&2 || true
fi
while IFS= read -r name; do
  [ -n "$name" ] || continue
  cmp -s "$program_dir/$name" "$usr/lib/kelvara/$name" ||
    fail "$name differs between the build tree's program folder and the installed one"
done <"$manifest"

needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
while IFS= read -r library; do
  # "name => path (address)", or "path (address)" for the dynamic loader
  path=$(ldd "$program" | awk -v lib="$library" '
    $1 == lib && $2 == "=>" { print $3 }
    $1 ~ /^\// && substr($1, length($1) - length(lib)) == "/" lib { print $1 }')
  if [ -z "$path" ] || [ "$path" = "not" ]; then
    fail "$library is not found on this machine"
    continue
  fi
  owner=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$(readlink -f "$path")" 2>/dev/null || true)
  owner=${owner%%:*}
  if [ -z "$owner" ]; then
    fail "no package owns $path"
  elif grep -qx "$owner" <<<"$package_names"; then
    :
  else
    fail "$library comes from $owner, which Depends does not name"
  fi
done <<<"$needed"
pass "checked the $(wc -l <<<"$needed") libraries the program links directly against Depends"

# --- start the installed program --------------------------------------------
# Its own home, settings and browser, so nothing of the user's is touched.
home="$work/home"
mkdir -p "$home" "$work/fakebin"
printf '#!/bin/sh\nexit 0\n' >"$work/fakebin/xdg-open"
chmod +x "$work/fakebin/xdg-open"
run_env=(env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH HOME="$home" XDG_CONFIG_HOME="$home/.config"
  XDG_RUNTIME_DIR="$work" PATH="$work/fakebin:$PATH")

if [ "$command_line" = 1 ]; then
  if "${run_env[@]}" "$usr/bin/kelvara" convert --help >"$work/help.txt" 2>&1; then
    pass "kelvara convert --help"
  else
    cat "$work/help.txt" >&2
    fail "kelvara convert --help"
  fi
  mkdir -p "$work/pictures" "$work/written"
  convert -size 3x2 xc:'#ff0000' "$work/pictures/small.png"
  if "${run_env[@]}" "$usr/bin/kelvara" convert --width 7 --height 4 --background '#00ff00' \
      --output "$work/written" "$work/pictures/small.png" >"$work/convert.txt" 2>&1; then
    got=$(convert "$work/written/small.png" -format '%w %h %[hex:p{0,0}] %[hex:p{3,2}]' info:)
    [ "$got" = "7 4 00FF00 FF0000" ] && pass "converted a picture with the installed program" ||
      fail "converted picture is '$got', expected '7 4 00FF00 FF0000'"
  else
    cat "$work/convert.txt" >&2
    fail "kelvara convert on one picture"
  fi
else
  echo "note: this build has no command line; the window start below is the start check"
fi

# The window, started through the link on the offscreen platform, must read
# its pointer image (and, with fresh settings, its samples) from the installed
# folder, which shows the link resolved to the real folder, and must still be
# running a moment later. It is watched rather than timed, so a busy machine
# only makes the check slower.
trace="$work/trace.txt"
opened() { grep -E "open(at)?\(.*\"$(sed 's/[][\.*^$]/\\&/g' <<<"$1")\".* = [0-9]+$" "$trace" >/dev/null 2>&1; }
wanted=("$usr/lib/kelvara/HAND-M.CUR")
grep -q '^Samples/' "$manifest" && wanted+=("$usr/lib/kelvara/Samples/")
all_opened() { for file in "${wanted[@]}"; do opened "$file" || return 1; done; }

QT_QPA_PLATFORM=offscreen "${run_env[@]}" \
  strace -f -qq -e trace=%file,process -o "$trace" timeout 120 "$usr/bin/kelvara" >"$work/window.txt" 2>&1 &
tracer=$!
for _ in $(seq 120); do
  kill -0 "$tracer" 2>/dev/null || break
  all_opened && break
  sleep 0.5
done
all_opened && sleep 1
# With -f the execve line may end "<unfinished ...>"; its pid is all we need.
program_pid=$(grep -F "execve(\"$usr/bin/kelvara\"" "$trace" | awk '{ print $1; exit }')
if kill -0 "$tracer" 2>/dev/null; then
  pass "the window starts and runs from the installed tree"
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
  else
    fail "the trace names no pid for the started program (it ends after 120 s)"
  fi
  kill -0 "$tracer" 2>/dev/null && sleep 1 || true
  kill -0 "$tracer" 2>/dev/null && kill "$tracer" 2>/dev/null || true
else
  cat "$work/window.txt" >&2
  fail "the window ended at start-up"
fi
wait "$tracer" 2>/dev/null || true
for file in "${wanted[@]}"; do
  if opened "$file"; then
    pass "the program reads ${file#"$usr/"}"
  else
    grep -F "$(basename "$file")" "$trace" >&2 || true
    fail "the program did not read $file"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
