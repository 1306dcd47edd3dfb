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

# What every build of the engine, the command line and their tests needs.
JVTMERGE_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev)
# What the Qt window needs to build and to show as users see it: Qt's own Japanese texts (the
# Open dialog) and a Japanese font.
JVTMERGE_WINDOW_PACKAGES=(qt6-base-dev qt6-translations-l10n fonts-noto-cjk)
# What the install and package tests run.
JVTMERGE_PACKAGING_TOOLS=(desktop-file-utils appstream man-db dpkg-dev)
# What bench/run needs beyond the build: Google Benchmark, GNU time for the peak memory and
# iconv(1) for a floor.
JVTMERGE_BENCH_PACKAGES=(libbenchmark-dev time libc-bin)
