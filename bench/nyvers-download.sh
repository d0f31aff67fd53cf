#!/bin/sh
# The updater's download of a 100 MB file on 127.0.0.1 against curl on the same file.
# Usage: bench/nyvers-download.sh [build folder] [runs]
# Serves the file with python3's http.server on 127.0.0.1, then runs the updater's
# downloader (nyvers_fetch, built with the tests) and curl in turn, each writing into the
# same folder, and prints the median wall time and peak memory of each and the ratio.
set -eu

build=${1:-build}
runs=${2:-7}
fetch="$build/bin/nyvers_fetch"
[ -x "$fetch" ] || { echo "no $fetch: build the target nyvers_fetch first" >&2; exit 2; }
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)" >&2; exit 2; }

work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir "$work/served" "$work/out"
head -c 100000000 /dev/urandom >"$work/served/big.bin"

# A free port chosen by the system, then the server on it; wait until it answers.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$work/served" && exec python3 -m http.server --bind 127.0.0.1 "$port") >/dev/null 2>&1 &
server=$!
url="http://127.0.0.1:$port/big.bin"
i=0
until curl -s -o /dev/null -r 0-0 "$url"; do
    i=$((i + 1))
    [ "$i" -lt 100 ] || { echo "the server did not start" >&2; exit 1; }
    sleep 0.1
done

# One run: "<wall seconds> <peak KB>", and the file must be whole.
measure() {
    out=$1
    shift
    rm -f "$out"
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    cmp -s "$out" "$work/served/big.bin" || { echo "wrong bytes from: $*" >&2; exit 1; }
    cat "$work/time"
}

: >"$work/nyvers"
: >"$work/curl"
measure "$work/out/n.bin" env no_proxy=127.0.0.1 "$fetch" "$url" "$work/out/n.bin" >/dev/null # warm-up
measure "$work/out/c.bin" curl -s -o "$work/out/c.bin" "$url" >/dev/null
n=0
while [ "$n" -lt "$runs" ]; do
    measure "$work/out/n.bin" env no_proxy=127.0.0.1 "$fetch" "$url" "$work/out/n.bin" >>"$work/nyvers"
    measure "$work/out/c.bin" curl -s -o "$work/out/c.bin" "$url" >>"$work/curl"
    n=$((n + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
nw=$(cut -d' ' -f1 "$work/nyvers" | median)
cw=$(cut -d' ' -f1 "$work/curl" | median)
nm=$(cut -d' ' -f2 "$work/nyvers" | median)
cm=$(cut -d' ' -f2 "$work/curl" | median)
awk -v nw="$nw" -v cw="$cw" -v nm="$nm" -v cm="$cm" -v runs="$runs" 'BEGIN {
    printf "%-28s %10s %12s\n", "100 MB on 127.0.0.1", "wall s", "peak MB"
    printf "%-28s %10.2f %12.1f\n", "Nyvers download", nw, nm / 1024
    printf "%-28s %10.2f %12.1f\n", "curl", cw, cm / 1024
    printf "%-28s %10.2f   (goal <= 1.2; medians of %d runs)\n", "ratio", nw / cw, runs
}'
