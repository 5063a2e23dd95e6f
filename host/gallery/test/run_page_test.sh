#!/bin/sh
# The gallery's page in the system's chromium, when there is a browser and puppeteer-core
# (`make web` installs it) to test it with: exit status 77 (skipped) otherwise.
# usage: run_page_test.sh SOURCE_DIR VURIDUZ_GALLERY OUT_DIR
set -u
source_dir=$1 gallery=$2 out=$3
modules=$source_dir/build/web-node/node_modules
skip() {
  echo "skipped: $1"
  exit 77
}
command -v node >/dev/null || skip "no node"
command -v "${CHROMIUM:-chromium}" >/dev/null || skip "no chromium"
[ -d "$modules/puppeteer-core" ] || skip "no puppeteer-core (make web installs it)"
NODE_PATH=$modules exec node "$source_dir/host/gallery/test/page_test.js" "$gallery" \
  "$source_dir/art" "$out"
