# Shared by the set-up scripts: installs the Debian packages that are missing, and nothing else,
# and runs build steps quietly unless they fail.
# Usage: . scripts/deps.sh; ensure_packages NAME...; quietly LOG COMMAND...

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "installing: ${missing[*]}" >&2
    if [ -z "${JVTMERGE_APT_UPDATED:-}" ]; then
        "${sudo[@]}" apt-get update -qq
        export JVTMERGE_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Runs a command with its output kept in LOG, and shows the whole log when the command fails.
# Usage: quietly LOG COMMAND...
quietly() {
    local log=$1
    shift
    mkdir -p "$(dirname "$log")"
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "failed: $* (output above, also in $log)" >&2
        return 1
    fi
}

# Every package a script installs is named here, and only here.
# What every build of the engine, the command line and their tests needs; strace records the
# command line's system calls for the test of how it makes its output durable; the JSON library's
# headers make the report's JSON (the Windows build includes them too).
JVTMERGE_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
    strace nlohmann-json3-dev)
# What the Qt window needs to build and to show as users see it: Qt's own Japanese texts (the
# Open dialog) and a Japanese font.
JVTMERGE_WINDOW_PACKAGES=(qt6-base-dev qt6-translations-l10n fonts-noto-cjk)
# A screen for the windows' tests, Qt's and Wine's: Xvfb, and a window manager for real frames;
# the browser, with the Python that drives it, that the report's page and picture are loaded in;
# and the strict HTML5 parser the page is read with.
JVTMERGE_DISPLAY_PACKAGES=(xvfb xauth openbox chromium python3 python3-html5lib)
# What the install and package tests run: the validators, man (with a Japanese locale for the
# Japanese pages) and Debian's package checker.
JVTMERGE_PACKAGING_TOOLS=(desktop-file-utils appstream man-db dpkg-dev locales lintian)
# The formatting check: the distribution's clang-format, which the committed style is written for.
JVTMERGE_FORMAT_PACKAGES=(clang-format)
# The clang of the sanitizer and fuzzing builds; use_clang makes it the compiler.
JVTMERGE_CLANG_VERSION=14
JVTMERGE_CLANG_PACKAGES=("clang-$JVTMERGE_CLANG_VERSION" "libclang-rt-$JVTMERGE_CLANG_VERSION-dev")
use_clang() {
    export CC="clang-$JVTMERGE_CLANG_VERSION" CXX="clang++-$JVTMERGE_CLANG_VERSION"
}
# The cross build for Windows, and GoogleTest's sources for its tests.
JVTMERGE_CROSS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest)
# What runs the Windows programs and their window test: Wine, a Japanese locale and font, and
# ImageMagick for the screenshots.
JVTMERGE_WINE_PACKAGES=(wine wine64 locales python3 fonts-noto-cjk imagemagick)
# The in-process benchmarks, which the normal build's tests compile too, and what bench/run needs
# beyond the build: GNU time for the peak memory and iconv(1) for a floor.
JVTMERGE_BENCH_PACKAGES=(libbenchmark-dev time libc-bin)
# What scripts/generate-control-characters reads the Unicode character database with.
JVTMERGE_UNICODE_PACKAGES=(unicode-data python3)
