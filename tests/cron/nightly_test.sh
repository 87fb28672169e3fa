#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The nightly script of examples/cron against the real nodelists: night after night in a
# scratch folder under $TMPDIR, each checked for its exit code, its log and for every
# file it leaves. What the script should have written is made by running the tools
# directly. A failed night must leave yesterday's set of files as it was.
# Usage: nightly_test.sh <nightly script> <folder of drevik> <of tansel> <of varnholt>
#        <of rou>
# Skips (exit code 77) when the shared nodelists, zip or unzip are missing; the nights
# that need rou check, nomarch and arc, or root skip alone, with a note.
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
# log line naming every file of yesterday's set, which stays whole; nothing is left
# behind.
kept_all="yesterday's hubs.rou routes.rou routes.tre routes.rou.old kept"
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
  grep -qF -- "${kept_text:-$kept_all}" "$scratch/stderr" ||
    fail "standard error does not say: ${kept_text:-$kept_all}"
  keep_night_log "$kind"
}
# Night 4: a list with LF line ends only, its CRC taken away: varnholt refuses it (#-6).
no_crc <"$data/NODELIST.122.lf.txt" >"$expect/NODELIST.125"
refused_night 4 NODELIST.125 2 "varnholt failed (exit code 8) (its lines end in LF alone; varnholt wants CR LF" \
  varnholt-failure
log_has "Nodelist processing error #-6"
# Night 5: the same LF list with its CRC: the CRC of what came is not the header's.
cp "$data/NODELIST.122.lf.txt" "$expect/NODELIST.126"
refused_night 5 NODELIST.126 12 "$in/NODELIST.126 is damaged: its CRC is 23395, its header says 22374; $kept_all" \
  crc-mismatch
# Night 6: not a nodelist at all.
printf 'Dear sysop,\r\nthe nodelist is late this week.\r\n' >"$expect/NODELIST.127"
refused_night 6 NODELIST.127 11 "$in/NODELIST.127 is no nodelist: its first line is not a nodelist header; $kept_all" \
  not-a-nodelist
# Night 7: a list that lost the nets 2:5021 to 2:5099: the map shrinks by more than 20%.
# (awk ends the last line, the 0x1A, with a line feed that the list did not have.)
awk '/^Host,50(2[1-9]|[3-9][0-9]),/ { skip = 1 }
  /^(Host|Region|Zone),/ && !/^Host,50(2[1-9]|[3-9][0-9]),/ { skip = 0 }
  !skip' "$expect/NODELIST.123" | head -c -1 >"$expect/NODELIST.128"
refused_night 7 NODELIST.128 13 "it shrank by more than 20%; $kept_all" \
  map-shrunk
# Night 8: masks that pick no net of the list: an empty map is refused.
refused_night 8 NODELIST.128 13 "the masks 2:9999 pick no net of it; $kept_all" \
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
log_has "tansel failed (exit code 2): \"Error, can\`t open file local.rou\"; $kept_all"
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
grep -qF "unzip cannot read $in/NODELIST.Z33 (exit code 9); $kept_all" "$scratch/stderr" ||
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
text="rou export --to binkd failed (exit code 2); yesterday's hubs.rou routes.rou routes.tre routes.inc routes.rou.old kept"
log_has "$text"
log_has "rou: unknown format 'binkd'"
grep -qF -- "$text" "$scratch/stderr" || fail "standard error does not say: $text"
keep_night_log rou-failure

