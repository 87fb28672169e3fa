# SPDX-License-Identifier: MIT
# Sourced by every examples/*/run script: where the tools come from, and each command
# shown as it is typed, with its exit code.
#
# tools_from [folder]: without a folder the tools are taken from PATH (the installed
# ones); a folder is a build folder such as build/release (with <tool>/<tool> in it) or a
# folder that holds the programs. A relative folder is taken from the current one.
# step CODE 'COMMAND': prints "$ COMMAND", runs it, prints "(exit code N)" and marks the
# run failed when N is not CODE (drevik's 1, "differences found", is expected where it is).
# work_in FOLDER: works in the example's own FOLDER when it may be written there and the
# examples are not installed ones, else in a copy of all the examples made in the
# current folder (route-tools-examples/) or, when that may not be written either, in a
# new temporary folder; says which. Installed examples (under /usr/share/doc, which
# root may write) carry the file INSTALLED beside the example folders: a run there,
# by root too, never writes into the package's files.
# finish: ends the script, with exit code 1 when any step failed.

# A pipeline's exit code is its tool's, not that of the iconv or tr behind it.
set -u -o pipefail

tools_from() {
  if [ -n "${1:-}" ]; then
    local dir
    dir=$(cd "$1" && pwd) || exit 2
    # A build folder holds each program in the folder of its name.
    local sub
    PATH="$dir:$PATH"
    for sub in "$dir"/*/; do
      [ -x "$sub$(basename "$sub")" ] && PATH="${sub%/}:$PATH"
    done
  fi
}

work_in() {
  local here name work
  here=$(cd "$1" && pwd) || exit 2
  if [ -w "$here" ] && [ ! -e "$here/../INSTALLED" ]; then
    cd "$here" || exit 2
    return
  fi
  name=$(basename "$here")
  # Never a copy inside the installed tree itself (root started it from there).
  local tree
  tree=$(cd "$here/../.." && pwd -P) || exit 2
  case "$(pwd -P)/" in
    "$tree"/*) [ ! -e "$here/../INSTALLED" ] || cd "${TMPDIR:-/tmp}" || exit 2 ;;
  esac
  if [ -w . ] && [ ! -e ./INSTALLED ]; then
    work=$(pwd)/route-tools-examples
    mkdir -p "$work" || exit 2
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/route-tools-examples.XXXXXX") || exit 2
  fi
  cp -R "$(dirname "$here")"/. "$work"/ && chmod -R u+w "$work" || exit 2
  if [ -e "$here/../INSTALLED" ]; then
    printf '(%s is installed: working in a copy, %s)\n' "$here" "$work/$name"
  else
    printf '(%s may not be written: working in a copy, %s)\n' "$here" "$work/$name"
  fi
  cd "$work/$name" || exit 2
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
