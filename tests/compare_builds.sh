#!/usr/bin/env bash
# Runs the Linux and the Windows build of jvtmerge-cli (the latter under Wine) on the same inputs
# and fails on any difference: in the files each leaves behind, its exit status and what it
# prints. Each case also names the exit status it must end with, so that two builds failing
# alike for a wrong reason fail too.
# Usage: tests/compare_builds.sh LINUX_BUILD_FOLDER WINDOWS_BUILD_FOLDER
# Wine must be ready to run (WINEPREFIX set up); LC_ALL should name a UTF-8 locale, so that Wine
# hands Japanese arguments and file names through whole. JVTMERGE_WINE_CODE_PAGE names the ANSI
# code page that Wine takes from that locale (cp1252, cp932), which decides how the Windows build
# writes a redirected stdout and stderr: the Linux build's are compared in that form.
set -euo pipefail

linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
linux_cli=$linux_build/cli/jvtmerge-cli
windows_cli=$windows_build/cli/jvtmerge-cli.exe
wine=${JVTMERGE_WINE:-wine}
code_page=${JVTMERGE_WINE_CODE_PAGE:?name the ANSI code page of the Wine locale, e.g. cp1252}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Both builds' reading of every one- and two-byte sequence, and how it encodes back.
"$linux_build/tests/cp932-table" "$work/table-linux.txt"
if ! (cd "$work" && "$wine" "$windows_build/tests/cp932-table.exe" table-windows.txt); then
    fail "cp932-table.exe did not run under Wine"
elif ! cmp -s "$work/table-linux.txt" "$work/table-windows.txt"; then
    fail "code page 932 tables differ:"
    diff "$work/table-linux.txt" "$work/table-windows.txt" | head -20 >&2 || true
fi

# What the Windows build writes to a redirected stream for the Linux build's text: in the ANSI
# code page when that holds the messages (932 does; 1252 lacks their Japanese, so UTF-8 then), as
# no argument here holds a character that 932 lacks; lines end in CR LF. A character that the
# encoding lacks fails, since the Windows build must never write "?" for one.
case $code_page in
cp932) redirected_encoding=cp932 ;;
*) redirected_encoding=utf-8 ;;
esac
as_redirected() {
    python3 -c 'import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode("utf-8").replace("\n", "\r\n").encode(sys.argv[1]))' "$redirected_encoding"
}

# UTF-8 text to code page 932 bytes, and every line ended with CR LF.
cp932() { iconv -f UTF-8 -t CP932; }
crlf() { sed 's/$/\r/'; }

