#!/usr/bin/env bash
# Builds the Debian package with CPack into a scratch folder and checks it with dpkg-deb: its name and
# version, exactly the listed files under /usr (so no test, benchmark or fuzz program), and its control
# fields, with the library dependencies that dpkg-shlibdeps found.
# Usage: package_test.sh BUILD_DIR VERSION APP_ID INSTALLED_FILES_LIST DESCRIPTION
set -euo pipefail
build=$1 version=$2 app_id=$3 list=$4 description=$5

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" > "$out/cpack.log" || { cat "$out/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$out/velkaro_${version}_$arch.deb
[ -f "$deb" ] || { echo "no velkaro_${version}_$arch.deb:"; ls "$out"; exit 1; }

expected=$(sed "s/@APP_ID@/$app_id/" "$list" | LC_ALL=C sort)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
if [ "$expected" != "$actual" ]; then
    echo "the package's files differ from $list (< expected, > packaged):"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi

field() { dpkg-deb --field "$deb" "$1"; }
fail() { echo "$1"; dpkg-deb --info "$deb"; exit 1; }
[ "$(field Package)" = velkaro ] || fail "wrong Package"
[ "$(field Version)" = "$version" ] || fail "Version is not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is not $arch"
[ -n "$(field Section)" ] || fail "no Section"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>'"
[ "$(field Description | head -n 1)" = "$description" ] || fail "the Description's summary is not '$description'"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long Description"
depends=$(field Depends)
depended=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for needed in libc6 libstdc++6 libasound2 libqt6core6 libqt6gui6 libqt6widgets6 libsdl2-2.0-0 qt6-qpa-plugins; do
    grep -qxF "$needed" <<< "$depended" || fail "Depends lacks $needed"
done
# FFmpeg's package names carry their library's soname, which each Debian release moves on.
for needed in libavcodec libavformat libavutil libswscale; do
    grep -qE "^$needed[0-9]+$" <<< "$depended" || fail "Depends lacks $needed"
done
# Stripped programs: a package of debug information would be several times the size.
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$out" ./usr/bin
file "$out"/usr/bin/* | grep -q 'not stripped' && fail "the programs are not stripped"

echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, Installed-Size $(field Installed-Size) KiB"
echo "Depends: $depends"
