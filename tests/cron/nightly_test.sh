#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The nightly script of examples/cron against the real nodelists: nine nights in a
# scratch folder under $TMPDIR, each checked for its exit code and for every file it
# leaves. What the script should have written is made by running the tools directly.
# Usage: nightly_test.sh <nightly script> <folder of drevik> <of tansel> <of varnholt>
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
  want=$(printf '%s\n' "$@" | sort)
  have=$(ls -A "$routing" | sort)
  [ "$want" = "$have" ] || fail "routing folder holds: $(echo $have), wanted: $(echo $want)"
  [ -z "$(ls -A "$scratch/tmp")" ] || fail "left in TMPDIR: $(ls -A "$scratch/tmp")"
}
# log_has TEXT: the console log has a line holding TEXT.
log_has() {
  grep -aqF -- "$1" "$routing/nightly.log" || fail "nightly.log lacks: $1"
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
# The day after 2014's day 122 one node of hub 2:5020/274 was gone.
sed '/^,830,TITANIC_Station_IP,/d' "$data/NODELIST.122" >"$expect/NODELIST.123"
cmp -s "$expect/NODELIST.123" "$data/NODELIST.122" && { echo "the fixture edit missed"; exit 1; }

# Night 1: the first list; no route file of yesterday yet.
night=1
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
log_has "Reading file hubs.rou"
log_has "no route file of yesterday: nothing to compare"
cp "$routing/routes.rou" "$expect/routes.1"

# Night 2: the next list comes as an archive and is read through a pipe; the report of
# the node that left is appended to the changes log.
night=2
(cd "$expect" && zip -q "$in/NODELIST.Z23" NODELIST.123) && arrive "$in/NODELIST.Z23"
run_nightly
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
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
cp "$routing/routes.rou" "$expect/routes.2"
cp "$routing/route-changes.log" "$expect/changes.2"

# Night 3: the same list again, not packed: nothing changed, nothing is reported.
night=3
cp "$expect/NODELIST.123" "$in/NODELIST.124" && arrive "$in/NODELIST.124"
run_nightly
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
same "$routing/routes.rou" "$expect/routes.2"
same "$routing/routes.rou.old" "$expect/routes.2"
same "$routing/route-changes.log" "$expect/changes.2"
log_has "routes unchanged"

# Night 4: a list with LF line ends only: varnholt refuses it (#-6) and yesterday's map
# and routes stay, with no temporary map left behind.
night=4
cp "$data/NODELIST.122.lf.txt" "$in/NODELIST.125" && arrive "$in/NODELIST.125"
cp "$routing/hubs.rou" "$expect/hubs.3"
run_nightly
expect_code 2
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
same "$routing/hubs.rou" "$expect/hubs.3"
same "$routing/routes.rou" "$expect/routes.2"
same "$routing/route-changes.log" "$expect/changes.2"
log_has "Nodelist processing error #-6"
log_has "varnholt failed (exit code 8); hubs.rou kept"
grep -q "varnholt failed" "$scratch/stderr" || fail "standard error does not say that varnholt failed"

# Night 5: a much changed list (2025's) with REPORT_TO: the report is mailed, not logged.
night=5
cat >"$scratch/bin/mail" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$scratch/mail.args"
cat >"$scratch/mail.body"
EOF
chmod +x "$scratch/bin/mail"
cp "$data/Z2DAILY.067" "$in/NODELIST.126" && arrive "$in/NODELIST.126"
run_nightly REPORT_TO=sysop PATH="$scratch/bin:$PATH"
expect_code 0
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
same "$routing/route-changes.log" "$expect/changes.2"
drevik "$routing/routes.rou.old" "$routing/routes.rou" >"$expect/report.5" 2>/dev/null
same "$scratch/mail.body" "$expect/report.5"
[ "$(tail -n 1 "$scratch/mail.args")" = sysop ] || fail "the report was not mailed to sysop"
grep -q "^route changes of .* from NODELIST.126$" "$scratch/mail.args" ||
  fail "the mail's subject does not name the list"
log_has "routes changed: report mailed to sysop"
cp "$routing/routes.rou" "$expect/routes.5"

# Night 6: the mail cannot be sent: exit code 5, and the report lands in the changes log.
night=6
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/mail"
cp "$data/NODELIST.122" "$in/NODELIST.127" && arrive "$in/NODELIST.127"
run_nightly REPORT_TO=sysop PATH="$scratch/bin:$PATH"
expect_code 5
drevik "$expect/routes.5" "$routing/routes.rou" >"$expect/report.6" 2>/dev/null
{ cat "$expect/changes.2"; echo "--- date, from NODELIST.127"; cat "$expect/report.6"; } \
  >"$expect/changes.6"
sed 's/^--- .*, from NODELIST.127$/--- date, from NODELIST.127/' "$routing/route-changes.log" \
  >"$expect/logged.6"
same "$expect/logged.6" "$expect/changes.6"
grep -q "could not be mailed to sysop" "$scratch/stderr" || fail "standard error does not say the mail failed"
cp "$routing/routes.rou" "$expect/routes.6"

# Night 7: tansel cannot write the tree file (a folder is in its way) but writes the new
# route file and exits with 2: yesterday's route file is put back.
night=7
rm "$routing/routes.tre" && mkdir "$routing/routes.tre"
cp "$expect/NODELIST.123" "$in/NODELIST.128" && arrive "$in/NODELIST.128"
run_nightly
expect_code 3
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
same "$routing/routes.rou" "$expect/routes.6"
log_has "Can\`t create output file routes.tre"
log_has "tansel failed (exit code 2); yesterday's routes.rou kept"

# Night 8: a damaged archive (cut short): unzip fails, and although varnholt reads an
# empty list without complaint, yesterday's map stays.
night=8
cp "$routing/hubs.rou" "$expect/hubs.7"
head -c 2000 "$in/NODELIST.Z23" >"$in/NODELIST.Z29" && arrive "$in/NODELIST.Z29"
run_nightly
expect_code 2
files_are tansel.cfg local.rou hubs.rou routes.rou routes.rou.old routes.tre nightly.log \
  route-changes.log
same "$routing/hubs.rou" "$expect/hubs.7"
grep -q "unzip -p $in/NODELIST.Z29 failed" "$scratch/stderr" ||
  fail "standard error does not say that unzip failed"

# Night 9: no nodelist at all.
night=9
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
