# Sourced by scripts/test: where the kernel runs no 32-bit programs, the
# shipped 32-bit Windows build runs through qemu-i386-static for the run's
# Wine smoke set (tests/wine/shipped_test.cpp). The kernel learns to hand
# i386 programs to the emulator from a binfmt_misc entry of our own, made
# for this run only and removed at its end; a machine that runs them
# already, natively or through an entry of someone else's, is left as it is.
# The entry is made switched off: the tests that need it (the shared
# prefix's set-up and the smoke set, each run alone) switch it on for
# themselves, so that no other test's Wine, making a prefix, spends minutes
# on a 32-bit half through the emulator.

binfmt_dir=/proc/sys/fs/binfmt_misc
emulation_entry=orvanel-i386
emulator=/usr/bin/qemu-i386-static
# The i386 ELF header, executables and shared objects alike, as qemu's own
# binfmt set-up matches it; F opens the emulator now, so that it also runs
# i386 programs in chroots and prefixes that do not have it.
emulation_rule=":$emulation_entry:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$emulator:F"
emulation_registered=
emulation_mounted=

# Registers the emulator where the 32-bit Wine loader cannot be run, saying so.
start_i386_emulation() {
    local loader=/usr/lib/wine/wine status=0
    "$loader" --version >/dev/null 2>&1 || status=$?
    # 126: the kernel would not run the file (Exec format error).
    if [ "$status" -ne 126 ]; then
        echo "32-bit programs: $loader runs here as it is (status $status); no emulator registered"
        return 0
    fi
    if [ ! -x "$emulator" ]; then
        echo "32-bit programs: none run here, and $emulator is missing (package qemu-user-static)"
        return 0
    fi
    if [ ! -e "$binfmt_dir/register" ]; then
        if ! mount -t binfmt_misc binfmt_misc "$binfmt_dir"; then
            echo "32-bit programs: none run here, and binfmt_misc cannot be mounted: the shipped program's tests will fail"
            return 0
        fi
        emulation_mounted=yes
    fi
    trap stop_i386_emulation EXIT
    if ! printf '%s' "$emulation_rule" >"$binfmt_dir/register"; then
        echo "32-bit programs: none run here, and the kernel refused $emulator for them"
        return 0
    fi
    emulation_registered=yes
    echo 0 >"$binfmt_dir/$emulation_entry"
    echo "32-bit programs: this kernel runs none, so i386 programs can go to $emulator for this run" \
         "(binfmt_misc entry $emulation_entry, switched off but for the tests that need it, removed at the end)"
}

# Removes what start_i386_emulation made, and only that.
stop_i386_emulation() {
    if [ -n "$emulation_registered" ] && [ -e "$binfmt_dir/$emulation_entry" ]; then
        echo -1 >"$binfmt_dir/$emulation_entry" && echo "32-bit programs: binfmt_misc entry $emulation_entry removed"
    fi
    if [ -n "$emulation_mounted" ]; then
        umount "$binfmt_dir" || true
    fi
    emulation_registered= emulation_mounted=
}
