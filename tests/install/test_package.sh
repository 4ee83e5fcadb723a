#!/usr/bin/env bash
# The install and the Debian package, as a user meets them:
#  1. `cmake --install` into a scratch prefix lays out bin/, the menu entry
#     (valid, naming the installed program), the icon, the schema, the
#     systemd user unit (which `systemd-analyze verify` passes) and the
#     manual pages;
#  2. `cpack -G DEB` builds the package with its runtime dependencies, and
#     lintian finds no error in it;
#  3. the package unpacked into a scratch root (dpkg -x) and started from its
#     menu entry's Exec, offscreen, makes its database in the XDG data folder
#     and keeps running; a second start keeps the same data.
# Usage: test_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. The install.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
entry="$work/prefix/share/applications/jiyin.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
grep -qx 'Name=霁音定时播放' "$entry" || fail "menu entry name"
grep -qx 'Categories=AudioVideo;Audio;' "$entry" || fail "menu entry categories"
grep -qx "Exec=$work/prefix/bin/jiyin" "$entry" || fail "menu entry Exec: $(grep ^Exec "$entry")"
grep -qx 'Icon=jiyin' "$entry" || fail "menu entry icon"
for f in bin/jiyin bin/jiyind bin/jiyinctl share/jiyin/schema.sql share/icons/hicolor/scalable/apps/jiyin.svg \
         lib/systemd/user/jiyin.service share/man/man1/jiyin.1.gz share/man/man1/jiyind.1.gz share/man/man1/jiyinctl.1.gz \
         share/doc/jiyin/copyright share/doc/jiyin/changelog.gz; do
  [ -f "$work/prefix/$f" ] || fail "install lacks $f"
done
[ -x "$work/prefix/bin/jiyin" ] || fail "bin/jiyin is not executable"
unit="$work/prefix/lib/systemd/user/jiyin.service"
grep -qx "ExecStart=$work/prefix/bin/jiyind" "$unit" || fail "the unit starts $(grep ^ExecStart "$unit")"
grep -qx 'Restart=on-failure' "$unit" || fail "the unit does not restart on failure"
grep -q '^After=.*pipewire-pulse.service.*pulseaudio.service' "$unit" || fail "the unit is not ordered after the sound server"
# (verify also opens the Documentation= manual pages, from the install)
MANPATH="$work/prefix/share/man" systemd-analyze verify "$unit" || fail "systemd-analyze verify rejects the unit"
for page in jiyin jiyind jiyinctl; do
  MANPATH="$work/prefix/share/man" man -Tutf8 "$page" 2>&1 >/dev/null | grep . && fail "man $page warns"
done

# 2. The package.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null) || fail "cpack -G DEB"
deb=$(ls "$work"/pkg/jiyin_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libsqlcipher0 libmpg123-0 libpulse0 libical3 qt6-wayland libqt6svg6; do
  grep -q "$d" <<<"$depends" || fail "the package does not depend on $d: $depends"
done
dpkg-deb -c "$deb" >"$work/contents"
grep -q './usr/bin/jiyin$' "$work/contents" || fail "the package lacks /usr/bin/jiyin"
grep -q './usr/bin/jiyind$' "$work/contents" || fail "the package lacks /usr/bin/jiyind"
grep -q './usr/bin/jiyinctl$' "$work/contents" || fail "the package lacks /usr/bin/jiyinctl"
grep -q './usr/lib/systemd/user/jiyin.service$' "$work/contents" || fail "the package lacks the user unit"
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
if grep -q '^E:' "$work/lintian"; then fail "lintian: $(grep '^E:' "$work/lintian")"; fi

# 3. Started from the unpacked package.
dpkg -x "$deb" "$work/root"
exec_line=$(sed -n 's/^Exec=//p' "$work/root/usr/share/applications/jiyin.desktop")
[ "$exec_line" = /usr/bin/jiyin ] || fail "the packaged entry starts '$exec_line'"
grep -qx 'ExecStart=/usr/bin/jiyind' "$work/root/usr/lib/systemd/user/jiyin.service" || fail "the packaged unit starts another program"
desktop-file-validate "$work/root/usr/share/applications/jiyin.desktop" || fail "packaged entry invalid"
mkdir -p "$work/home" "$work/xdg" "$work/run"
chmod 700 "$work/run"
start() {
  env -u JIYIN_DATA_DIR HOME="$work/home" XDG_DATA_HOME="$work/xdg" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen PULSE_SERVER=unix:/nonexistent \
    "$work/root$exec_line" >"$work/program.log" 2>&1 &
  pid=$!
}
data="$work/xdg/jiyin/Data"
start
for _ in $(seq 1 100); do [ -f "$data/jiyin.lock" ] && break; sleep 0.1; done
[ -f "$data/Data.dll" ] || fail "no database in the XDG data folder: $(cat "$work/program.log")"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program did not keep running: $(cat "$work/program.log")"
# The database is a real one the stock shell opens with the key.
if command -v sqlcipher >/dev/null; then
  tables=$(printf "PRAGMA key='mpo&tkw';\nselect name from sqlite_master where type='table' order by name;\n" | sqlcipher "$data/Data.dll" | tr '\n' ' ')
  grep -q tb_Plan <<<"$tables" || fail "the made database has no tb_Plan: $tables"
fi
printf "PRAGMA key='mpo&tkw';\ninsert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values ('寒假', '已启用', '2027-01-20', '2027-02-20');\n" \
  | sqlcipher "$data/Data.dll" >/dev/null
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
[ ! -e "$work/root/usr/bin/Data" ] || fail "the program wrote beside itself"

start  # a second start keeps the data
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the second start did not keep running: $(cat "$work/program.log")"
holidays=$(printf "PRAGMA key='mpo&tkw';\nselect count(*) from tb_Holiday;\n" | sqlcipher "$data/Data.dll" | tail -1)
[ "$holidays" = 1 ] || fail "the second start lost the data ($holidays holidays)"
# The packaged service finds the same XDG Data folder, and leaves it to the window.
set +e
said=$(env -u JIYIN_DATA_DIR -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_DATA_HOME="$work/xdg" \
  XDG_RUNTIME_DIR="$work/run" PULSE_SERVER=unix:/nonexistent timeout 20 "$work/root/usr/bin/jiyind" 2>&1)
code=$?
set -e
[ "$code" = 1 ] || fail "the packaged jiyind beside a running window exited $code: $said"
grep -q "$data" <<<"$said" || fail "the packaged jiyind did not name the XDG Data folder: $said"
echo "PASS"