# Nights 23 on: the seams between the steps and the tosser. Yesterday's set now holds
# the include file too, and every refusal names all five files.
set_files="tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre routes.inc nightly.log route-changes.log $rotated"
kept_inc="yesterday's hubs.rou routes.rou routes.tre routes.inc routes.rou.old kept"
unchanged_include() {
  unchanged_set
  same "$routing/routes.inc" "$expect/set.include"
}
# refused NIGHT CODE TEXT [VAR=value]...: a night on the lists in $in, refused with CODE
# and TEXT in the log and on standard error, yesterday's set (include too) kept whole.
refused() {
  local code_wanted=$2 text=$3
  begin_night "$1"
  shift 3
  run_nightly ROU_FORMAT=hpt "$@"
  expect_code "$code_wanted"
  files_are $set_files
  unchanged_include
  log_has "$text"
  grep -qF -- "$text" "$scratch/stderr" || fail "standard error does not say: $text"
  grep -qF -- "$kept_inc" "$scratch/stderr" || fail "standard error does not say: $kept_inc"
  [ ! -e "$routing/nightly.journal" ] || fail "a refused night left its journal"
}
# Night 23: a keyword misspelt in tansel.cfg. tansel reports it and ends with 0; the
# night ends with 14 and quotes tansel's line, and no route is lost.
cp "$routing/tansel.cfg" "$expect/tansel.cfg"
cp "$expect/NODELIST.123" "$in/NODELIST.139" && night=23 && arrive "$in/NODELIST.139"
while IFS='|' read -r edit quote; do
  sed "$edit" "$expect/tansel.cfg" >"$routing/tansel.cfg"
  refused 23 14 "tansel says that tansel.cfg is wrong: \"$quote\"; $kept_inc"
  keep_night_log configuration-wrong
done <<'TYPOS'
s/^links /link /|Undefined keyword link
s/^readfile local/readfle local/|Undefined keyword readfle
s/^mainaka .*/&\naka 2:5020\/1/|error in AKA dest address token :
TYPOS
cp "$expect/tansel.cfg" "$routing/tansel.cfg"
# Night 24: a configuration that routes far less (three of the four links gone, said by
# no message): the map is yesterday's, the route file has shrunk, and it is refused.
sed 's/^links .*/links 2:5020\/274/' "$expect/tansel.cfg" >"$routing/tansel.cfg"
refused 24 15 "yesterday's routes.rou" 
grep -qE "the new route file has [0-9]+ routings, yesterday's routes.rou [0-9]+: it shrank by more than 20%" \
  "$scratch/stderr" || fail "standard error does not say that the route file shrank"
keep_night_log routes-shrunk
cp "$expect/tansel.cfg" "$routing/tansel.cfg"
# Night 25: the routes are yesterday's, but yesterday's include held twice the
# statements: the new include has shrunk by half and is refused.
cat "$expect/set.include" "$expect/set.include" >"$routing/routes.inc"
cp "$routing/routes.inc" "$expect/doubled.include"
cp "$expect/set.include" "$expect/set.include.real" && cp "$expect/doubled.include" "$expect/set.include"
cp "$data/NODELIST.122" "$in/NODELIST.140" && night=25 && arrive "$in/NODELIST.140"
refused 25 15 "yesterday's $(grep -vc '^#' "$expect/doubled.include"): it shrank by more than 20%"
grep -qF "the new routes.inc has $(grep -vc '^#' "$expect/set.include.real") statements" "$scratch/stderr" ||
  fail "standard error does not count the include's statements"
cp "$expect/set.include.real" "$expect/set.include" && cp "$expect/set.include" "$routing/routes.inc"

# Nights 26 to 29: AFTER_CHANGE, the sysop's command after a night that changed the
# include. It records the name it was given.
after="printf '%s\\n' \"\$ROU_FILE\" >>'$scratch/after.log'"
after_runs() { if [ -f "$scratch/after.log" ]; then wc -l <"$scratch/after.log"; else echo 0; fi; }
# Night 26: the routes change: the command runs once the new set is in place.
begin_night 26
cp "$expect/NODELIST.123" "$in/NODELIST.141" && arrive "$in/NODELIST.141"
run_nightly ROU_FORMAT=hpt AFTER_CHANGE="$after"
expect_code 0
files_are $set_files
include_of "$routing/routes.rou" >"$expect/include.26"
same "$routing/routes.inc" "$expect/include.26"
[ "$(after_runs)" -eq 1 ] && [ "$(cat "$scratch/after.log")" = routes.inc ] ||
  fail "AFTER_CHANGE did not run once, with ROU_FILE=routes.inc"
