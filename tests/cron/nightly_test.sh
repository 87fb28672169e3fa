#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The nightly script of examples/cron against the real nodelists: night after night in a
# scratch folder under $TMPDIR, each checked for its exit code, its log and for every
# file it leaves. What the script should have written is made by running the tools
# directly. A failed night must leave yesterday's set of files as it was.
# Usage: nightly_test.sh <nightly script> <folder of drevik> <of tansel> <of varnholt>
#        <of rou>
# Skips (exit code 77) when the shared nodelists, zip or unzip are missing.
set -u

nightly=$1
shift
data=${ROUTE_TOOLS_SHARED_DATA:-}/nodelists
if [ ! -f "$data/NODELIST.122" ] || [ ! -f "$data/NODELIST.122.lf.txt" ] ||
  [ ! -f "$data/Z2DAILY.067" ]; then
  echo "skipped: no shared nodelists in '$data'"
  exit 77
fi
for program in zip unzip; do
  command -v "$program" >/dev/null || { echo "skipped: no $program"; exit 77; }
done
for dir in "$@"; do PATH="$(cd "$dir" && pwd):$PATH"; done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nightly-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
in=$scratch/nodelists
routing=$scratch/routing
expect=$scratch/expect
mkdir "$in" "$routing" "$expect" "$scratch/tmp" "$scratch/bin"

failures=0
fail() {
  echo "FAIL (night $night): $*"
  failures=$((failures + 1))
}
# same FILE WANTED: FILE holds exactly the bytes of WANTED.
same() {
  cmp -s "$1" "$2" || fail "$(basename "$1") differs from what was expected"
}
# files_are NAME...: the routing folder holds these files and no other, and the
# script's temporary folder is empty again.
files_are() {
  local want have
  want=$(printf '%s\n' "$@" nightly.lock | sort)
  have=$(ls -A "$routing" | sort)
  [ "$want" = "$have" ] || fail "routing folder holds: $(echo $have), wanted: $(echo $want)"
  [ -z "$(ls -A "$scratch/tmp")" ] || fail "left in TMPDIR: $(ls -A "$scratch/tmp")"
}
# log_has TEXT: the console log has a line holding TEXT.
log_has() {
  grep -aqF -- "$1" "$routing/nightly.log" || fail "nightly.log lacks: $1"
}
# night_log: the script's own lines of this night's log, kept for the report of each
# failure kind (NIGHTLY_LOGS names a folder to keep them in).
log_mark=0
begin_night() {
  night=$1
  log_mark=$(wc -l 2>/dev/null <"$routing/nightly.log" || echo 0)
}
keep_night_log() {
  [ -n "${NIGHTLY_LOGS:-}" ] || return 0
  tail -n +"$((log_mark + 1))" "$routing/nightly.log" | grep -a ' nightly: ' >"$NIGHTLY_LOGS/$1.log"
}
# unchanged_set: yesterday's set of files is as it was after the last good night.
unchanged_set() {
  same "$routing/hubs.rou" "$expect/set.hubs"
  same "$routing/routes.rou" "$expect/set.routes"
  same "$routing/routes.tre" "$expect/set.tree"
}
good_set() {
  cp "$routing/hubs.rou" "$expect/set.hubs"
  cp "$routing/routes.rou" "$expect/set.routes"
  cp "$routing/routes.tre" "$expect/set.tree"
}
# arrive LIST: the list arrives on the test's night: it becomes the folder's newest file.
arrive() {
  touch -d "@$((1767268800 + night * 86400))" "$1"
}
# run_nightly [VAR=value]...: runs the script with the test's settings and these.
run_nightly() {
  env TMPDIR="$scratch/tmp" ROUTE_CONFIG="$routing/tansel.cfg" NODELIST_DIR="$in" \
    MASKS='2:50*' "$@" bash "$nightly" >"$scratch/stdout" 2>"$scratch/stderr"
  code=$?
}
expect_code() {
  [ "$code" -eq "$1" ] || fail "exit code $code, wanted $1 (stderr: $(cat "$scratch/stderr"))"
}
# expected_routes: the route file and tree file that tansel makes from the current
# hub map, made in a folder of their own.
expected_routes() {
  rm -rf "$expect/tansel" && mkdir "$expect/tansel"
  cp "$routing/tansel.cfg" "$routing/local.rou" "$routing/hubs.rou" "$expect/tansel/"
  (cd "$expect/tansel" && tansel >/dev/null 2>&1) || fail "tansel on the expected files failed"
}

