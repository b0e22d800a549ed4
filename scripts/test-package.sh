#!/usr/bin/env bash
# The Debian package as a user gets it: made by scripts/make-deb.sh, checked by lintian (no
# errors), installed with dpkg; then, as an ordinary user with a fresh home, the installed tarvik
# flies the package's example landing at Munich beside the installed tarvik-sim, on the package's
# world runway file with the default settings. The stand-in must hear the callouts and the landing report of the
# golden timeline (tests/wine/world/expected.txt), each sound read from the package, the
# recording must land in ~/.local/share/tarvik/Flights, and nothing may be written under /usr;
# the installed tarvik-replay, with no --dir, must replay it to what tarvik-sim heard (and an old
# recording on the user's settings and the world runway file). Every manual page must render
# with man -l, in 80 columns. Last the package is removed with dpkg -r, and
# nothing of it may be left. Needs root (dpkg); leaves the machine as it found it.
#   scripts/test-package.sh [--no-build]     --no-build: the package made already
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
fail() {
    echo "FAILED: package test: $*" >&2
    exit 1
}
[[ $(id -u) -eq 0 ]] || fail "needs root, to install the package with dpkg (sudo $0)"
if dpkg-query -W -f='${Status}' tarvik 2>/dev/null | grep -q "install ok installed"; then
    fail "a tarvik package is installed already: this test installs and removes its own"
fi

start=$SECONDS
if [[ ${1:-} != --no-build ]]; then
    scripts/make-deb.sh
fi
package=$(ls build/release/tarvik_*_amd64.deb | tail -1)

echo "=== lintian $package"
lintian --version
report=$(lintian --fail-on error "$package" 2>/dev/null) || fail "lintian: ${report:-it could not run}"
echo "lintian: $(grep -c '^E: ' <<<"$report") errors, $(grep -c '^W: ' <<<"$report") warnings${report:+
$report}"

scratch=$(mktemp -d /tmp/tarvik-package-XXXXXX)
chmod 755 "$scratch"
user="tarvik-pkgtest-$$"
installed=0
sim=""
tarvik=""
cleanup() {  # on every way out, a failure included
    set +e
    for pid in $sim $tarvik; do
        kill "$pid" && wait "$pid"
    done 2>/dev/null
    ((installed)) && dpkg -r tarvik >/dev/null
    id "$user" >/dev/null 2>&1 && userdel "$user"
    rm -rf "$scratch"
}
trap cleanup EXIT

echo "=== dpkg -i"
dpkg -i "$package"
installed=1
dpkg -L tarvik | sort >"$scratch/files"
echo "$(grep -c . "$scratch/files") paths, $(dpkg-query -W -f='${Installed-Size}' tarvik) KiB installed"
echo "Depends: $(dpkg-query -W -f='${Depends}' tarvik)"

