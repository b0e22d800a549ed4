#!/bin/sh
# Starts FlightGear ready for Tarvik: it sends the aircraft 5 times a second over UDP in the
# protocol "tarvik" (Protocol/tarvik.xml beside this script) to tarvik-fg, and serves its telnet
# property server, on which tarvik-fg sets the landing report. Every argument is passed to fgfs
# as it is (aircraft, airport, runway, rendering options...).
#
#   tarvik-fgfs.sh [FGFS-OPTION...]
#
# Environment: FGFS (the program, default fgfs, else /usr/games/fgfs), TARVIK_FG_HOST (where
# tarvik-fg runs, default 127.0.0.1), TARVIK_FG_UDP_PORT (default 5510) and
# TARVIK_FG_TELNET_PORT (default 5511): the defaults of tarvik-fg, which then needs no options.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/Protocol/tarvik.xml" ]; then
    echo "tarvik-fgfs.sh: $here/Protocol/tarvik.xml is missing" >&2
    exit 2
fi
fgfs=${FGFS:-}
if [ -z "$fgfs" ]; then
    fgfs=$(command -v fgfs || true)
    [ -n "$fgfs" ] || fgfs=/usr/games/fgfs
fi
host=${TARVIK_FG_HOST:-127.0.0.1}
udp=${TARVIK_FG_UDP_PORT:-5510}
telnet=${TARVIK_FG_TELNET_PORT:-5511}
exec "$fgfs" --data="$here" \
    "--generic=socket,out,5,$host,$udp,udp,tarvik" \
    "--telnet=$telnet" \
    "$@"
