#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` make of a build: the files and nothing else,
# the validators' verdicts on the desktop entry and the metainfo, the manual pages as man renders
# them in English and in Japanese, the license and the changelog, the package's Depends against
# the programs' real shared libraries, and lintian's verdict on the package.
# Usage: tests/install_test.sh CHECK ARGS...   (the checks are the functions named check_*)
# A validator that is not installed skips its check (status 77), unless
# JVTMERGE_REQUIRE_PACKAGING_TOOLS is set, as scripts/test sets it: then it fails.
set -euo pipefail
shopt -s nullglob

cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}
app_id=org.jvtmerge.jvtmerge

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

need_tool() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            if [ -n "${JVTMERGE_REQUIRE_PACKAGING_TOOLS:-}" ]; then
                fail "$tool is not installed"
            fi
            echo "SKIPPED: $tool is not installed" >&2
            exit 77
        fi
    done
}

# Every file an install with the window ON or OFF must put under the prefix /usr, sorted.
expected_files() {
    {
        echo usr/bin/jvtmerge-cli
        echo usr/share/man/man1/jvtmerge-cli.1.gz
        echo usr/share/man/ja/man1/jvtmerge-cli.1.gz
        echo usr/share/doc/jvtmerge/copyright
        echo usr/share/doc/jvtmerge/changelog.gz
        echo usr/share/doc/jvtmerge/report.md.gz
        if [ "$1" = ON ]; then
            echo usr/bin/jvtmerge
            echo usr/share/man/man1/jvtmerge.1.gz
            echo usr/share/man/ja/man1/jvtmerge.1.gz
            echo "usr/share/applications/$app_id.desktop"
            echo "usr/share/metainfo/$app_id.metainfo.xml"
            local size
            for size in 16 32 48 256; do
                echo "usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
            done
            echo "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
        fi
    } | LC_ALL=C sort
}

png_size() {
    # Width and height are the big-endian words at bytes 16 and 20 of the IHDR chunk.
    local words
    read -r -a words < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(((words[0] << 24) | (words[1] << 16) | (words[2] << 8) | words[3]))x$(((words[4] << 24) | (words[5] << 16) | (words[6] << 8) | words[7]))"
}

