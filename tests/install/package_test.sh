#!/bin/sh
# The package and `make install` of a build tree, as a user gets them:
#   - the Debian package builds, and lintian finds no error in it;
#   - `make install DESTDIR=... PREFIX=/usr` installs the same files as the package;
#   - what is installed works where it is: the desktop entry validates, the MIME
#     package gives .ANS files a type the entry opens, the thumbnailer's Exec line run
#     as a file manager runs it (a space in both paths) writes a PNG within its size,
#     and the installed vuriduz-headless finds its recordings' encoder and records;
#   - `make uninstall` leaves nothing, the directories it made included, after an
#     install that failed half way too.
#
#   package_test.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
problem() {
  echo "$*"
  status=1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "cpack failed"; exit 1; }
deb=$(ls "$scratch"/package/vuriduz_*.deb)
lintian --fail-on error "$deb" 2>/dev/null >"$scratch/lintian.txt" ||
  problem "lintian: $(grep '^E:' "$scratch/lintian.txt")"

root="$scratch/root dir"
sh "$source_dir/dist/install.sh" install "$build" /usr "$root" "$scratch/manifest" >/dev/null
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | LC_ALL=C sort >"$scratch/deb.txt"
(cd "$root" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort) >"$scratch/installed.txt"
diff -u "$scratch/deb.txt" "$scratch/installed.txt" >"$scratch/diff.txt" ||
  problem "the package and make install differ (- package, + make install): $(cat "$scratch/diff.txt")"

share="$root/usr/share"
desktop-file-validate "$share/applications/vuriduz.desktop" || problem "the desktop entry is not valid"
# The MIME database as update-mime-database makes it from the package's file alone.
mkdir -p "$scratch/mime/packages"
cp "$share/mime/packages/vuriduz.xml" "$scratch/mime/packages/"
update-mime-database "$scratch/mime" 2>"$scratch/mime.log" || problem "update-mime-database: $(cat "$scratch/mime.log")"
type=$(sed -n 's/^[0-9]*:\([^:]*\):\*\.ans$/\1/p' "$scratch/mime/globs2")
[ -n "$type" ] || problem "no MIME type for *.ans"
grep -q "^MimeType=.*$type;" "$share/applications/vuriduz.desktop" ||
  problem "the desktop entry does not open $type"
grep -q "^MimeType=.*$type;" "$share/thumbnailers/vuriduz.thumbnailer" ||
  problem "the thumbnailer does not take $type"

# The thumbnailer's Exec line, its % codes replaced as a file manager replaces them.
mkdir "$scratch/my art" "$scratch/thumb nails"
cp "$source_dir/art/HARBOUR.ANS" "$scratch/my art/the harbour.ans"
exec_line=$(sed -n 's/^Exec=//p' "$share/thumbnailers/vuriduz.thumbnailer")
set -f
set -- $exec_line
set +f
program=$1
shift
out="$scratch/thumb nails/t.png"
for word in "$@"; do
  case $word in
    %s) set -- "$@" 256 ;;
    %i) set -- "$@" "$scratch/my art/the harbour.ans" ;;
    %u) set -- "$@" "file://$(echo "$scratch/my art/the harbour.ans" | sed 's/ /%20/g')" ;;
    %o) set -- "$@" "$out" ;;
    *) set -- "$@" "$word" ;;
  esac
  shift
done
PATH="$root/usr/bin:$PATH" "$program" "$@" || problem "the thumbnailer failed: $program $*"
size=$(file -b "$out" 2>/dev/null | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
set -- $size
if [ $# -ne 2 ] || [ "$1" -gt 256 ] || [ "$2" -gt 256 ]; then
  problem "the thumbnail is no PNG within 256 pixels: $(file -b "$out")"
fi

# The encoder is loaded from the installed library directory, not the build tree's.
video="$scratch/thumb nails/v.mkv"
"$root/usr/bin/vuriduz-headless" --limit 1 --video "$video" "$source_dir/art/HARBOUR.ANS" \
  >/dev/null 2>"$scratch/video.log" || true
[ -s "$video" ] && [ ! -s "$scratch/video.log" ] ||
  problem "the installed vuriduz-headless does not record: $(cat "$scratch/video.log")"

sh "$source_dir/dist/install.sh" uninstall "$build" /usr "$root" "$scratch/manifest" >/dev/null
[ ! -e "$root" ] || problem "make uninstall left: $(find "$root" | head -20)"

# An install that fails half way (a file where a directory must go) fails, and
# uninstall still removes what it had copied: only the file that was there is left.
stuck="$scratch/stuck"
mkdir -p "$stuck/usr"
: >"$stuck/usr/share"
if sh "$source_dir/dist/install.sh" install "$build" /usr "$stuck" "$scratch/stuck-manifest" \
  >/dev/null 2>&1; then
  problem "an install over a file where a directory goes did not fail"
fi
sh "$source_dir/dist/install.sh" uninstall "$build" /usr "$stuck" "$scratch/stuck-manifest" >/dev/null
left=$(cd "$stuck" && find . | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = ". ./usr ./usr/share " ] || problem "a failed install left after uninstall: $left"

[ $status = 0 ] && echo "the package and make install: the same files, lintian without errors, all in place"
exit $status
