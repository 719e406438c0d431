#!/bin/sh
# Starts Orvanel in the folder of its textures, which it reads from the
# current directory. The installed tree is found from this script's own
# place (through any symbolic links), so it can be moved as a whole.
set -e
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
cd "$prefix/share/orvanel/textures"
exec "$prefix/lib/orvanel/orvanel"
