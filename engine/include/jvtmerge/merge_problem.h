// What went wrong in a merge run, as data: what happened, on which side, in which file and line,
// with which system error. RenderMessage turns it into the words the user reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace jvtmerge {

enum class Direction { Down, Up };

// Which capacity a line would have passed; the run then stops and writes nothing.
enum class LimitKind {
    None,
    Stations,
    LineTypes,
    Trains,
    TimeColumns,
    TotalInputBytes, // the bytes of all files together (LimitBytes), passed while a file was read
};

// Which rule of the file's grammar a line broke.
enum class FormatRule {
    None,
    EmptyLineOutsideSection,   // an empty line where a section header must come
    HeaderWithExtraCharacters, // a header line with something before or after it
    NotAHeader,                // any other line outside a section
    TitleNotClosed,            // the title section goes on after its one title line
    FieldOutsideRecord,        // a field where no train record is open
};

// Adding a kind: HACKING.md, "A problem kind".
enum class ProblemKind {
    None,
    FormatWarning,          // an input broke the file's grammar; what was read before it is merged
    InputUnreadable,        // an input could not be opened or read (SystemError)
    InputNotCp932,          // an input holds bytes that are not code page 932 text
    PipeNamedTwice,         // an input is the same pipe as an earlier one (EarlierInput)
    CapacityPassed,         // an input would pass a capacity (Limit)
    OutputRefused,          // the output path names something that must not be replaced
    OutputUnwritable,       // the merged file could not be written (SystemError)
    OutOfMemory,            // the run needed more memory than it could get
    StdoutUnwritable,       // what the program prints could not be written (SystemError)
    SharedStationRefused,   // a later file cannot share its first station (SharedFault): with
                            // Rule set, a format error ended its pass before any station
    SharedAttributesDiffer, // a note: a shared station's attributes differ from those that the
                            // file before it gave
    TimesPastStations,      // a warning: records of an input hold times past its own stations,
                            // which stand under a later file's stations or are not written
    ReportUnwritable,       // the report must not be written where it is asked for (Refusal,
                            // SameAsInput naming the input as Where) or could not be (SystemError)
};

// Why an output path is refused before anything is read.
enum class OutputRefusal {
    None,
    NotAFile,      // a device, a pipe, a socket: replacing its name would harm the system
    ReadOnly,      // its permission bits allow no writing, whoever runs the program
    SameAsInput,   // it is one of the inputs: replacing it would lose what the user gave
    UntrustedLink, // a symbolic link on its way belongs to another user, who could aim it anywhere
    SameAsOutput,  // for a report: it is the merged file
};

// The side a file stands on in a run: the up-side file, a down-side file, or the merged file.
enum class Side { Up, Down, Output };

// Which file of a run something is about: input number Index (0 the up-side file, every later
// input a down-side file) or the output.
struct RunFile {
    int Index = -1; // -1: the output

    static constexpr RunFile Input(int index) { return {index}; }
    static constexpr RunFile Output() { return {}; }
    constexpr Side FileSide() const {
        return Index < 0 ? Side::Output : Index == 0 ? Side::Up : Side::Down;
    }
    bool operator==(const RunFile&) const = default;
};

// Why a later file could not share its first station with the file before it.
enum class SharedStationFault {
    None,
    NoStationBefore, // no file before it stored a station
    OtherName,       // its first station is not the last one stored before it
    NoStation,       // its pass ended without a station line
};

struct MergeProblem {
    ProblemKind What = ProblemKind::None;
    RunFile Where;
    std::filesystem::path File;
    int InputCount = 0;   // the run's inputs: with more than two, an input is named by its position
    long LineNumber = 0;  // 0 when the problem is not about one line
    std::string Line;     // the offending line in UTF-8, at most ShownLineChars of it
    bool LineCut = false; // the line goes on past what Line holds
    std::error_code SystemError; // for InputUnreadable, OutputRefused, OutputUnwritable
    OutputRefusal Refusal = OutputRefusal::None; // for OutputRefused; None: SystemError says why
    std::filesystem::path Link; // for OutputRefusal::UntrustedLink: the link not followed
    FormatRule Rule = FormatRule::None;
    LimitKind Limit = LimitKind::None;
    Direction LimitDirection = Direction::Down; // for LimitKind::Trains
    std::uint64_t LimitBytes = 0;               // for LimitKind::TotalInputBytes
    int EarlierInput = -1;      // for PipeNamedTwice: the input it is the same pipe as
    unsigned char BadByte = 0;  // for InputNotCp932: the first byte that is not text
    bool LooksLikeUtf8 = false; // for InputNotCp932
    SharedStationFault SharedFault = SharedStationFault::None; // for SharedStationRefused
    // For SharedStationRefused with OtherName, and SharedAttributesDiffer: the station stored
    // before the file and the file's own first station, in UTF-8; for SharedAttributesDiffer
    // their attributes.
    std::string StoredStation;
    std::string FileStation;
    std::string StoredAttributes;
    std::string FileAttributes;
    // For TimesPastStations, whose line is the one that holds the first such time: the file's
    // stations (a shared one counted), that time's train number in UTF-8, how many records and
    // times stand past the stations, and where those times went in the merged file; all three
    // 0 when the run wrote nothing. FileReadWhole: no format error ended the file's pass.
    int FileStations = 0;
    std::string TrainNumber;
    int RecordsPast = 0;
    int TimesPast = 0;
    int TimesUnderLaterStations = 0;
    int TimesAsOnlyTime = 0; // the merged file has no station, and a record's time 1 is written
    int TimesLeftOut = 0;    // past the merged file's last station
    bool FileReadWhole = false;
};