log_has "AFTER_CHANGE done"
# Night 27: the same routes: the include is unchanged, and the command does not run.
begin_night 27
cp "$expect/NODELIST.123" "$in/NODELIST.142" && arrive "$in/NODELIST.142"
run_nightly ROU_FORMAT=hpt AFTER_CHANGE="$after"
expect_code 0
files_are $set_files
[ "$(after_runs)" -eq 1 ] || fail "AFTER_CHANGE ran on a night that changed nothing"
log_has "AFTER_CHANGE not run: routes.inc unchanged"
# Night 28: the routes change and the command fails: 17, the new set is in place, and
# the marker says that the command is owed.
begin_night 28
cp "$data/NODELIST.122" "$in/NODELIST.143" && arrive "$in/NODELIST.143"
run_nightly ROU_FORMAT=hpt AFTER_CHANGE='echo reload refused; exit 3'
expect_code 17
files_are $set_files nightly.after-change
include_of "$routing/routes.rou" >"$expect/include.28"
same "$routing/routes.inc" "$expect/include.28"
text="AFTER_CHANGE failed (exit code 3): echo reload refused; exit 3; the new set is in place, and the next run runs AFTER_CHANGE again"
grep -qF -- "$text" "$scratch/stderr" || fail "standard error does not say: $text"
log_has "reload refused"
keep_night_log after-change-failed
# Night 29: nothing changed, but the command is owed: it runs, and the marker goes.
begin_night 29
cp "$data/NODELIST.122" "$in/NODELIST.144" && arrive "$in/NODELIST.144"
run_nightly ROU_FORMAT=hpt AFTER_CHANGE="$after"
expect_code 0
files_are $set_files
[ "$(after_runs)" -eq 2 ] || fail "the owed AFTER_CHANGE did not run"
log_has "routes.inc unchanged"
log_has "AFTER_CHANGE done"
good_set
cp "$routing/routes.inc" "$expect/set.include"

# Nights 30 to 33: rou check against the tosser's configuration, which defines the four
# links before it includes routes.inc.
fido=$scratch/fido
mkdir "$fido"
fidoconfig() {  # <links before the include> <links after it>
  {
    echo "address 2:5020/5000"
    for link in $1; do printf 'link hub%s\naka 2:5020/%s\n' "${link##*/}" "${link##*/}"; done
    echo "include $routing/routes.inc"
    for link in $2; do printf 'link hub%s\naka 2:5020/%s\n' "${link##*/}" "${link##*/}"; done
  } >"$fido/config"
}
last_list=NODELIST.144  # the list of the last set put in place
if rou check 2>&1 | grep -q "unknown subcommand 'check'"; then
  echo "note: this rou has no check subcommand; the rou check nights are skipped"
else
  # Night 30: every next hop is a link defined before the include: the night ends well.
  fidoconfig "274 545 715 758" ""
  begin_night 30
  cp "$expect/NODELIST.123" "$in/NODELIST.145" && arrive "$in/NODELIST.145"
  run_nightly ROU_FORMAT=hpt TOSSER_CONFIG="$fido/config"
  expect_code 0
  log_has "rou check: $fido/config takes the new routes"
  good_set
  cp "$routing/routes.inc" "$expect/set.include"
  last_list=NODELIST.145
  # Nights 31 and 32: the link 2:5020/758 is gone from the tosser's configuration: the
  # night ends with 16 whether the routes change or not, and names the next hop.
  fidoconfig "274 545 715" ""
  cp "$data/NODELIST.122" "$in/NODELIST.146" && night=31 && arrive "$in/NODELIST.146"
  refused 31 16 "rou check found routes that $fido/config would refuse or that decide nothing; $kept_inc" \
    TOSSER_CONFIG="$fido/config"
  grep -q "2:5020/758" "$scratch/stderr" || fail "the findings do not name 2:5020/758"
  keep_night_log check-finding
  rm "$in/NODELIST.146"
  refused 32 16 "rou check found routes" TOSSER_CONFIG="$fido/config"
  grep -q "2:5020/758" "$scratch/stderr" || fail "the findings do not name 2:5020/758"
  # Night 33: the link is defined, but only after the include: refused too.
  fidoconfig "274 545 715" "758"
  refused 33 16 "rou check found routes" TOSSER_CONFIG="$fido/config"
  grep -qF "$fido/config:" "$scratch/stderr" || fail "the findings do not name the configuration's line"
