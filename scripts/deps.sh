# Shared by the set-up scripts: installs the Debian packages that are missing, and nothing else.
# Usage: . scripts/deps.sh; ensure_packages NAME...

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

# What every build of the engine, the command line and their tests needs.
JVTMERGE_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev)