# layout BUILD ROOT WINDOW VERSION: installs BUILD into ROOT with the prefix /usr.
check_layout() {
    local build=$1 root=$2 window=$3 version=$4
    rm -rf "$root"
    DESTDIR=$root "$cmake" --install "$build" --prefix /usr
    local actual
    actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
    if [ "$actual" != "$(expected_files "$window")" ]; then
        diff -u <(expected_files "$window") <(echo "$actual") >&2 || true
        fail "installed files differ from the expected ones (- expected, + installed)"
    fi

    local program
    for program in "$root"/usr/bin/*; do
        [ -x "$program" ] || fail "$program is not executable"
    done
    local said
    said=$("$root/usr/bin/jvtmerge-cli" --version)
    [ "$said" = "jvtmerge-cli $version" ] || fail "installed jvtmerge-cli --version says: $said"

    local icon size
    for icon in "$root"/usr/share/icons/hicolor/*x*/apps/*.png; do
        size=$(basename "$(dirname "$(dirname "$icon")")")
        [ "$(png_size "$icon")" = "$size" ] || fail "$icon is $(png_size "$icon"), not $size"
    done
    echo "installed as expected: $(echo "$actual" | wc -l) files"
}

# without-window SOURCE WORK VERSION: a build with the window off installs the command line only.
check_without_window() {
    local source=$1 work=$2 version=$3
    rm -rf "$work"
    "$cmake" -S "$source" -B "$work/build" -G "$GENERATOR" -DCMAKE_MAKE_PROGRAM="$MAKE_PROGRAM" \
        -DCMAKE_CXX_COMPILER="$CXX_COMPILER" -DCMAKE_BUILD_TYPE=Release -DJVTMERGE_WINDOW=OFF \
        -DJVTMERGE_TESTS=OFF
    "$cmake" --build "$work/build"
    check_layout "$work/build" "$work/root" OFF "$version"
}

# desktop-entry ROOT
check_desktop_entry() {
    local root=$1
    need_tool desktop-file-validate
    local entry=$root/usr/share/applications/$app_id.desktop
    local verdict
    verdict=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $verdict"
    [ -z "$verdict" ] || fail "desktop-file-validate: $verdict"

    # The menu starts the installed program and shows an installed icon.
    local exec icon
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$root/usr/bin/$exec" ] || fail "Exec=$exec is not an installed program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null ||
        fail "Icon=$icon is not an installed icon"
    echo "desktop entry valid, starts $exec with the icon $icon"
}

# metainfo ROOT VERSION
check_metainfo() {
    local root=$1 version=$2
    need_tool appstreamcli
    local metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

    local launchable newest
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
    [ -f "$root/usr/share/applications/$launchable" ] ||
        fail "the launchable $launchable is not an installed desktop entry"
    # Releases are listed newest first; the newest must be this version.
    newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
    [ "$newest" = "$version" ] || fail "the newest release in the metainfo is $newest, not $version"
    grep -qx '  <project_license>MIT</project_license>' "$metainfo" ||
        fail "the metainfo does not name the project's license, MIT"
    echo "metainfo valid, launches $launchable, newest release $newest, license MIT"
}

# license ROOT VERSION: the copyright file in Debian's machine-readable form with the project's
# MIT license, and a changelog whose newest entry is this version.
check_license() {
    local root=$1 version=$2
    local doc=$root/usr/share/doc/jvtmerge
    [ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "$doc/copyright is not in the machine-readable format"
    grep -qx 'Copyright: 2026 jvtmerge developers' "$doc/copyright" ||
        fail "$doc/copyright does not name the copyright holders"
    grep -qx 'License: Expat' "$doc/copyright" || fail "$doc/copyright does not give the MIT (Expat) license"
    # The license text is the one in LICENSE, indented as the format wants.
    diff <(sed -n '/^Permission is hereby granted/,$p' "$(dirname "$0")/../LICENSE" | tr -s ' \n' ' ') \
        <(sed -n 's/^ //; /^Permission is hereby granted/,$p' "$doc/copyright" | grep -vx '\.' | tr -s ' \n' ' ') >&2 ||
        fail "the license in $doc/copyright differs from LICENSE"
    local newest
    newest=$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^jvtmerge (\([^)]*\)).*/\1/p')
    [ "$newest" = "$version" ] || fail "the changelog's newest entry is ${newest:-missing}, not $version"
    # The users' CHANGELOG.md and Debian's changelog list the same versions, newest first.
    local ours debian
    ours=$(sed -n 's/^## \([^ ]*\).*/\1/p' "$(dirname "$0")/../CHANGELOG.md" | tr '\n' ' ')
    debian=$(gzip -dc "$doc/changelog.gz" | sed -n 's/^jvtmerge (\([^)]*\)).*/\1/p' | tr '\n' ' ')
    [ -n "$ours" ] && [ "$ours" = "$debian" ] ||
        fail "CHANGELOG.md lists the versions ${ours:-none}, the Debian changelog ${debian:-none}"
    echo "the license is MIT in the machine-readable copyright file; the changelog's newest entry is $newest, the versions are those of CHANGELOG.md"
}