fi

# Nights 34 to 40: a nodelist file newer than the list that the night cannot use is
# named, with 18, and yesterday's set is kept: a nodediff, a zipped nodediff, a plain
# name, an archive of another kind, an archive of two lists.
cp "$expect/NODELIST.123" "$expect/NODELIST.124"
printf ';A FidoNet Nodelist difference for Friday, May 16, 2014 -- Day number 136 : 12345\r\n' \
  >"$expect/NODEDIFF.136"
(cd "$expect" && zip -q NODEDIFF.Z36 NODEDIFF.136 && zip -q NODELIST.ZIP NODELIST.123 &&
  cp NODELIST.ZIP NODELIST.J36 && zip -q NODELIST.Z37 NODELIST.123 NODELIST.124)
n=34
while IFS='|' read -r name text; do
  cp "$expect/$name" "$in/$name" && night=$n && arrive "$in/$name"
  refused "$n" 18 "a nodelist file newer than $in/$last_list cannot be used: $in/$name ($text"
  rm "$in/$name"
  n=$((n + 1))
done <<'NEWER'
NODEDIFF.136|a nodediff: this script applies none, it takes whole lists NODELIST.ddd)
NODEDIFF.Z36|a nodediff: this script applies none
NODELIST.ZIP|a name this script does not take (it takes NODELIST.ddd, NODELIST.Zdd and NODELIST.Add))
NODELIST.J36|an archive of a kind this script does not unpack (it unpacks NODELIST.Zdd with unzip and NODELIST.Add with nomarch))
NEWER
keep_night_log nodediff-newer
cp "$expect/NODELIST.Z37" "$in/NODELIST.Z37" && night=38 && arrive "$in/NODELIST.Z37"
refused 38 18 "$in/NODELIST.Z37 holds more than one list: NODELIST.123 NODELIST.124; this script takes an archive of one list"
keep_night_log archive-of-two-lists
rm "$in/NODELIST.Z37"
# Night 39: a list cut in its last line, with and without its CRC: said in plain words.
for cut in "$expect/NODELIST.123" "$data/NODELIST.122"; do
  head -c -40 "$cut" >"$in/NODELIST.147" && night=39 && arrive "$in/NODELIST.147"
  refused 39 19 "$in/NODELIST.147 is cut short: its last line ends without a line end"
  rm "$in/NODELIST.147"
done
keep_night_log cut-list
# Night 40: an ARC archive NODELIST.Add, unpacked with nomarch (made here with arc).
if command -v nomarch >/dev/null && command -v arc >/dev/null; then
  begin_night 40
  (cd "$expect" && arc a "$in/NODELIST.A48" NODELIST.123 </dev/null >/dev/null) && arrive "$in/NODELIST.A48"
  run_nightly ROU_FORMAT=hpt
  expect_code 0
  varnholt -q -o"$expect/hubs.40" "$expect/NODELIST.123" '2:50*' 2>/dev/null
  same "$routing/hubs.rou" "$expect/hubs.40"
  log_has "nodelist $in/NODELIST.A48"
  good_set
  cp "$routing/routes.inc" "$expect/set.include"
else
  echo "note: no nomarch or arc; the ARC night is skipped"
fi

# Night 41: a step that takes too long (a tansel that hangs) is ended at MAX_MINUTES
# (3 seconds here): 20, yesterday's set kept, no staging folder, and the lock is free.
mkdir "$scratch/slow"
printf '#!/bin/bash\nsleep 300\n' >"$scratch/slow/tansel"
chmod +x "$scratch/slow/tansel"
cp "$expect/NODELIST.123" "$in/NODELIST.149" && night=41 && arrive "$in/NODELIST.149"
started=$SECONDS
refused 41 20 "the run took longer than MAX_MINUTES (0.05 minutes): tansel was ended; $kept_inc" \
  MAX_MINUTES=0.05 PATH="$scratch/slow:$PATH"
