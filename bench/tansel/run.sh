#!/usr/bin/env bash
# Preprocessor benchmark: times whole tansel runs on generated networks of half, full and
# double size (1,002,201 nodes and 1,000,200 links in four route files, 2,000 "All"
# addresses and 200 direct links at full size, both output files written) and reports the
# median of several runs, the peak memory, `wc -l` on the same files as a reference and
# the ratios between the sizes; then the deep chains (100,000 levels; 10,000 levels with a
# tree file).
#   bench/tansel/run.sh [runs] [build-dir]   (default: 7 runs, build/tansel-release)
set -eu
runs=${1:-7}
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${2:-$top/build/tansel-release}")
cmake --preset release -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target tansel gen_tansel >/dev/null
tansel="$build/tansel/tansel"
gen="$build/bench/tansel/gen_tansel"
out="$top/bench/out/tansel"
mkdir -p "$out"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One timed run in a folder: prints "seconds maxRSS-KB exit-code".
timed() {
  local code=0 start end
  start=$(date +%s%N)
  (cd "$1" && /usr/bin/time -f '%M' -o time.txt "$tansel" >stdout.txt 2>stderr.txt) || code=$?
  end=$(date +%s%N)
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }') \
$(tail -n 1 "$1/time.txt") $code"
}

# Seconds that `wc -l` takes on the same route files.
wc_time() {
  local start end
  start=$(date +%s%N)
  wc -l "$1"/*.rou >/dev/null
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }'
}

for nets in 1000 2000 4000; do
  [ -f "$out/net$nets/tansel.cfg" ] || { mkdir -p "$out/net$nets"; "$gen" net "$nets" "$out/net$nets"; }
done

printf '%-6s %9s %9s %8s %10s %9s\n' nets nodes seconds "max RSS" "wc -l s" "t / wc"
: >"$out/medians.txt"
for nets in 1000 2000 4000; do
  dir="$out/net$nets"
  times=(); rss=(); wcs=()
  for ((i = 0; i < runs; i++)); do
    read -r t m code < <(timed "$dir")
    [ "$code" = 0 ] || { echo "tansel failed in $dir (exit $code)"; cat "$dir/stderr.txt"; exit 1; }
    times+=("$t"); rss+=("$m")
    wcs+=("$(wc_time "$dir")")
  done
  t=$(printf '%s\n' "${times[@]}" | median)
  m=$(printf '%s\n' "${rss[@]}" | median)
  w=$(printf '%s\n' "${wcs[@]}" | median)
  nodes=$(LC_ALL=C sed -n 's/.*Loaded : nodes \([0-9]*\),.*/\1/p' "$dir/stdout.txt")
  printf '%-6s %9s %9s %5s MB %10s %9s\n' "$nets" "$nodes" "$t" "$((m / 1024))" "$w" \
    "$(awk -v t="$t" -v w="$w" 'BEGIN { if (w > 0) printf "%.1f", t / w; else print "-" }')"
  echo "$nets $t" >>"$out/medians.txt"
done
awk 'NR==1{h=$2} NR==2{f=$2} NR==3{d=$2} END {printf "full/half %.2f, double/full %.2f\n", f/h, d/f}' \
  "$out/medians.txt"

for chain in "100000 -" "10000 tree"; do
  read -r levels tree <<<"$chain"
  dir="$out/chain$levels"
  [ -f "$dir/tansel.cfg" ] || { mkdir -p "$dir"; "$gen" chain "$levels" "$dir" "$tree"; }
  read -r t m code < <(timed "$dir")
  printf 'chain of %s levels%s: %s s, %s MB, exit %s, %s\n' "$levels" \
    "$([ "$tree" = tree ] && echo ' with tree file')" "$t" "$((m / 1024))" "$code" \
    "$(LC_ALL=C grep -a 'max distance' "$dir/stdout.txt" | LC_ALL=C tr -d '\376' | sed 's/^ *//')"
done