# render PAGE LOCALE OUT: man's rendering of PAGE in LOCALE into OUT, which must come without
# a warning and fit an 80-column terminal: no line wider than 80 columns, a wide character
# taking two.
render() {
    local page=$1 locale=$2 out=$3
    LC_ALL=$locale MANWIDTH=80 man --warnings=w -l "$page" >"$out" 2>"$out.warnings" ||
        fail "man could not render $page"
    if [ -s "$out.warnings" ]; then
        cat "$out.warnings" >&2
        fail "man warns about $page"
    fi
    local widest
    widest=$(LC_ALL=C.UTF-8 wc -L <"$out")
    if [ "$widest" -gt 80 ]; then
        local line
        while IFS= read -r line; do
            [ "$(printf '%s\n' "$line" | LC_ALL=C.UTF-8 wc -L)" -le 80 ] || printf '%s\n' "$line"
        done <"$out" >&2
        fail "$page in $locale has lines $widest columns wide, past 80"
    fi
}

# japanese-locale FOLDER: makes ja_JP.UTF-8 in FOLDER and has the locale functions find it there,
# for a system that has none of its own; skips the test (or fails it, where the packaging tools
# are required) when it cannot.
japanese_locale() {
    local folder=$1
    need_tool localedef
    if ! localedef -i ja_JP -f UTF-8 "$folder/ja_JP.UTF-8" 2>"$folder/localedef"; then
        cat "$folder/localedef" >&2
        [ -z "${JVTMERGE_REQUIRE_PACKAGING_TOOLS:-}" ] ||
            fail "localedef cannot make a Japanese locale (package locales)"
        echo "SKIPPED: localedef cannot make a Japanese locale (package locales)" >&2
        exit 77
    fi
    export LOCPATH=$folder
}

# man-page ROOT [LANGUAGE]: jvtmerge-cli's page, in English or in Japanese (ja), renders without
# a warning, in a Japanese session and in C.UTF-8, within 80 columns, and tells of every option
# and exit status that jvtmerge-cli --help lists; the window's page, when it is installed,
# renders so too. In Japanese, man finds the Japanese page in a Japanese session.
check_man_page() {
    local root=$1 language=${2:-}
    need_tool man
    local man=$root/usr/share/man
    local folder=$man/man1 locale=C.UTF-8
    local examples=EXAMPLES options_section=OPTIONS statuses_section='EXIT STATUS'
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # A Japanese locale of the test's own, where the system has none.
    japanese_locale "$scratch"
    if [ "$language" = ja ]; then
        folder=$man/ja/man1 locale=ja_JP.UTF-8
        examples=例 options_section=オプション statuses_section=終了ステータス
        local found
        found=$(LANG=$locale LC_ALL= LANGUAGE= MANPATH=$man man -w jvtmerge-cli)
        [ "$found" = "$folder/jvtmerge-cli.1.gz" ] ||
            fail "man jvtmerge-cli in a Japanese session finds $found"
    fi
    local page=$folder/jvtmerge-cli.1.gz session
    for session in C.UTF-8 ja_JP.UTF-8; do
        render "$page" "$session" "$scratch/page.$session"
        if [ -f "$folder/jvtmerge.1.gz" ]; then
            render "$folder/jvtmerge.1.gz" "$session" "$scratch/window-page.$session"
        fi
    done
    cp "$scratch/page.$locale" "$scratch/page"
    grep -q "^$examples" "$scratch/page" || fail "$page has no $examples section"
    if [ -f "$folder/jvtmerge.1.gz" ]; then
        grep -q 'jvtmerge-cli(1)' "$scratch/window-page.$locale" || fail "$folder/jvtmerge.1.gz names no jvtmerge-cli(1)"
    fi

    "$root/usr/bin/jvtmerge-cli" --help >"$scratch/help"
    local options statuses
    options=$(grep -E '^ +-' "$scratch/help" | grep -oE -- '(^| )--?[a-z][a-z-]*' | tr -d ' ')
    statuses=$(sed -n 's/^ *\([0-9]\) .*/\1/p' "$scratch/help")
    if [ -z "$options" ] || [ -z "$statuses" ]; then
        fail "no options or exit statuses read from --help"
    fi
    # A section runs from its heading to the next line that starts in the first column. Each is
    # read whole before it is searched: grep -q stops reading at its first match, which would
    # fail a pipe's writer.
    local item options_text statuses_text
    options_text=$(sed -n "/^$options_section/,/^[^ ]/p" "$scratch/page" | sed '1d')
    statuses_text=$(sed -n "/^$statuses_section/,/^[^ ]/p" "$scratch/page" | sed '1d')
    for item in $options; do
        grep -qE -- "(^|[ ,])$item([ ,=]|$)" <<<"$options_text" ||
            fail "the $options_section section of $page does not tell of $item"
    done
    for item in $statuses; do
        grep -qE "^ +$item( |,|$)" <<<"$statuses_text" ||
            fail "the $statuses_section section of $page does not tell of $item"
    done
    echo "$page renders cleanly, with the options $(paste -sd " " <<<"$options") and the exit statuses $(paste -sd " " <<<"$statuses")"
}

