#!/bin/sh
# Makes the Wine prefix that the Wine tests run in, or brings it up to date,
# and leaves no Wine process behind. The environment names the prefix.
# Usage: prefix.sh WINEBOOT WINE WINESERVER
set -e
wineboot=$1 wine=$2 wineserver=$3
"$wineboot" -i
# A crash shows no dialog that would wait for a user.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
"$wineserver" -w