# The inputs every case starts from, in its folder "in": Japanese folder and file names, and
# characters whose second byte is 0x5C (ソ 十 表 能), also at the end of a field and of a line.
make_inputs() {
    local in=$1
    mkdir -p "$in/上り十" "$in/出力"
    crlf <<'EOF' | cp932 >"$in/上り十/北線ソ.v1.jvt"
[Korvel]
十能線 時刻表ソ

[駅]
北表,1
ソ十町,0
能,1

[線種]
普通,0,0
快速表,1,0

[下り]
101M,普通,0,0,600,605,ソ
103M,快速表,0,0,630,レ,十,%能勢行き
105M,普通,0,0,700,\
	705,710,%表

[上り]
102M,普通,0,0,表,705,710
EOF
    crlf <<'EOF' | cp932 >"$in/上り十/南線表.jvt"
[Korvel]
南線

[駅]
南十,1
能登ソ,0
表,1
十,0

[下り]
201M,普通,0,0,800,801,802,能
203M,普通,0,0,900,,,\
	ソ

[上り]
202M,普通,0,0,表,十,能,ソ,%ソ
EOF
    # Through trains for the ordering options: halves to join, a pair whose remarks differ,
    # times after midnight, a train without a clock time.
    crlf <<'EOF' | cp932 >"$in/上り十/通し北.jvt"
[Korvel]
通し 北ソ

[駅]
北表,1
ソ十町,0

[下り]
105M,表急,0,0,2330,2335
101M,普通ソ,0,0,600,605
103M,能,0,0,630,レ,%十日運休

[上り]
102M,普通ソ,0,0,720,715
104M,能,0,0,650,645
EOF
    crlf <<'EOF' | cp932 >"$in/通し南.jvt"
[Korvel]
通し 南

[駅]
南十,0
港表,1

[下り]
901,回送,0,0,レ,レ
101M,普通ソ,0,0,615,\
	620
103M,能,0,0,645,650,%表のみ
105M,表急,0,0,2345,0005
201M,普通ソ,0,0,0030,0035

[上り]
102M,普通ソ,0,0,705,700
EOF
    # A line in three stretches, each beginning at the station where the one before it ends.
    crlf <<'EOF' | cp932 >"$in/線1.jvt"
[Korvel]
線 北ソ

[駅]
北表,1
ソ十町,0

[下り]
101M,普通ソ,0,0,600,605
EOF
    crlf <<'EOF' | cp932 >"$in/線2.jvt"
[駅]
ソ十町,1
南十,0

[下り]
101M,普通ソ,0,0,605,610
103M,能,0,0,630,635
EOF
    crlf <<'EOF' | cp932 >"$in/線3.jvt"
[駅]
南十,0
港表,1

[下り]
103M,能,0,0,635,\
	640
101M,普通ソ,0,0,610,615
EOF
    # Times past a file's own stations: 長.jvt's third, and 壊長.jvt's second before its format
    # error.
    crlf <<'EOF' | cp932 >"$in/長.jvt"
[駅]
北表,1
ソ十町,0

[下り]
301M,普通ソ,0,0,600,605,610ソ
EOF
    crlf <<'EOF' | cp932 >"$in/壊長.jvt"
[駅]
表,1

[上り]
302M,能,0,0,700,705

謎
EOF
    cp "$in/上り十/北線ソ.v1.jvt" "$in/上り十/u.jvt"
    cp "$in/上り十/南線表.jvt" "$in/-表.jvt"
    # An invalid byte in line 3: 0x80, which one system's own table would take.
    { printf '[Korvel]\r\n十\r\n' | cp932; printf '\x83\x5C\x80\r\n'; } >"$in/bad80.jvt"
    # An unassigned double-byte code after a character whose second byte is 0x5C.
    { printf '[駅]\r\n' | cp932; printf '\x95\x5C\x85\x40,1\r\n'; } >"$in/unassigned.jvt"
    # A lead byte at the very end.
    { printf '[駅]\r\n' | cp932; printf 'A,\x83'; } >"$in/cut.jvt"
    # Saved as UTF-8 by mistake.
    printf '[駅]\r\n表町,1\r\n' >"$in/utf8.jvt"
    # Format errors: the up side's first line empty; the down side's second section unclosed.
    printf '\r\n[駅]\r\nA,1\r\n' | cp932 >"$in/empty-first.jvt"
    { printf '[駅]\r\n能,1\r\n\r\n\r\n' | cp932; } >"$in/double-empty.jvt"
    # Lone LF and lone CR line ends.
    { printf '[駅]\nソ,1\r表,2' | cp932; } >"$in/line-ends.jvt"
    # 19 line types, one more than the merged file may hold.
    { printf '[線種]\r\n'; for i in $(seq 19); do printf '種%d\r\n' "$i"; done; } | cp932 >"$in/types.jvt"
    # An existing merged file that a run replaces whole, or leaves alone when it fails.
    printf 'old' >"$in/上り十/北線ソ_.jvt"
    # One without write permission: Wine shows it to Windows with the read-only attribute.
    printf 'old' >"$in/出力/ro.jvt"
    chmod 0444 "$in/出力/ro.jvt"
}

# run_case NAME EXPECTED_STATUS EXPECTED_STDERR_TEXT ARGUMENT...: runs both builds in a fresh
# copy of the inputs; the text, when not empty, must stand in what the Linux build prints.
run_case() {
    local name=$1 expected=$2 message=$3
    shift 3
    local side status before=$failures
    for side in linux windows; do
        local folder=$work/$side/$name
        mkdir -p "$folder"
        cp -r "$work/inputs/." "$folder/"
        set +e
        if [ "$side" = linux ]; then
            (cd "$folder" && "$linux_cli" "$@" >"$work/$side/$name.out" 2>"$work/$side/$name.err" </dev/null)
        else
            (cd "$folder" && "$wine" "$windows_cli" "$@" >"$work/$side/$name.out" 2>"$work/$side/$name.err" </dev/null)
        fi
        status=$?
        set -e
        if [ "$status" != "$expected" ]; then
            fail "$name: the $side build ended with $status, not $expected"
            sed 's/^/    /' "$work/$side/$name.err" >&2
        fi
    done
    local linux=$work/linux/$name windows=$work/windows/$name
    if [ -n "$message" ] && ! grep -qF -- "$message" "$linux.err"; then
        fail "$name: the message does not say \"$message\""
        sed 's/^/    /' "$linux.err" >&2
    fi
    if ! diff -r "$linux" "$windows" >/dev/null; then
        fail "$name: the files left behind differ"
        diff -r "$linux" "$windows" >&2 || true
    fi
    local stream
    for stream in out err; do
        if ! as_redirected <"$linux.$stream" >"$linux.$stream.redirected"; then
            fail "$name: std$stream holds a character that $redirected_encoding lacks"
        elif ! cmp -s "$linux.$stream.redirected" "$windows.$stream"; then
            fail "$name: std$stream differs"
            diff "$linux.$stream.redirected" "$windows.$stream" >&2 || true
        fi
    done
    if [ "$failures" -eq "$before" ]; then
        echo "same: $name (exit $expected)" >&2
    fi
}

