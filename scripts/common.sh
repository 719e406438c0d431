# Shared by scripts/run and scripts/test: package installation and the build.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ORVANEL_BUILD:-$root/build}"

# Packages that building and running the program needs.
build_packages=(cmake g++ make pkg-config libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
                libfreetype-dev fonts-dejavu-core libpng-dev
                libopengl-dev libx11-dev)
# Packages for the program on an X server: its message boxes draw with X core fonts.
display_packages=(xvfb xauth xdotool imagemagick
                  xfonts-base)

# Installs the named Debian packages that are not installed yet; updates the
# package lists first when something is missing.
install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds the tree in build/, passing any CMake options given;
# both steps are incremental.
build_tree() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$build" -j "$(nproc)"
}