// How much of an offending line a problem keeps and a message shows.
inline constexpr std::size_t ShownLineChars = 80;

// A message for the user, in UTF-8: the box's title, its text, and the details below it.
struct MergeMessage {
    std::string Title;
    std::string Text;
    std::string Detail;

    bool operator==(const MergeMessage&) const = default;
};

// Who reads a message: the command line, which names the output with -o, or a window, which
// derives it from the up-side file's name; each is advised what it can do.
enum class Audience { CommandLine, Window };

// The user's words for `problem`, in Japanese. File names and lines are shown as ShownText
// shows them (a line keeps its TABs), so that no message can act on a terminal or be reordered
// by a name in it. Empty for ProblemKind::None.
MergeMessage RenderMessage(const MergeProblem& problem, Audience audience = Audience::CommandLine);

// What went wrong, in the few words a status line has room for (about 16 full-width
// characters), naming the input's side where it matters: "駅が合計で 500 を超えます",
// "下り側と同じファイルです". Empty for ProblemKind::None.
std::string RenderBrief(const MergeProblem& problem);

// Calls `each` with a problem for every kind and every value of what each kind's words depend on
// (rule, limit, refusal, fault, side, the system errors that have words of their own), such as
// EveryMessageText renders, for a front end's test that every text fits where it is shown.
void ForEveryProblem(const std::function<void(const MergeProblem&)>& each);

struct JoinReport;

// One line, in Japanese and without a line end, on what joining did in one direction: the pairs
// joined, and those that were not with the reasons why.
std::string RenderJoinReport(Direction direction, const JoinReport& report);

// A path as a message shows it: UTF-8, as ShownText shows it.
std::string ShownPath(const std::filesystem::path& path);

// UTF-8 text as a message shows it: invalid bytes and every character of the Unicode categories
// Cc, Cf, Zl and Zp (controls, TAB among them; the bidirectional and zero-width format
// characters; the line and paragraph separators) as U+FFFD, so that a name can neither act on a
// terminal nor reorder or break the text around it.
std::string ShownText(std::string_view text);

// The same for UTF-16, for the names a window shows; a surrogate without its pair is U+FFFD too.
std::u16string ShownText(std::u16string_view text);

// A message's UTF-8 as UTF-16, for a window; a byte that is not UTF-8 reads as U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

// "下り" or "上り".
const char* DirectionName(Direction direction);

// An input by its position from 1, in a sentence: "3 番目".
std::string RenderPosition(int position);

// Whether a problem of `kind` is a note (the merge is as it should be, and says how) rather than
// a warning.
bool IsNote(ProblemKind kind);

// What a merged file holds, in a sentence without its end: "駅 7、下り列車 3 本、上り列車 3 本".
std::string RenderCounts(int stations, int downTrains, int upTrains);

// "上り側" or "下り側" for an input's side ("出力" for the output's).
const char* SideName(Side side);

// Every fixed text that RenderMessage and RenderJoinReport may give, run together, for a front
// end that must know beforehand which characters it may print.
std::string EveryMessageText();

// What RenderMessage says when memory runs out, for a front end that must say it before a run
// has rendered its own message, or without rendering anything: the box's title and its text.
inline constexpr std::string_view OutOfMemoryTitle = "メモリ不足";
inline constexpr std::string_view OutOfMemoryText = "メモリが足りません";

struct FollowedPair;

// One line, without a line end, naming a pair that joining left apart: its direction and
// number, the two files' positions, and the check it failed with the evidence.
std::string RenderNotJoined(const FollowedPair& pair);
// That check and its evidence alone: "駅「中央」に両方の時刻があります（0650 と 0652）"; empty for
// a pair that failed none.
std::string RenderJoinFailure(const FollowedPair& pair);

// After the pairs not joined that were named, how many `more` there are, and that a report lists
// them all.
std::string RenderMoreNotJoined(std::size_t more);

// After a format warning, for the command line: the file written, up to which line of which side;
// empty when nothing was written (`output` empty, as with --check). Without a line end.
std::string RenderWrittenUpToWarning(const MergeProblem& warning,
                                     const std::filesystem::path& output);

// After a format warning, for each file named after the one in error: that file (input `unread`
// of the run, at `path`) was not read. Whole, naming it, and in the few words a status line has
// room for.
std::string RenderNotRead(RunFile unread, const std::filesystem::path& path,
                          const MergeProblem& warning);
std::string DownSideNotReadBrief();

// For a status line after times past a file's stations: "駅より後の時刻".
std::string TimesPastBrief();

// Under the one warning a window shows of a run that met `count` more: "ほかに 2 件の警告…".
std::string RenderMoreWarnings(std::size_t count);

// For an output refused as one of the inputs, in the few words a status line has room for:
// "下り側と同じファイルです".
std::string SameAsInputBrief(const MergeProblem& refusal);

} // namespace jvtmerge