# The system 2:5020/5000 of the Moscow net: four hubs of the list are its direct links,
# and a file of its own adds one routing.
cat >"$routing/tansel.cfg" <<'EOF'
mainaka 2:5020/5000
links 2:5020/274 2:5020/545 2:5020/715 2:5020/758
readfile hubs.rou
readfile local.rou
writefile routes.rou
treefile routes.tre
EOF
printf '2:5020/758 2:5020/9999\r\n' >"$routing/local.rou"
# no_crc: a list edited here can no longer carry its CRC: its header says 00000, as a
# list made without one does.
no_crc() { sed '1s/: [0-9]*\(\r\{0,1\}\)$/: 00000\1/'; }
# The day after 2014's day 122 one node of hub 2:5020/274 was gone.
sed '/^,830,TITANIC_Station_IP,/d' "$data/NODELIST.122" | no_crc >"$expect/NODELIST.123"
cmp -s "$expect/NODELIST.123" "$data/NODELIST.122" && { echo "the fixture edit missed"; exit 1; }

# Night 0: the first list to arrive is an empty file: refused, and with no map of
# yesterday the log says that this was the first run.
begin_night 0
: >"$in/NODELIST.121" && arrive "$in/NODELIST.121"
run_nightly
expect_code 10
files_are tansel.cfg local.rou nightly.log
log_has "$in/NODELIST.121 is an empty file, no nodelist; first run: there is no file of yesterday to keep"
keep_night_log empty-nodelist
rm "$in/NODELIST.121"

# Night 1: the first list, with its CRC checked; no route file of yesterday yet.
begin_night 1
cp "$data/NODELIST.122" "$in/" && arrive "$in/NODELIST.122"
run_nightly
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.tre nightly.log
varnholt -q -o"$expect/hubs.1" "$data/NODELIST.122" '2:50*' 2>/dev/null
same "$routing/hubs.rou" "$expect/hubs.1"
expected_routes
same "$routing/routes.rou" "$expect/tansel/routes.rou"
same "$routing/routes.tre" "$expect/tansel/routes.tre"
log_has "nodelist $in/NODELIST.122, masks 2:50*"
log_has "Varnholt x0.02"
log_has "Reading file .nightly."
log_has "first run: no route file of yesterday to compare with"
log_has "hubs.rou routes.rou routes.tre put in place"
cp "$routing/routes.rou" "$expect/routes.1"

# Night 2: the next list comes as an archive; the report of the node that left is
# appended to the changes log. The map keeps its mode (chmod 640) and the route file,
# a symbolic link into another folder, stays a link whose target is replaced.
begin_night 2
(cd "$expect" && zip -q "$in/NODELIST.Z23" NODELIST.123) && arrive "$in/NODELIST.Z23"
chmod 640 "$routing/hubs.rou"
mkdir "$scratch/elsewhere" && mv "$routing/routes.rou" "$scratch/elsewhere/routes.rou"
ln -s "$scratch/elsewhere/routes.rou" "$routing/routes.rou"
run_nightly
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
[ "$(stat -c %a "$routing/hubs.rou")" = 640 ] || fail "hubs.rou lost its mode 640"
[ -L "$routing/routes.rou" ] || fail "routes.rou is no longer a symbolic link"
[ -z "$(ls -A "$scratch/elsewhere" | grep -v '^routes.rou$')" ] ||
  fail "left beside the link's target: $(ls -A "$scratch/elsewhere")"