[ $((SECONDS - started)) -lt 30 ] || fail "the hanging tansel was not ended in time"
flock -n "$routing/nightly.lock" true || fail "the lock is still held after MAX_MINUTES"
keep_night_log overtime

# Night 42: no nodelist at all.
begin_night 42
rm "$in"/*
run_nightly
expect_code 1
grep -qF "no NODELIST.ddd, NODELIST.Zdd or NODELIST.Add in $in" "$scratch/stderr" ||
  fail "standard error does not say that no nodelist was found"

# Nights 43 to 51: the formats of the other tossers. ENiGMA's needs its network, and a
# network goes with ENiGMA's alone; rou check reads no configuration for JSON or Mystic:
# settings unusable, refused before anything is read.
begin_night 43
cp "$data/NODELIST.122" "$in/NODELIST.150" && arrive "$in/NODELIST.150"
for settings in "ROU_FORMAT=enigma|ROU_FORMAT=enigma needs ROU_NETWORK" \
  "ROU_FORMAT=mystic ROU_NETWORK=fidonet|ROU_NETWORK is the network of ENiGMA's routes" \
  "ROU_FORMAT=mystic TOSSER_CONFIG=mystic.dat|rou check cannot read Mystic's echomail nodes" \
  "ROU_FORMAT=json TOSSER_CONFIG=fidoconfig|ROU_FORMAT=json has none"; do
  # shellcheck disable=SC2086 # the settings are words
  run_nightly ${settings%%|*}
  expect_code 1
  grep -qF -- "${settings#*|}" "$scratch/stderr" || fail "standard error does not say: ${settings#*|}"
done
# Nights 44 to 48: each format's file, a file of its own, is rou's export of the new routes.
n=44
while IFS='|' read -r format reload; do
  begin_night $n
  cp "$data/NODELIST.122" "$in/NODELIST.15$((n - 43))" && arrive "$in/NODELIST.15$((n - 43))"
  network=()
  [ "$format" != enigma ] || network=(--network fidonet)
  run_nightly ROU_FORMAT="$format" ROU_FILE="routes.$format" ROU_NETWORK="${network[1]:-}"
  expect_code 0
  rou export --to "$format" --aka 2:5020/5000 "${network[@]}" "$routing/routes.rou" \
    >"$expect/include.$format" 2>/dev/null
  same "$routing/routes.$format" "$expect/include.$format"
  log_has "routes.$format changed ($format): $reload"
  n=$((n + 1))
done <<'FORMATS'
sbbsecho|sbbsecho.ini has no include: its sections must be put in it (AFTER_CHANGE)
fidogate|ftnroute reads its routing file at its next run
squish|squish reads this file at its next run where the Routing line of squish.cfg names it
enigma|ENiGMA reads it where config.hjson includes it
mystic|the changed Route Info fields must be typed into Mystic's echomail nodes
FORMATS
# Nights 49 to 51: yesterday's file held twice the statements: SBBSecho's sections,
# ENiGMA's routes and the masks of Mystic's fields are counted, and the new file, half
# of it, is refused.
n=49
while IFS='|' read -r format count; do
  begin_night $n
  cat "$expect/include.$format" "$expect/include.$format" >"$routing/routes.$format"
  cp "$data/NODELIST.122" "$in/NODELIST.16$((n - 49))" && arrive "$in/NODELIST.16$((n - 49))"
  network=
  [ "$format" != enigma ] || network=fidonet
  run_nightly ROU_FORMAT="$format" ROU_FILE="routes.$format" ROU_NETWORK="$network"
  expect_code 15
  wanted=$(eval "$count" <"$expect/include.$format")
  grep -qF "the new routes.$format has $wanted statements, yesterday's $((2 * wanted))" \
    "$scratch/stderr" || fail "the $format statements are not counted as $wanted: $(cat "$scratch/stderr")"
  n=$((n + 1))
done <<'COUNTS'
sbbsecho|grep -c '^\[node:'
enigma|grep -c '"address"'
mystic|awk '!/^;/ { for (i = 2; i <= NF; i++) if ($i !~ /^!/) n++ } END { print n }'
COUNTS

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all nights as expected"