# lintian BUILD WORK: Debian's package checker finds no error and no warning in the package.
check_lintian() {
    local build=$1 work=$2
    need_tool lintian
    rm -rf "$work"
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
    local deb verdict
    deb=$(find "$work" -maxdepth 1 -name '*.deb')
    [ -n "$deb" ] || fail "cpack made no .deb"
    verdict=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $verdict"
    echo "lintian finds no error or warning${verdict:+ (it says: $verdict)}"
}

# deb BUILD WORK ROOT WINDOW VERSION: the package holds what the install holds, and depends on
# the package of every shared library that the programs in ROOT link to.
check_deb() {
    local build=$1 work=$2 root=$3 window=$4 version=$5
    need_tool dpkg-deb dpkg-shlibdeps readelf
    rm -rf "$work"
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work"
    local deb
    deb=$(find "$work" -maxdepth 1 -name '*.deb')
    if [ -z "$deb" ] || [ "$(echo "$deb" | wc -l)" -ne 1 ]; then
        fail "cpack made no single .deb: $deb"
    fi

    [ "$(dpkg-deb -f "$deb" Package)" = jvtmerge ] || fail "package name $(dpkg-deb -f "$deb" Package)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
        fail "package version $(dpkg-deb -f "$deb" Version), not $version"
    local contents
    contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)
    if [ "$contents" != "$(expected_files "$window")" ]; then
        diff -u <(expected_files "$window") <(echo "$contents") >&2 || true
        fail "the package's files differ from the expected ones (- expected, + packaged)"
    fi

    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    # The package names in Depends, each alternative on a line of its own.
    local names
    names=$(echo "$depends" | sed 's/[,|]/\n/g' | sed 's/(.*)//; s/^ *//; s/ *$//')
    local wanted=()
    local program library path owner
    for program in "$root"/usr/bin/*; do
        for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            path=$(ldd "$program" | sed -n "s|^\s*$library => \(/[^ ]*\).*|\1|p")
            # The dynamic loader itself is listed by its path alone.
            [ -n "$path" ] || path=$(ldd "$program" | sed -n "s|^\s*\(/[^ ]*/$library\) (.*|\1|p")
            [ -n "$path" ] || fail "$program needs $library, which ldd does not find"
            # Debian 12 registers libraries under /lib or /usr/lib; ld.so may name either.
            owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null ||
                dpkg -S "${path#/usr}" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null) ||
                fail "no package owns $path"
            wanted+=("${owner%%:*}")
        done
    done
    if [ "$window" = ON ]; then
        # Loaded at run time, so no linking shows them: the X11 platform plugin, the Open
        # dialog's Japanese texts and a font for the captions.
        wanted+=(qt6-qpa-plugins qt6-translations-l10n fonts-noto-cjk)
    fi
    local package needed
    needed=$(printf '%s\n' "${wanted[@]}" | sort -u)
    for package in $needed; do
        grep -qx "$package" <<<"$names" || fail "Depends lacks $package"
    done
    echo "the package depends on $(paste -sd " " <<<"$needed")"
}

check=$1
shift
"check_${check//-/_}" "$@"