varnholt -q -o"$expect/hubs.2" "$expect/NODELIST.123" '2:50*' 2>/dev/null
same "$routing/hubs.rou" "$expect/hubs.2"
same "$routing/routes.rou.old" "$expect/routes.1"
expected_routes
same "$routing/routes.rou" "$expect/tansel/routes.rou"
drevik "$expect/routes.1" "$routing/routes.rou" >"$expect/report.2" 2>/dev/null
[ $? -eq 1 ] || fail "drevik found no difference between the two nights' routes"
grep -q "link via 2:5020/274	to	2:5020/830	deleted" "$expect/report.2" ||
  fail "the report does not name the node that left"
head -n 1 "$routing/route-changes.log" |
  grep -Eq '^--- [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}, from NODELIST.Z23$' ||
  fail "the changes log does not begin with a dated header"
tail -n +2 "$routing/route-changes.log" >"$expect/logged.2"
same "$expect/logged.2" "$expect/report.2"
log_has "nodelist $in/NODELIST.Z23"
log_has "routes changed: report appended to route-changes.log"
rm "$routing/routes.rou" && cp "$scratch/elsewhere/routes.rou" "$routing/routes.rou"
cp "$routing/routes.rou" "$expect/routes.2"
cp "$routing/route-changes.log" "$expect/changes.2"
good_set

# Night 3: the same list again, not packed: nothing changed, nothing is reported.
begin_night 3
cp "$expect/NODELIST.123" "$in/NODELIST.124" && arrive "$in/NODELIST.124"
run_nightly
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
same "$routing/routes.rou" "$expect/routes.2"
same "$routing/routes.rou.old" "$expect/routes.2"
same "$routing/route-changes.log" "$expect/changes.2"
log_has "routes unchanged"

# Nights 4 to 8: lists refused before they are used, each with its own exit code and
# log line; yesterday's set stays whole, and nothing is left behind.
# refused_night NIGHT NAME CODE LOG-TEXT KIND [VAR=value]...: the list NAME (made in
# $expect) arrives and is refused.
refused_night() {
  begin_night "$1"
  cp "$expect/$2" "$in/$2" && arrive "$in/$2"
  local code_wanted=$3 text=$4 kind=$5
  shift 5
  run_nightly "$@"
  expect_code "$code_wanted"
  files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
    route-changes.log
  unchanged_set
  same "$routing/route-changes.log" "$expect/changes.2"
  log_has "$text"
  grep -qF -- "$text" "$scratch/stderr" || fail "standard error does not say: $text"
  keep_night_log "$kind"
}
# Night 4: a list with LF line ends only, its CRC taken away: varnholt refuses it (#-6).
no_crc <"$data/NODELIST.122.lf.txt" >"$expect/NODELIST.125"
refused_night 4 NODELIST.125 2 "varnholt failed (exit code 8); yesterday's hubs.rou kept" \
  varnholt-failure
log_has "Nodelist processing error #-6"
# Night 5: the same LF list with its CRC: the CRC of what came is not the header's.
cp "$data/NODELIST.122.lf.txt" "$expect/NODELIST.126"
refused_night 5 NODELIST.126 12 "$in/NODELIST.126 is damaged: its CRC is 23395, its header says 22374; yesterday's hubs.rou kept" \
  crc-mismatch
# Night 6: not a nodelist at all.
printf 'Dear sysop,\r\nthe nodelist is late this week.\r\n' >"$expect/NODELIST.127"
refused_night 6 NODELIST.127 11 "$in/NODELIST.127 is no nodelist: its first line is not a nodelist header; yesterday's hubs.rou kept" \
  not-a-nodelist
# Night 7: a list that lost the nets 2:5021 to 2:5099: the map shrinks by more than 20%.
# (awk ends the last line, the 0x1A, with a line feed that the list did not have.)
awk '/^Host,50(2[1-9]|[3-9][0-9]),/ { skip = 1 }
  /^(Host|Region|Zone),/ && !/^Host,50(2[1-9]|[3-9][0-9]),/ { skip = 0 }
  !skip' "$expect/NODELIST.123" | head -c -1 >"$expect/NODELIST.128"
