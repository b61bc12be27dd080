# Shared by scripts/test.sh and scripts/demo.sh (which set $here to the checkout): the build, one
# Xvfb display with a compositor for the whole session, and the Wine prefixes it made (only their
# wineservers are stopped at the end).
session_prefixes=()
xvfb_pid=
compositor_pid=
arch=
build=

# The architecture to build and test: i686, the shipped product, where the machine runs 32-bit
# code; x86_64 where its kernel refuses i386 binaries (Debian's 32-bit Wine loader then fails
# with "Exec format error"). UNINSTALLER_ARCH=x86_64 (or i686) forces one on any machine.
choose_arch() {
    if [ -n "${UNINSTALLER_ARCH:-}" ]; then
        arch=$UNINSTALLER_ARCH
    elif /usr/lib/wine/wine --version >/dev/null 2>&1; then
        arch=i686
    else
        arch=x86_64
        echo "== this machine cannot run 32-bit code: building and testing the x86_64 build"
    fi
    case "$arch" in
        i686) preset=mingw build="$here/build" UNINSTALLER_WINE=wine ;;
        x86_64) preset=mingw64 build="$here/build-x64" UNINSTALLER_WINE=/usr/lib/wine/wine64 ;;
        *) echo "UNINSTALLER_ARCH must be i686 or x86_64, not '$arch'" >&2; return 1 ;;
    esac
    export UNINSTALLER_ARCH=$arch UNINSTALLER_WINE
    if [ "$UNINSTALLER_WINE" != wine ]; then
        # Every Wine program of the session, and what they start, uses the 64-bit loader.
        export WINELOADER=$UNINSTALLER_WINE
    fi
}

# Installs the packages (as root) and builds everything for the chosen architecture.
prepare_build() {
    if [ "$(id -u)" = 0 ]; then
        bash "$here/scripts/install-packages.sh"
    fi
    choose_arch
    echo "== building the $arch build in $build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
}

start_display() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x800x24 +extension Composite -noreset -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        sleep 1
        if kill -0 "$xvfb_pid" 2>/dev/null; then
            export DISPLAY=":$n"
            start_compositor
            return 0
        fi
    done
    echo "no free X display for Xvfb" >&2
    return 1
}

# Layered windows blend their partial alpha (soft shadows, anti-aliased corners) only under a
# compositor; without one Wine shows it opaque, so screenshots would not show what a user sees. It
# runs from before the first Wine process to the end of the session.
start_compositor() {
    if ! command -v xcompmgr >/dev/null; then
        echo "xcompmgr is missing: layered windows are drawn without blending" >&2
        return 0
    fi
    xcompmgr >/dev/null 2>&1 &
    compositor_pid=$!
    sleep 0.3
    kill -0 "$compositor_pid" 2>/dev/null || { echo "xcompmgr did not start" >&2; compositor_pid=; }
}

remember_prefix() { session_prefixes+=("$1"); }

make_prefix() {
    local prefix=$1 root_cert="${build:?}/pki/root.der"
    bash "$here/tests/wine/make-prefix.sh" "$prefix" "$([ -f "$root_cert" ] && echo "$root_cert")"
    remember_prefix "$prefix"
}

stop_session() {
    local p
    for p in "${session_prefixes[@]}"; do
        WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true
    done
    [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