make_inputs "$work/inputs"

run_case typical 0 "" 上り十/北線ソ.v1.jvt 上り十/南線表.jvt
run_case up-only 0 "" 上り十/北線ソ.v1.jvt
run_case output-option 0 "" 上り十/u.jvt 上り十/南線表.jvt -o 出力/能ソ.jvt
run_case output-option-long 0 "" --output=出力/表.jvt 上り十/南線表.jvt
run_case line-ends 0 "" line-ends.jvt 上り十/南線表.jvt
run_case invalid-0x80 3 "3 行目に読めないバイト 0x80" 上り十/北線ソ.v1.jvt bad80.jvt
run_case invalid-up-side 3 "上り側ファイルはコードページ 932" bad80.jvt 上り十/南線表.jvt
run_case unassigned 3 "2 行目に読めないバイト 0x85" unassigned.jvt
run_case lead-byte-at-end 3 "2 行目に読めないバイト 0x83" 上り十/u.jvt cut.jvt -o 出力/x.jvt
run_case utf8 3 "UTF-8 で保存されている" utf8.jvt -o 出力/x.jvt
run_case up-format-error 1 "上り側ファイルが異常です" empty-first.jvt 上り十/南線表.jvt
run_case down-format-error 1 "下り側ファイルが異常です" 上り十/u.jvt double-empty.jvt
run_case up-format-error-missing-down 1 "上り側ファイルが異常です" empty-first.jvt missing.jvt
run_case line-type-limit 3 "線種の数が上限" types.jvt
run_case missing-down 3 "ファイル：無い表.jvt" 上り十/北線ソ.v1.jvt 無い表.jvt
run_case missing-up 3 "ファイルまたはフォルダーがありません" 無いソ.jvt
run_case output-is-folder 3 "フォルダーです" 上り十/u.jvt -o 出力
run_case output-read-only 3 "読み取り専用のファイルです" 上り十/u.jvt -o 出力/ro.jvt
run_case input-is-folder 3 "フォルダーです" 出力
run_case dash-file-name 0 "" -- -表.jvt
run_case no-arguments 2 "上り側ファイルを指定してください"
run_case many-files 0 "" 線1.jvt 線2.jvt 線3.jvt
run_case shared-station 0 "下り列車：同じ列車番号の組を 3 組マージしました" \
    --shared-station --merge-trains --sort-by-time 線1.jvt 線2.jvt 線3.jvt -o 出力/線.jvt
run_case shared-station-other-name 3 "最初の駅が前のファイルの最後の駅と違います" \
    --shared-station 線1.jvt 線3.jvt
run_case output-is-the-third-file 3 "出力ファイルが下り側ファイルと同じです" \
    線1.jvt 線2.jvt 線3.jvt -o 線3.jvt
run_case times-past-stations 1 "このファイルの駅の数（2）より後の欄に時刻があります" \
    長.jvt 上り十/南線表.jvt
run_case times-past-stations-check 1 "後のファイルの駅の欄に入るもの 1 個" \
    --check 長.jvt 上り十/南線表.jvt
run_case times-past-stations-in-the-last-file 1 "書き出さないもの 1 個" 上り十/u.jvt 長.jvt
# More than two files: each named by its position, every warning in the order met.
run_case many-files-named-by-position 1 "4 番目のファイル 線2.jvt（下り側）は読んでいません" \
    線1.jvt 長.jvt 壊長.jvt 線2.jvt 長.jvt -o 出力/多.jvt
