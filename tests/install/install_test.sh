#!/usr/bin/env bash
# Installs the build under /usr in a scratch DESTDIR and checks it as a desktop, a software centre and man
# would: every listed file and no other, a valid desktop entry and metainfo, manual pages that render
# without warnings, desktop actions the program accepts, and one version and one description throughout.
# Usage: install_test.sh BUILD_DIR VERSION APP_ID INSTALLED_FILES_LIST DESCRIPTION
set -euo pipefail
build=$1 version=$2 app_id=$3 list=$4 description=$5

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr > /dev/null
usr=$root/usr

expected=$(sed "s/@APP_ID@/$app_id/" "$list" | LC_ALL=C sort)
actual=$(cd "$usr" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$expected" != "$actual" ]; then
    echo "installed files differ from $list (< expected, > installed):"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi

desktop_entry=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop_entry"
appstreamcli validate --no-net "$metainfo"
for page in velkaro velkaro-sim; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null)
    if [ -n "$warnings" ]; then
        echo "$page(1) renders with warnings:"
        echo "$warnings"
        exit 1
    fi
done

# Each Exec line of the entry and its actions is a command line the installed program accepts.
grep '^Exec=' "$desktop_entry" | cut -d= -f2- | while read -r program options; do
    [ "$program" = velkaro ] || { echo "Exec runs '$program', not velkaro"; exit 1; }
    # shellcheck disable=SC2086 # the options are words, as the desktop splits them
    printed=$("$usr/bin/velkaro" $options --version)
    [ "$printed" = "velkaro $version" ] || { echo "velkaro $options --version printed: $printed"; exit 1; }
done

grep -q "<release version=\"$version\"" "$metainfo" || { echo "the metainfo's release is not $version"; exit 1; }
for page in velkaro velkaro-sim; do
    zcat "$usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"velkaro $version\"" ||
        { echo "$page(1) does not name version $version"; exit 1; }
done

# The description as each place shows it: starting a sentence in the metainfo and --help, as is on the
# manual page's name line.
sentence="${description^}"
grep -qF "<summary>$sentence</summary>" "$metainfo" || { echo "the metainfo's summary is not '$sentence'"; exit 1; }
# grep reads to the end (no -q), so that the program writing into the pipe is not cut off by it.
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$usr/share/man/man1/velkaro.1.gz" | sed 's/^ *//' |
    grep -xF "velkaro - $description" > /dev/null ||
    { echo "velkaro(1)'s name line is not 'velkaro - $description'"; exit 1; }
"$usr/bin/velkaro" --help | grep -F "$sentence: " > /dev/null ||
    { echo "velkaro --help does not say '$sentence: '"; exit 1; }
echo "installed $(echo "$actual" | wc -l) files, version $version"