echo "=== the manual pages"
pages=0
for program in $(grep '^/usr/bin/' "$scratch/files"); do
    page=/usr/share/man/man1/${program##*/}.1.gz
    [[ -f $page ]] || fail "no manual page for $program"
    text=$(MANWIDTH=80 man -l "$page" 2>"$scratch/man.err") || fail "man -l $page: $(cat "$scratch/man.err")"
    [[ ! -s $scratch/man.err ]] || fail "man -l $page: $(cat "$scratch/man.err")"
    grep -q "^NAME" <<<"$text" && grep -q "${program##*/}" <<<"$text" ||
        fail "$page renders without its NAME or the program's name"
    wide=$(awk 'length > 80' <<<"$text")
    [[ -z $wide ]] || fail "$page has lines wider than an 80-column terminal:
$wide"
    pages=$((pages + 1))
done
echo "$pages manual pages render"

echo "=== the landing at Munich, as the ordinary user $user with a fresh home"
home=$scratch/home
runtime=$scratch/runtime
useradd --no-create-home --home-dir "$home" --shell /bin/sh "$user"
mkdir -p "$home/.config/tarvik" "$runtime"
printf '[TARV]\nRecordFlights=1\n' >"$home/.config/tarvik/Tarvik.ini"
chown -R "$user:" "$home" "$runtime"
chmod 700 "$runtime"
# The user's programs: each in the process started here (setpriv and env exec it), so that its
# id is $! and a signal reaches it.
as_user=(setpriv --reuid="$user" --regid="$user" --init-groups
         env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime")
"${as_user[@]}" tarvik-sim --audio off --wav "$home/heard.wav" /usr/share/doc/tarvik/examples/eddm-landing.csv \
    >"$scratch/sim.out" 2>"$scratch/sim.err" &
sim=$!
for _ in $(seq 100); do
    [[ -S $runtime/tarvik-FS98MAIN.socket ]] && break
    sleep 0.1
done
[[ -S $runtime/tarvik-FS98MAIN.socket ]] || fail "tarvik-sim serves no window: $(cat "$scratch/sim.err")"
"${as_user[@]}" tarvik </dev/null >"$scratch/tarvik.out" 2>"$scratch/tarvik.err" &
tarvik=$!
timeout 120 tail --pid="$sim" -f /dev/null || fail "the flight did not end within 120 s"
wait "$sim" || fail "tarvik-sim ended with status $?: $(cat "$scratch/sim.err")"
sim=""
kill -TERM "$tarvik"
wait "$tarvik" || fail "tarvik ended with status $?: $(cat "$scratch/tarvik.err")"
tarvik=""
echo "--- tarvik said"
cat "$scratch/tarvik.out"
echo "--- tarvik-sim heard"
cat "$scratch/sim.out"
grep -qx "Runways:    /usr/share/tarvik/r4.csv" "$scratch/tarvik.out" ||
    fail "tarvik did not say it reads /usr/share/tarvik/r4.csv"
tests/wine/compare_timeline.sh tests/wine/world/expected.txt "$scratch/sim.out" ||
    fail "the callouts heard differ from tests/wine/world/expected.txt"
if grep "left out of the timeline" "$scratch/sim.err"; then
    fail "a sound tarvik asked for could not be read"
fi
grep -q "what the pilot heard is in" "$scratch/sim.out" || fail "no sound was heard"
flights=("$home"/.local/share/tarvik/Flights/*.csv)
[[ ${#flights[@]} -eq 1 && -f ${flights[0]} ]] || fail "no recording in ~/.local/share/tarvik/Flights"
echo "recorded: ${flights[0]#"$home/"}"

echo "=== the recording replayed by the installed tarvik-replay, with no --dir"
# It carries its settings and runways: replayed from another folder, and again with another
# runway file of the user's, it gives what tarvik-sim heard, as its own comment lines say.
replay_events() {   # replay_events FLIGHT OUT: the callouts and messages of its replay
    (cd "$scratch" && "${as_user[@]}" tarvik-replay "$1") >"$2.all" 2>"$2.err" ||
        fail "tarvik-replay $1 ended with status $?: $(cat "$2.err")"
    grep -E '^[0-9]+ (callout|message) ' "$2.all" >"$2" || true
}
sed -n 's/^# \([0-9]* \(callout\|message\) \)/\1/p' "${flights[0]}" >"$scratch/recorded.txt"
[[ -s $scratch/recorded.txt ]] || fail "the recording names no callout"
replay_events "${flights[0]}" "$scratch/replayed.txt"
diff -u "$scratch/recorded.txt" "$scratch/replayed.txt" || fail "the replay differs from the recording"
tests/wine/compare_timeline.sh "$scratch/replayed.txt" "$scratch/sim.out" ||
    fail "the replay differs from what tarvik-sim heard"
printf 'FAR,090,-45.0,170.0,0,90.0,9000,ASP,150,0,,,0\n' >"$home/.local/share/tarvik/r4.csv"
chown "$user:" "$home/.local/share/tarvik/r4.csv"
replay_events "${flights[0]}" "$scratch/replayed-again.txt"
diff -u "$scratch/recorded.txt" "$scratch/replayed-again.txt" ||
    fail "the replay beside another runway file of the user's differs"
echo "replayed as heard: $(wc -l <"$scratch/replayed.txt") callouts and messages"
"${as_user[@]}" tarvik-debrief "${flights[0]}" -o "$home/flight.svg" >"$scratch/debrief.out" \
    2>&1 || fail "tarvik-debrief ${flights[0]}: $(cat "$scratch/debrief.out")"
callouts=$(grep -c '^[0-9]* callout ' "$scratch/recorded.txt")
grep -q "^Wrote $home/flight.svg: $callouts callouts, 1 landing reports\.$" "$scratch/debrief.out" ||
    fail "tarvik-debrief drew another flight: $(cat "$scratch/debrief.out")"
grep -q 'data-airport="EDDM"' "$home/flight.svg" || fail "the page shows no map of EDDM"
# A recording made before recordings kept these takes them where the installed tarvik looks:
# the user's settings and runway file, else /usr/share/tarvik's.
rm "$home/.local/share/tarvik/r4.csv"
old=$home/.local/share/tarvik/Flights/old-recording.csv
cp tests/scenarios/old_recording/flight.csv "$old"
printf '[TARV]\nMaxTouchdownDistance=800\n' >"$home/.config/tarvik/Tarvik.ini"
chown -R "$user:" "$home"
replay_events "$old" "$scratch/old-replayed.txt"
grep -q "^25 status Updated 10 runways\.$" "$scratch/old-replayed.txt.all" ||
    fail "the old recording was not flown on /usr/share/tarvik/r4.csv"
diff -u <(grep -E '^[0-9]+ (callout|message) ' tests/scenarios/old_recording/expected.txt) \
    "$scratch/old-replayed.txt" || fail "the old recording replays otherwise than it was flown"
rm "$old"
echo "an old recording replayed on the user's settings and the world runway file"
written=$(find /usr -user "$user")
[[ -z $written ]] || fail "written under /usr: $written"
dpkg --verify tarvik || fail "the installed files changed"

echo "=== dpkg -r"
dpkg -r tarvik
installed=0
while read -r path; do
    [[ -d $path || ! -e $path ]] || fail "$path is left after dpkg -r"
done <"$scratch/files"
echo "package test passed in $((SECONDS - start)) s"
