# SPDX-License-Identifier: MIT
# Sourced by every examples/*/run script: where the tools come from, and each command
# shown as it is typed, with its exit code.
#
# tools_from [folder]: without a folder the tools are taken from PATH (the installed
# ones); a folder is a build folder such as build/release (with <tool>/<tool> in it) or a
# folder that holds the programs. A relative folder is taken from the current one.
# step CODE 'COMMAND': prints "$ COMMAND", runs it, prints "(exit code N)" and marks the
# run failed when N is not CODE (drevik's 1, "differences found", is expected where it is).
# finish: ends the script, with exit code 1 when any step failed.

# A pipeline's exit code is its tool's, not that of the iconv or tr behind it.
set -u -o pipefail

tools_from() {
  if [ -n "${1:-}" ]; then
    local dir
    dir=$(cd "$1" && pwd) || exit 2
    PATH="$dir/drevik:$dir/tansel:$dir/varnholt:$dir/rou:$dir:$PATH"
  fi
}

steps_failed=0
step() {
  printf '$ %s\n' "$2"
  eval "$2"
  local code=$?
  printf '(exit code %d)\n' "$code"
  if [ "$code" -ne "$1" ]; then
    printf '*** expected exit code %d\n' "$1"
    steps_failed=1
  fi
}

finish() {
  exit "$steps_failed"
}
