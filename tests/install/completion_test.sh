#!/bin/bash
# The bash completion of the programs, as bash-completion loads it: what it offers for a
# command line typed up to the cursor, against a table of cases.
#
#   completion_test.sh COMPLETION_FILE BIN_DIR...
#
# The BIN_DIRs (where the built vuriduz and vuriduz-headless are) go first on PATH: the
# options are read from the programs' --help.
set -u
completion=$1
shift
for dir in "$@"; do PATH="$(cd "$dir" && pwd):$PATH"; done
export PATH
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "no bash-completion"; exit 1; }
# shellcheck disable=SC1090
source "$completion"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pictures"
touch "$scratch/PICTURE.ANS" "$scratch/pictures/A.ANS"
cd "$scratch" || exit 1

# Completes LINE (the cursor at its end) and prints the offers, sorted, one a line.
offers() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  # Split at blanks and, as readline does, around a colon (one of its word breaks).
  local -a words
  read -r -a words <<<"${line//:/ : }"
  [[ $line == *" " ]] && words+=("")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "${words[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

status=0
# LINE | what must be among the offers (blank-separated) | what must not be
while IFS='|' read -r line want unwanted; do
  [[ -z $line || $line == \#* ]] && continue
  got=$(offers "$line")
  for w in $want; do
    grep -qxF -- "$w" <<<"$got" || { echo "\"$line\": no $w among [${got//$'\n'/ }]"; status=1; }
  done
  for u in $unwanted; do
    grep -qxF -- "$u" <<<"$got" && { echo "\"$line\": $u offered [${got//$'\n'/ }]"; status=1; }
  done
done <<'CASES'
vuriduz --a|--aspect|--dots --ice
vuriduz --|--ice --dots --aspect --sauce-settings --baud --cells --help --version|--root --thumbnail
vuriduz --dots |8 9|square
vuriduz --aspect |square 4:3 stretch|8 on
vuriduz --aspect 4|4:3|square
vuriduz --aspect 4:|3|4:3 square
vuriduz --sauce-settings |on off|8
vuriduz --ice --dots 8 --as|--aspect|
vuriduz PIC|PICTURE.ANS|pictures
vuriduz pic|pictures|PICTURE.ANS
vuriduz PICTURE.ANS --|| --aspect --ice
vuriduz -- --|| --aspect
vuriduz-headless --th|--thumbnail|--aspect
vuriduz-headless --|--root --cwd --keys --image --size --no-opl --thumbnail --sauce-settings|--cells
vuriduz-headless --thumbnail |128 256|PICTURE.ANS
vuriduz-headless --thumbnail 256 PIC|PICTURE.ANS|
vuriduz-headless --thumbnail 256 PICTURE.ANS pi|pictures|
vuriduz-headless --thumbnail 256 PICTURE.ANS out.png --a|--aspect|
vuriduz-headless --root |pictures|PICTURE.ANS
vuriduz-headless --aspect |square 4:3 stretch|
vuriduz-headless --scale |1 8|9
vuriduz-headless --keys || PICTURE.ANS
vuriduz-headless --image 10:x.png PIC|PICTURE.ANS|
vuriduz-gallery pi|pictures|PICTURE.ANS
vuriduz-gallery pictures out --|--jobs --scale --thumb --sauce-settings|--aspect
vuriduz-gallery --sauce-settings |on off|
vuriduz-gallery --scale |1 4|8
vuriduz-gallery --jobs || pictures
CASES
[[ $status == 0 ]] && echo "the completions offer what the table says"
exit $status