refused_night 7 NODELIST.128 13 "it shrank by more than 20%; yesterday's hubs.rou kept" \
  map-shrunk
# Night 8: masks that pick no net of the list: an empty map is refused.
refused_night 8 NODELIST.128 13 "the masks 2:9999 pick no net of it; yesterday's hubs.rou kept" \
  empty-map MASKS=2:9999

# Night 9: the same shrunk list with MAX_SHRINK=100 is taken; drevik reports the change.
begin_night 9
cp "$expect/NODELIST.128" "$in/NODELIST.129" && arrive "$in/NODELIST.129"
run_nightly MAX_SHRINK=100
expect_code 0
varnholt -q -o"$expect/hubs.9" "$expect/NODELIST.128" '2:50*' 2>/dev/null
same "$routing/hubs.rou" "$expect/hubs.9"
log_has "routes changed: report appended to route-changes.log"

# Night 10: a much changed list (2025's, with its CRC), with -0 and REPORT_TO: varnholt
# adds host entries, and the report is mailed, not logged.
begin_night 10
cat >"$scratch/bin/mail" <<MAIL
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$scratch/mail.args"
cat >"$scratch/mail.body"
MAIL
chmod +x "$scratch/bin/mail"
cp "$routing/route-changes.log" "$expect/changes.9"
cp "$data/Z2DAILY.067" "$in/NODELIST.130" && arrive "$in/NODELIST.130"
run_nightly REPORT_TO=sysop VARNHOLT_OPTIONS=-0 MAX_SHRINK=100 PATH="$scratch/bin:$PATH"
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
varnholt -q -0 -o"$expect/hubs.10" "$data/Z2DAILY.067" '2:50*' 2>/dev/null
same "$routing/hubs.rou" "$expect/hubs.10"
same "$routing/route-changes.log" "$expect/changes.9"
drevik "$routing/routes.rou.old" "$routing/routes.rou" >"$expect/report.10" 2>/dev/null
same "$scratch/mail.body" "$expect/report.10"
[ "$(tail -n 1 "$scratch/mail.args")" = sysop ] || fail "the report was not mailed to sysop"
grep -q "^route changes of .* from NODELIST.130$" "$scratch/mail.args" ||
  fail "the mail's subject does not name the list"
log_has "routes changed: report mailed to sysop"
cp "$routing/routes.rou" "$expect/routes.10"

# Night 11: the mail cannot be sent: exit code 5, the report lands in the changes log,
# and the new set is in place all the same.
begin_night 11
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/mail"
cp "$data/NODELIST.122" "$in/NODELIST.131" && arrive "$in/NODELIST.131"
run_nightly REPORT_TO=sysop MAX_SHRINK=100 PATH="$scratch/bin:$PATH"
expect_code 5
drevik "$expect/routes.10" "$routing/routes.rou" >"$expect/report.11" 2>/dev/null
{ cat "$expect/changes.9"; echo "--- date, from NODELIST.131"; cat "$expect/report.11"; } \
  >"$expect/changes.11"
sed 's/^--- .*, from NODELIST.131$/--- date, from NODELIST.131/' "$routing/route-changes.log" \
  >"$expect/logged.11"
same "$expect/logged.11" "$expect/changes.11"
same "$routing/hubs.rou" "$expect/hubs.1"
grep -q "could not be mailed to sysop" "$scratch/stderr" || fail "standard error does not say the mail failed"
cp "$routing/routes.rou" "$expect/routes.11"
cp "$routing/route-changes.log" "$expect/changes.2"
good_set

