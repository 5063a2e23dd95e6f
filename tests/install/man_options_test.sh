#!/bin/sh
# A program's manual page lists the options its --help lists, no more and no fewer.
#
#   man_options_test.sh PROGRAM PAGE
#
# --help's options are the lines that begin with two blanks and "--"; the page's are the
# tags of the .TP paragraphs of its OPTIONS section (the line after each .TP), the first
# "\-\-name" on it. Whatever differs is said, one option a line.
set -eu
program=$1 page=$2

help_options=$("$program" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p' | LC_ALL=C sort -u)
page_options=$(awk '
  /^\.SH / { in_options = ($2 == "OPTIONS") ; next }
  in_options && tag { if (match($0, /\\-\\-[a-z0-9\\-]*/)) print substr($0, RSTART, RLENGTH); tag = 0; next }
  in_options && /^\.TP/ { tag = 1 }
' "$page" | sed 's/\\-/-/g' | LC_ALL=C sort -u)

if [ -z "$help_options" ] || [ -z "$page_options" ]; then
  echo "no options found: --help gave [$help_options], $page gave [$page_options]"
  exit 1
fi
status=0
for option in $help_options; do
  printf '%s\n' "$page_options" | grep -qx -- "$option" ||
    { echo "$option is in $(basename "$program") --help but not in $(basename "$page")"; status=1; }
done
for option in $page_options; do
  printf '%s\n' "$help_options" | grep -qx -- "$option" ||
    { echo "$option is in $(basename "$page") but not in $(basename "$program") --help"; status=1; }
done
[ $status = 0 ] && echo "$(basename "$page") lists the options of $(basename "$program") --help"
exit $status
