#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The nightly script of examples/cron under the faults an unattended machine meets, on
# the sample nodelists of the examples: a signal or a kill at every step of a night
# (HUP to the run's process group, TERM, KILL), a step that never ends, files planted in
# the routing folder by another user, a setting with a backslash in it. After each, the
# set of files is yesterday's or today's whole, no staging folder or journal is left
# (after a KILL: once the next run has finished or removed them), and the lock is free.
# Usage: nightly_faults_test.sh <nightly script> <examples folder> <folder of drevik>
#        <of tansel> <of varnholt> <of rou>
set -u
nightly=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$2" && pwd)
shift 2
for dir in "$@"; do PATH="$(cd "$dir" && pwd):$PATH"; done
command -v setsid >/dev/null || { echo "skipped: no setsid"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nightly-faults.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
routing=$scratch/routing
lists=$scratch/lists
mkdir "$routing" "$lists" "$scratch/empty" "$scratch/wrap" "$scratch/expect"
failures=0
fail() {
  echo "FAIL ($case): $*"
  failures=$((failures + 1))
}
case=setup
settings=(ROUTE_CONFIG="$routing/tansel.cfg" NODELIST_DIR="$lists" MASKS='2:24*' ROU_FORMAT=hpt)
set_files=(hubs.rou routes.rou routes.tre routes.inc routes.rou.old)
# state: "before" or "after" when the routing folder holds the whole set of yesterday
# or of today, else "mix".
state() {
  local name sums=
  for name in "${set_files[@]}"; do
    if [ -f "$routing/$name" ]; then sums+="$(md5sum <"$routing/$name")"; else sums+=none; fi
  done
  if [ "$sums" = "$before_sums" ]; then echo before
  elif [ "$sums" = "$after_sums" ]; then echo after
  else echo mix
  fi
}
sums_of() {
  local name sums=
  for name in "${set_files[@]}"; do
    if [ -f "$1/$name" ]; then sums+="$(md5sum <"$1/$name")"; else sums+=none; fi
  done
  printf '%s' "$sums"
}
# steps_done: waits until the step that was faulted has ended (a KILL of the run leaves
# it running, as it would).
steps_done() {
  local pid i
  [ -s "$scratch/pid.step" ] || return 0
  read -r pid <"$scratch/pid.step"
  for i in $(seq 200); do
    # A step whose run was killed is reaped by another process: as a zombie it is gone.
    state_letter=
    read -r _ _ state_letter _ 2>/dev/null <"/proc/$pid/stat"
    [ -n "$state_letter" ] && [ "$state_letter" != Z ] || return 0
    sleep 0.02
  done
  fail "the step of the killed run is still running"
}
nightly_run() {
  env "${settings[@]}" "$@" bash "$nightly" >"$scratch/stdout" 2>"$scratch/stderr"
  code=$?
}
leftovers() {
  local left
  left=$(cd "$routing" && ls -A | grep -E '^\.nightly\.|^nightly\.journal$')
  [ -z "$left" ] || fail "left in the routing folder: $left"
}
lock_free() {
  flock -n "$routing/nightly.lock" true || fail "the lock is still held"
}

# Yesterday: the first night on the sample list; today: the list in which node
# 2:2400/103 is gone, one day newer.
cp "$examples/cron/tansel.cfg" "$routing/"
cp "$examples/varnholt/NODELIST.001" "$lists/" && touch -d @1767268800 "$lists/NODELIST.001"
nightly_run
[ "$code" -eq 0 ] || { echo "the first night failed: $(cat "$scratch/stderr")"; exit 1; }
cp "$examples/cron/NODELIST.002" "$lists/" && touch -d @1767355200 "$lists/NODELIST.002"
rm -f "$routing/nightly.log"
cp -a "$routing" "$scratch/before"
nightly_run
[ "$code" -eq 0 ] || { echo "the second night failed: $(cat "$scratch/stderr")"; exit 1; }
cp -a "$routing" "$scratch/after"
before_sums=$(sums_of "$scratch/before")
after_sums=$(sums_of "$scratch/after")
[ "$before_sums" != "$after_sums" ] || { echo "the two nights made the same set"; exit 1; }
yesterday() { rm -rf "$routing" && cp -a "$scratch/before" "$routing"; }

# Every program a night runs is wrapped: the wrapper counts the calls (one at a time: a
# night runs no two of them at once) and, at call FAULT_AT, sends FAULT_SIGNAL to the run (HUP: to its whole process group, as a dropped
# ssh session does), then goes on with the program.
for program in varnholt tansel drevik rou awk od sh mv cp chmod cat mkdir readlink; do
  real=$(command -v "$program")
  cat >"$scratch/wrap/$program" <<EOF
#!/bin/bash
n=\$((\$(<"\$FAULT_COUNT") + 1))
echo "\$n" >"\$FAULT_COUNT"
if [ "\$n" -eq "\$FAULT_AT" ]; then
  echo "\$\$" >"\$FAULT_PID.step"
  read -r pid <"\$FAULT_PID"
  if [ "\$FAULT_SIGNAL" = HUP ]; then kill -HUP -- "-\$pid"; else kill -"\$FAULT_SIGNAL" "\$pid"; fi
  # The signal arrives before the program goes on, as it would from outside.
  sleep 0.02
fi
exec "$real" "\$@"
EOF
  chmod +x "$scratch/wrap/$program"
done
# faulty_night SIGNAL AT: a night with the fault at call AT; sets code and calls (the
# calls the night made).
faulty_night() {
  echo 0 >"$scratch/count"
  : >"$scratch/pid.step"
  env "${settings[@]}" PATH="$scratch/wrap:$PATH" FAULT_COUNT="$scratch/count" FAULT_AT="$2" \
    FAULT_SIGNAL="$1" FAULT_PID="$scratch/pid" \
    setsid bash -c 'echo $$ >"$FAULT_PID"; exec bash "$0"' "$nightly" \
    >"$scratch/stdout" 2>"$scratch/stderr" &
  wait $! 2>/dev/null
  code=$?
  [ "$1" != KILL ] || steps_done
  calls=$(<"$scratch/count")
}

# HUP at every call, TERM at every third (the same trap): the run ends with 129 or 143
# at once, says so, leaves
# yesterday's set (or today's whole, when the signal came while it went in place), and
# no staging folder, journal or held lock.
for signal in HUP TERM; do
  want=$((128 + $(kill -l "$signal")))
  every=1
  [ "$signal" = HUP ] || every=3
  at=1
  faulted=0
  while :; do
    case="$signal at call $at"
    yesterday
    faulty_night "$signal" "$at"
    [ "$calls" -ge "$at" ] || break
    [ "$code" -eq "$want" ] || fail "exit code $code, wanted $want: $(cat "$scratch/stderr")"
    grep -q "ended by SIG$signal" "$scratch/stderr" || fail "standard error does not say SIG$signal"
    now=$(state)
    [ "$now" != mix ] || fail "a mixed set"
    if [ "$now" = after ]; then
      grep -q "once the new set was in place" "$scratch/stderr" || fail "today's set in place, unsaid"
    fi
    leftovers
    lock_free
    faulted=$((faulted + 1))
    at=$((at + every))
  done
  [ "$at" -gt 20 ] || fail "only $((at - 1)) calls faulted"
  echo "SIG$signal at $faulted of $calls calls: the set whole each time"
done

# KILL at every call: the set is yesterday's or today's, or, killed between two renames,
# a mix that the next run finishes first (here a run with no nodelist, which ends with 1
# after that).
between=0
at=1
while :; do
  case="KILL at call $at"
  yesterday
  faulty_night KILL "$at"
  [ "$calls" -ge "$at" ] || break
  [ "$code" -eq 137 ] || fail "exit code $code, wanted 137"
  killed=$(state)
  [ -e "$routing/nightly.journal" ] && between=$((between + 1))
  [ "$killed" = mix ] && [ ! -e "$routing/nightly.journal" ] && fail "a mixed set without a journal"
  nightly_run NODELIST_DIR="$scratch/empty"
  [ "$code" -eq 1 ] || fail "the run after the kill: exit code $code, wanted 1"
  now=$(state)
  [ "$now" != mix ] || fail "a mixed set after the next run"
  [ "$killed" = mix ] && [ "$now" != after ] && fail "the next run did not finish the set"
  if [ "$killed" = mix ]; then
    grep -q "finished putting in place the set of a run that was killed" "$routing/nightly.log" ||
      fail "the log does not say that the set was finished"
  fi
  leftovers
  lock_free
  at=$((at + 1))
done
case=KILL
[ "$between" -gt 0 ] || fail "no kill came between two renames"
echo "SIGKILL at each of $((at - 1)) calls ($between between two renames): the set whole after the next run"

# A large tansel.cfg (a long comment block) read while HUP comes to the run's group at
# several moments: every run ends at once.
case="HUP with a large tansel.cfg"
for delay in 0.02 0.05 0.1 0.2 0.4; do
  yesterday
  { cat "$examples/cron/tansel.cfg"; yes '; a long comment block of the sysop' | head -n 400000; } \
    >"$routing/tansel.cfg"
  env "${settings[@]}" setsid bash "$nightly" >"$scratch/stdout" 2>"$scratch/stderr" &
  pid=$!
  sleep "$delay"
  kill -HUP -- "-$pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the run hangs after SIGHUP (delay $delay)"
    kill -KILL -- "-$pid"
  fi
  wait "$pid"
  code=$?
  steps_done
  [ "$code" -eq 129 ] || [ "$code" -eq 0 ] || fail "exit code $code after SIGHUP (delay $delay)"
  [ "$(state)" != mix ] || fail "a mixed set"
  leftovers
  lock_free
done

# Files planted by another user: a symbolic link in place of the log, the lock, the
# changes log or a file of the set, to a file in a private folder. The run refuses it
# (21) and the file stays as it was. Only root can make a link of another user.
nobody=$(id -u nobody 2>/dev/null)
if [ "$(id -u)" -eq 0 ] && [ -n "$nobody" ]; then
  mkdir -m 700 "$scratch/private"
  for name in nightly.log nightly.lock route-changes.log hubs.rou routes.inc; do
    case="a link planted as $name"
    yesterday
    printf 'the sysop\047s own file\n' >"$scratch/private/secret"
    chmod 600 "$scratch/private/secret"
    rm -f "$routing/$name"
    ln -s "$scratch/private/secret" "$routing/$name"
    chown -h nobody "$routing/$name"
    nightly_run
    [ "$code" -eq 21 ] || fail "exit code $code, wanted 21: $(cat "$scratch/stderr")"
    grep -qF "$name is a symbolic link that another user made" "$scratch/stderr" ||
      fail "standard error does not name the link: $(cat "$scratch/stderr")"
    [ "$(cat "$scratch/private/secret")" = "the sysop's own file" ] || fail "the private file was written"
    [ "$(stat -c %a "$scratch/private/secret")" = 600 ] || fail "the private file's mode changed"
    leftovers
  done
else
  echo "note: not root; the nights with links of another user are skipped"
fi
# A pipe in place of the log: refused at once, no run waits on it.
case="a pipe as nightly.log"
yesterday
rm -f "$routing/nightly.log" && mkfifo "$routing/nightly.log"
timeout 20 env "${settings[@]}" bash "$nightly" >"$scratch/stdout" 2>"$scratch/stderr"
code=$?
[ "$code" -eq 21 ] || fail "exit code $code, wanted 21"
[ "$(state)" = before ] || fail "yesterday's set was touched"

# A backslash in a setting reaches the tools as written: HUB_MAP 'a\tb.rou' (a
# backslash and a t, no tab) is the map tansel reads.
case="a backslash in HUB_MAP"
rm -rf "$routing" && mkdir "$routing"
sed 's/^readfile hubs.rou/readfile a\\tb.rou/' "$examples/cron/tansel.cfg" >"$routing/tansel.cfg"
grep -qF 'readfile a\tb.rou' "$routing/tansel.cfg" || fail "the fixture edit missed"
mkdir "$scratch/one" && cp "$examples/varnholt/NODELIST.001" "$scratch/one/"
nightly_run HUB_MAP='a\tb.rou' NODELIST_DIR="$scratch/one"
[ "$code" -eq 0 ] || fail "exit code $code: $(cat "$scratch/stderr")"
varnholt -q -o"$scratch/expect/map" "$examples/varnholt/NODELIST.001" '2:24*' 2>/dev/null
cmp -s "$routing/a\\tb.rou" "$scratch/expect/map" || fail "a\\tb.rou is not the new map"
(cd "$scratch/expect" && cp "$routing/tansel.cfg" "$routing/a\\tb.rou" . && tansel >/dev/null)
cmp -s "$routing/routes.rou" "$scratch/expect/routes.rou" || fail "tansel did not read the new map"
[ -z "$(ls "$routing" | grep "$(printf '\t')")" ] || fail "a file name with a tab"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every fault left a whole set"
