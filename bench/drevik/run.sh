#!/usr/bin/env bash
# Comparator benchmark: times drevik on generated route file pairs of half, full and
# double size (1,000,000 routings over 20,000 links, 1% changed, at full size) and
# reports the median of several runs, the peak memory and the ratios between sizes.
#   bench/drevik/run.sh [runs]      (builds the release preset first)
set -eu
runs=${1:-7}
top=$(cd "$(dirname "$0")/../.." && pwd)
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release" --target drevik gen_route_pair >/dev/null
bin="$top/build/release"
out="$top/bench/out/drevik"
mkdir -p "$out"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for size in 500000 1000000 2000000; do
  links=$((size / 50))
  [ -f "$out/old.$size.rou" ] ||
    "$bin/bench/drevik/gen_route_pair" "$size" "$links" 10 "$out/old.$size.rou" "$out/new.$size.rou"
done

printf '%-10s %10s %10s %12s\n' routings seconds "max RSS" "wc -l s"
for size in 500000 1000000 2000000; do
  times=(); rss=(); wcs=()
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%e %M' -o "$out/time.txt" \
      "$bin/drevik/drevik" "$out/old.$size.rou" "$out/new.$size.rou" >"$out/report.txt" 2>/dev/null || true
    read -r t m < <(tail -n 1 "$out/time.txt")
    times+=("$t"); rss+=("$m")
    /usr/bin/time -f '%e' -o "$out/time.txt" wc -l "$out/old.$size.rou" "$out/new.$size.rou" >/dev/null
    wcs+=("$(cat "$out/time.txt")")
  done
  t=$(printf '%s\n' "${times[@]}" | median)
  m=$(printf '%s\n' "${rss[@]}" | median)
  w=$(printf '%s\n' "${wcs[@]}" | median)
  printf '%-10s %10s %7s MB %12s\n' "$size" "$t" "$((m / 1024))" "$w"
  echo "$size $t" >>"$out/medians.txt.$$"
done
awk 'NR==1{h=$2} NR==2{f=$2} NR==3{d=$2} END {printf "full/half %.2f, double/full %.2f\n", f/h, d/f}' "$out/medians.txt.$$"
rm -f "$out/medians.txt.$$"
echo "report lines of the double size: $(wc -l <"$out/report.txt")"