run_case many-files-failure-after-a-warning 3 "3 番目のファイル：無い表.jvt" \
    長.jvt 線1.jvt 無い表.jvt
run_case unknown-option 2 "不明なオプションです：--表" --表 上り十/u.jvt
run_case ordering 0 "下り列車：同じ列車番号の組を 2 組マージしました" \
    上り十/通し北.jvt 通し南.jvt --merge-trains --sort-by-time
run_case ordering-field 0 "" --same-train-number --train-number-field=2 --sort-by-time \
    上り十/通し北.jvt 通し南.jvt -o 出力/並び.jvt
run_case ordering-check 0 "上り列車：同じ列車番号の組を 1 組マージしました" \
    --check --merge-trains --train-number-field 1 上り十/通し北.jvt 通し南.jvt
run_case ordering-after-warning 1 "下り側ファイルが異常です" \
    上り十/通し北.jvt double-empty.jvt --merge-trains --sort-by-time
run_case bad-number-field 2 "列車番号の欄は 1 から 4" --train-number-field 5 上り十/u.jvt
# The report in each form: the same bytes from both builds, its time taken from SOURCE_DATE_EPOCH
# and its paths given alike. Written when the merge was not; refused before reading.
# report_case NAME EXPECTED_STATUS EXPECTED_STDERR_TEXT REPORT ARGUMENT...: run_case, with
# "--report REPORT" last, and the Linux build's report must stand.
report_case() {
    local name=$1 expected=$2 message=$3 report=$4
    shift 4
    run_case "$name" "$expected" "$message" "$@" --report "$report"
    if [ ! -s "$work/linux/$name/$report" ]; then
        fail "$name: no report $report written"
    fi
}
export SOURCE_DATE_EPOCH=1798000000
report_case report-page 0 "" 出力/報告ソ.html \
    --shared-station --merge-trains --sort-by-time 線1.jvt 線2.jvt 線3.jvt -o 出力/線.jvt
report_case report-json 1 "4 番目のファイル 線2.jvt（下り側）は読んでいません" 出力/報告表.json \
    線1.jvt 長.jvt 壊長.jvt 線2.jvt -o 出力/多.jvt
report_case report-picture 0 "" 上り十/図ソ.svg --merge-trains 上り十/通し北.jvt 通し南.jvt
report_case report-check 0 "異常はありません" 確認.json \
    --check --same-train-number 上り十/通し北.jvt 通し南.jvt
report_case report-not-merged 3 "ファイル：無い表.jvt" 出力/報告.html 線1.jvt 無い表.jvt
run_case report-is-the-output 3 "レポートファイルが併合ファイルと同じです" \
    線1.jvt 線2.jvt -o 出力/r.html --report ./出力/r.html
unset SOURCE_DATE_EPOCH
run_case help 0 "" --help
run_case version 0 "" --version

# Windows alone takes "\" between folders; the result must be the Linux build's with "/". Only
# the merged files are compared: a message shows the path as it was given.
mkdir -p "$work/backslash"
cp -r "$work/inputs/." "$work/backslash/"
set +e
(cd "$work/backslash" && "$wine" "$windows_cli" '上り十\北線ソ.v1.jvt' '上り十\南線表.jvt' >/dev/null 2>&1 </dev/null)
status=$?
set -e
if [ "$status" != 0 ] || ! cmp -s "$work/backslash/上り十/北線ソ_.jvt" "$work/linux/typical/上り十/北線ソ_.jvt"; then
    fail "backslash: the Windows build with \\ between folders did not write the typical merge (exit $status)"
fi

# On a console the Windows build writes through the console's own UTF-16 interface, whatever
# its code page; `script` gives Wine a terminal, whose text must read as the Linux build's.
console_text=$(cd "$work/windows/missing-up" &&
    script -qec "$(printf '%q ' "$wine" "$windows_cli" 無いソ.jvt)" /dev/null </dev/null |
    sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' -e 's/\r//g') || true
if [ "$console_text" != "$(cat "$work/linux/missing-up.err")" ]; then
    fail "console: the Windows build's message on a console reads otherwise:"
    printf '%s\n' "$console_text" | sed 's/^/    /' >&2
fi

if [ "$failures" -ne 0 ]; then
    echo "compare_builds: $failures difference(s) between the Linux and the Windows build" >&2
    exit 1
fi
echo "compare_builds: both builds agree on every case" >&2