# Night 12: tansel fails (a route file it reads is gone): the new map is not put in
# place either, and yesterday's set stays whole.
begin_night 12
mv "$routing/local.rou" "$scratch/local.rou"
cp "$expect/NODELIST.123" "$in/NODELIST.132" && arrive "$in/NODELIST.132"
run_nightly
expect_code 3
files_are tansel.cfg hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
unchanged_set
log_has "Error, can\`t open file local.rou"
log_has "tansel failed (exit code 2); yesterday's routes.rou routes.tre hubs.rou kept"
keep_night_log tansel-failure
mv "$scratch/local.rou" "$routing/local.rou"

# Night 13: a damaged archive (cut short): unzip fails; yesterday's set stays.
begin_night 13
head -c 2000 "$in/NODELIST.Z23" >"$in/NODELIST.Z33" && arrive "$in/NODELIST.Z33"
run_nightly
expect_code 2
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
unchanged_set
grep -q "unzip -p $in/NODELIST.Z33 failed" "$scratch/stderr" ||
  fail "standard error does not say that unzip failed"

# Night 14: a program is missing from PATH (tansel here), and rou, asked for, is missing:
# each is named as not found, and nothing is touched.
begin_night 14
mkdir "$scratch/some-tools"
for tool in varnholt drevik; do ln -s "$(command -v "$tool")" "$scratch/some-tools/$tool"; done
if PATH=/usr/local/bin:/usr/bin:/bin command -v tansel >/dev/null; then
  echo "note: a tansel is installed on this system; the missing-program night is skipped"
else
  run_nightly PATH="$scratch/some-tools:/usr/bin:/bin"
  expect_code 9
  unchanged_set
  log_has "tansel not found (PATH=$scratch/some-tools:/usr/bin:/bin:/usr/local/bin)"
  keep_night_log missing-tool
fi
ln -s "$(command -v tansel)" "$scratch/some-tools/tansel"
if PATH=/usr/local/bin:/usr/bin:/bin command -v rou >/dev/null; then
  echo "note: a rou is installed on this system; the missing-rou night is skipped"
else
  run_nightly ROU_FORMAT=hpt PATH="$scratch/some-tools:/usr/bin:/bin"
  expect_code 9
  unchanged_set
  [ ! -e "$routing/routes.inc" ] || fail "an include file was written without rou"
  log_has "rou not found (PATH=$scratch/some-tools:/usr/bin:/bin:/usr/local/bin)"
fi

# Night 15: a run killed on another night left its staging folder and a file it was
# putting in place; the route file of yesterday was cut short (in an address) by a
# program of the old kind. The leftovers go, the cut file is not copied over the good
# copy routes.rou.old, and the new routes are compared with that copy.
begin_night 15
mkdir "$routing/.nightly.AbC123" && cp "$routing/hubs.rou" "$routing/.nightly.AbC123/map"
cp "$routing/hubs.rou" "$routing/hubs.rou.nightly-new"
cp "$routing/routes.rou.old" "$expect/good.old"
head -c 1000 "$expect/set.routes" >"$routing/routes.rou"
cp "$expect/NODELIST.123" "$in/NODELIST.134" && arrive "$in/NODELIST.134"
run_nightly MAX_SHRINK=100
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
same "$routing/routes.rou.old" "$expect/good.old"
log_has "removed .nightly.AbC123, left by a run that was killed"
log_has "removed ./hubs.rou.nightly-new, left by a run that was killed"
log_has "yesterday's routes.rou is not whole (cut short?): compared with routes.rou.old, which is kept"

# Night 16: another run holds the lock: this one ends at once and touches nothing.
begin_night 16
good_set
exec 8>>"$routing/nightly.lock"
flock -n 8 || fail "the test could not take the lock"
run_nightly
exec 8>&-
expect_code 6
unchanged_set
log_has "another run holds nightly.lock"

