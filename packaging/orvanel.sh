#!/bin/sh
# Starts Orvanel in the folder of its textures, which it reads from the
# current directory. The installed tree is found from this script's own
# place (through any symbolic links), so it can be moved as a whole.
# Without that folder (missing, or not to be entered) the program still
# starts, from the root folder, where there are no textures: its own box
# then says so, and it ends with 1, as it does started anywhere else
# without them. A menu shows no terminal, so the box is all that is seen.
set -e
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
textures=$prefix/share/orvanel/textures
if ! cd "$textures" 2>/dev/null; then
    echo "orvanel: cannot enter $textures" >&2
    cd /
fi
exec "$prefix/lib/orvanel/orvanel"
