#!/bin/sh
# make install / make uninstall, from CMake's install rules.
#
#   install.sh install   BUILD PREFIX DESTDIR MANIFEST
#   install.sh uninstall BUILD PREFIX DESTDIR MANIFEST
#
# install lays the files out with `cmake --install` in a staging tree inside BUILD, then
# writes MANIFEST (CMake's install_manifest.txt, every file at its real place) and
# MANIFEST.dirs (the directories it is about to make) before it copies anything: an
# install that stops half way is still wholly known to uninstall. uninstall removes the
# files, then those directories, deepest first, where they are empty.
set -eu

mode=$1 build=$2 prefix=$3 destdir=$4 manifest=$5
dirs="$manifest.dirs"

fail() {
  echo "$mode: $*" >&2
  exit 1
}

case $prefix in
  /*) ;;
  *) fail "PREFIX must be an absolute path, not '$prefix'" ;;
esac

if [ "$mode" = install ]; then
  stage="$build/install-stage"
  rm -rf "$stage"
  DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
  files=$(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\.||' | LC_ALL=C sort)
  # The manifest names each file with DESTDIR, as CMake's own does.
  printf '%s\n' "$files" | sed "s|^|$destdir|" > "$manifest.new"
  mv "$manifest.new" "$manifest"
  # Every directory on the way to a file that is not there yet, top down; those of an
  # earlier install are kept in the list.
  {
    [ -f "$dirs" ] && cat "$dirs"
    printf '%s\n' "$files" | while IFS= read -r f; do
      d=$(dirname "$destdir$f")
      while [ "$d" != / ] && [ "$d" != . ] && [ ! -e "$d" ]; do
        echo "$d"
        d=$(dirname "$d")
      done
    done
  } | LC_ALL=C sort -u > "$dirs.new"
  mv "$dirs.new" "$dirs"
  printf '%s\n' "$files" | while IFS= read -r f; do
    target="$destdir$f"
    mkdir -p "$(dirname "$target")" 2>/dev/null || fail "cannot make $(dirname "$target")"
    rm -f "$target" 2>/dev/null || true
    cp -P --preserve=mode "$stage$f" "$target" 2>/dev/null || fail "cannot write $target"
    echo "installed $target"
  done
  rm -rf "$stage"
elif [ "$mode" = uninstall ]; then
  if [ ! -f "$manifest" ]; then
    echo "uninstall: nothing installed from this tree ($manifest is not there)"
    exit 0
  fi
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    if [ -e "$f" ] || [ -L "$f" ]; then
      rm -f "$f" || fail "cannot remove $f"
      echo "removed $f"
    fi
  done < "$manifest"
  if [ -f "$dirs" ]; then
    LC_ALL=C sort -r "$dirs" | while IFS= read -r d; do
      [ -d "$d" ] && rmdir "$d" 2>/dev/null && echo "removed $d/" || true
    done
    rm -f "$dirs"
  fi
  rm -f "$manifest"
else
  fail "install or uninstall, not $mode"
fi