# Night 17: logs are kept bounded: a log above LOG_MAX_KB is begun anew, the earlier
# lines kept in NAME.1.
begin_night 17
cp "$routing/nightly.log" "$expect/log.16"
run_nightly LOG_MAX_KB=1 MAX_SHRINK=100
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  nightly.log.1 route-changes.log.1
same "$routing/nightly.log.1" "$expect/log.16"
log_has "nightly.log was larger than 1 KiB: the earlier lines are in nightly.log.1"

# Nights 18 to 21: the tosser's include file (ROU_FORMAT, ROU_FILE) beside the routes.
# include_of FILE: what rou exports from the route file FILE for this system.
include_of() { rou export --to hpt --aka 2:5020/5000 "$1" 2>/dev/null; }
rotated="nightly.log.1 route-changes.log.1"
# Night 18: the first night with an include file: it is written from the new routes.
begin_night 18
cp "$expect/NODELIST.123" "$in/NODELIST.135" && arrive "$in/NODELIST.135"
run_nightly ROU_FORMAT=hpt
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre routes.inc \
  nightly.log $rotated
include_of "$routing/routes.rou" >"$expect/include.18"
[ -s "$expect/include.18" ] || fail "rou exported nothing from the routes"
same "$routing/routes.inc" "$expect/include.18"
log_has "hubs.rou routes.rou routes.tre routes.inc routes.rou.old put in place"
log_has "routes.inc changed (hpt): hpt reads its configuration, and this include file, at its next run"
# Night 19: the same routes again: the include file stays as it is, bytes and time.
begin_night 19
chmod 640 "$routing/routes.inc"
touch -d @1767268800 "$routing/routes.inc"
cp "$expect/NODELIST.123" "$in/NODELIST.136" && arrive "$in/NODELIST.136"
run_nightly ROU_FORMAT=hpt
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre routes.inc \
  nightly.log $rotated
same "$routing/routes.inc" "$expect/include.18"
[ "$(stat -c %Y "$routing/routes.inc")" = 1767268800 ] || fail "the unchanged routes.inc was rewritten"
log_has "routes.inc unchanged"
good_set
cp "$routing/routes.inc" "$expect/set.include"
# Night 20: the node that left is back: the routes change, and so does the include file,
# which keeps its mode.
begin_night 20
cp "$data/NODELIST.122" "$in/NODELIST.137" && arrive "$in/NODELIST.137"
run_nightly ROU_FORMAT=hpt
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre routes.inc \
  nightly.log route-changes.log $rotated
include_of "$routing/routes.rou" >"$expect/include.20"
same "$routing/routes.inc" "$expect/include.20"
cmp -s "$expect/include.18" "$expect/include.20" && fail "the include file did not change with the routes"
[ "$(stat -c %a "$routing/routes.inc")" = 640 ] || fail "routes.inc lost its mode 640"
log_has "routes changed: report appended to route-changes.log"
good_set
cp "$routing/routes.inc" "$expect/set.include"
cp "$routing/route-changes.log" "$expect/changes.20"
# Night 21: rou fails (a format it does not know) on a list that changes the routes:
# trouble with rou's own exit code, and yesterday's set, include file too, stays whole.
begin_night 21
cp "$expect/NODELIST.123" "$in/NODELIST.138" && arrive "$in/NODELIST.138"
run_nightly ROU_FORMAT=binkd
expect_code 7
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre routes.inc \
  nightly.log route-changes.log $rotated
unchanged_set
same "$routing/routes.inc" "$expect/set.include"
same "$routing/route-changes.log" "$expect/changes.20"
text="rou export --to binkd failed (exit code 2); yesterday's routes.inc routes.rou routes.tre hubs.rou kept"
log_has "$text"
log_has "rou: unknown format 'binkd'"
grep -qF -- "$text" "$scratch/stderr" || fail "standard error does not say: $text"
keep_night_log rou-failure

# Night 22: no nodelist at all.
begin_night 22
rm "$in"/*
run_nightly
expect_code 1
grep -q "no NODELIST.ddd or NODELIST.Zdd in $in" "$scratch/stderr" ||
  fail "standard error does not say that no nodelist was found"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all nights as expected"
