#!/usr/bin/env bash
# The Debian package made from this build: its files and fields, lintian, the desktop entry and the AppStream
# metadata, and the unpacked program starting on the demo shop in a fresh home folder.
#   tst_package.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
src="$1" build="$2" version="$3"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

deb="$(VELMORA_BUILD_DIR="$build" "$src/scripts/package" "$tmp/out")"
[ "$deb" = "$tmp/out/velmora_${version}_amd64.deb" ] || fail "scripts/package printed '$deb'"
echo "package: $deb ($(stat -c %s "$deb") bytes)"

# --- the files
dpkg-deb -c "$deb" >"$tmp/contents"
paths="$(sed -E 's/^([^ ]+ +){5}//' "$tmp/contents")"
expect=(
  ./usr/bin/velmora
  ./usr/bin/velmora-initdb
  ./usr/share/applications/velmora.desktop
  ./usr/share/metainfo/ru.velmora.velmora.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/velmora.svg
  ./usr/share/icons/hicolor/48x48/apps/velmora.png
  ./usr/share/man/man1/velmora.1.gz
  ./usr/share/man/man1/velmora-initdb.1.gz
  ./usr/share/doc/velmora/copyright
  ./usr/share/doc/velmora/changelog.gz
)
while IFS= read -r -d '' t; do
  expect+=("./usr/share/velmora/Resources/${t#"$src/resources/Resources/"}")
done < <(find "$src/resources/Resources" -type f ! -name .keep -print0)
for p in "${expect[@]}"; do
  grep -qxF -- "$p" <<<"$paths" || fail "missing $p"
done
if grep -q '\.keep$' <<<"$paths"; then fail "a .keep file is packaged"; fi
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$tmp/contents" || fail "files not owned by root"

# --- the fields
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmora ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
for dep in libqt6widgets6 libfbclient2 libqt6sql6-ibase firebird3.0-server-core qt6-qpa-plugins; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$(field Depends)" || fail "Depends lacks $dep: $(field Depends)"
done
for rec in libreoffice-writer libreoffice-calc; do
  grep -qE "(^|, )$rec(,|$)" <<<"$(field Recommends)" || fail "Recommends lacks $rec"
  if grep -q "$rec" <<<"$(field Depends)"; then fail "Depends names $rec"; fi
done
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"

# --- lintian: no error
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
cat "$tmp/lintian"
if grep -q '^E:' "$tmp/lintian"; then fail "lintian reports errors"; fi

# --- the unpacked files
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
appstreamcli validate --no-net "$root/usr/share/metainfo/ru.velmora.velmora.metainfo.xml" ||
  fail "the AppStream metadata does not validate"
desktop-file-validate "$root/usr/share/applications/velmora.desktop" || fail "the desktop entry does not validate"
for exe in velmora velmora-initdb; do
  sections="$(readelf -S "$root/usr/bin/$exe")"
  if grep -qE '\.(symtab|debug_info)' <<<"$sections"; then fail "$exe is not stripped"; fi
done

# --- the unpacked program in a fresh home: the demo shop is made in ~/.local/share/velmora
home="$tmp/home"
mkdir -p "$home"
# run SECONDS ARGS...: the unpacked program with the home folder's defaults, ended after SECONDS.
run() {
  local seconds="$1"
  shift
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_DIRS -u FIREBIRD HOME="$home" \
    QT_QPA_PLATFORM=offscreen timeout -k 10 "$seconds" "$root/usr/bin/velmora" "$@"
}
if run 300 --create-shop demo --check >"$tmp/check.out" 2>"$tmp/check.err"; then
  cat "$tmp/check.out"
  data="$home/.local/share/velmora"
  ready="$(sed -n 's/^velmora: ready //p' "$tmp/check.out")"
  [ -n "$ready" ] && [ "$(realpath -m "$ready")" = "$(realpath -m "$data")" ] ||
    fail "--check did not print 'velmora: ready $data'"
  for f in Connection VELMORA.FDB; do
    [ -s "$data/$f" ] || fail "the data folder has no $f"
  done
  while IFS= read -r -d '' t; do
    [ -s "$data/Resources/${t#"$src/resources/Resources/"}" ] ||
      fail "the data folder lacks the template ${t#"$src/resources/"}"
  done < <(find "$src/resources/Resources" -type f ! -name .keep -print0)
else
  fail "velmora --create-shop demo --check failed: $(cat "$tmp/check.err")"
fi
run 60 --version >"$tmp/version.out" 2>&1 || fail "velmora --version failed"
grep -qF "$version" "$tmp/version.out" || fail "velmora --version printed: $(cat "$tmp/version.out")"
run 60 --help >"$tmp/help.out" 2>&1 || fail "velmora --help failed"
for opt in --data --create-shop --check --version; do
  grep -qF -- "$opt" "$tmp/help.out" || fail "velmora --help does not name $opt"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
