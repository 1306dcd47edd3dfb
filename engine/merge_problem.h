// What went wrong in a merge run, as data: what happened, on which side, in which file and line,
// with which system error. RenderMessage turns it into the words the user reads.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace jvtmerge {

enum class Direction { Down, Up };

// Which capacity a line would have passed; the run then stops and writes nothing.
enum class LimitKind { None, Stations, LineTypes, Trains, TimeColumns };

// Which rule of the file's grammar a line broke.
enum class FormatRule {
    None,
    EmptyLineOutsideSection,   // an empty line where a section header must come
    HeaderWithExtraCharacters, // a header line with something before or after it
    NotAHeader,                // any other line outside a section
    TitleNotClosed,            // the title section goes on after its one title line
    FieldOutsideRecord,        // a field where no train record is open
};

enum class ProblemKind {
    None,
    FormatWarning,    // an input broke the file's grammar; what was read before it is merged
    InputUnreadable,  // an input could not be opened or read (SystemError)
    InputNotCp932,    // an input holds bytes that are not code page 932 text
    CapacityPassed,   // an input would pass a capacity (Limit)
    OutputRefused,    // the output path names something that must not be replaced
    OutputUnwritable, // the merged file could not be written (SystemError)
    OutOfMemory,      // the run needed more memory than it could get
};

// Why an output path is refused before anything is read.
enum class OutputRefusal {
    None,
    NotAFile, // a device, a pipe, a socket: replacing its name would harm the system
    ReadOnly, // its permission bits allow no writing, whoever runs the program
};

// The side a file is read in: 1 the up side, 2 the down side, 0 the output.
inline constexpr int UpSide = 1;
inline constexpr int DownSide = 2;
inline constexpr int OutputSide = 0;

struct MergeProblem {
    ProblemKind What = ProblemKind::None;
    int Side = OutputSide;
    std::filesystem::path File;
    long LineNumber = 0;         // 0 when the problem is not about one line
    std::string Line;            // the offending line in UTF-8, at most ShownLineChars of it
    bool LineCut = false;        // the line goes on past what Line holds
    std::error_code SystemError; // for InputUnreadable, OutputRefused, OutputUnwritable
    OutputRefusal Refusal = OutputRefusal::None; // for OutputRefused; None: SystemError says why
    FormatRule Rule = FormatRule::None;
    LimitKind Limit = LimitKind::None;
    Direction LimitDirection = Direction::Down; // for LimitKind::Trains
    unsigned char BadByte = 0;  // for InputNotCp932: the first byte that is not text
    bool LooksLikeUtf8 = false; // for InputNotCp932
};

// How much of an offending line a problem keeps and a message shows.
inline constexpr std::size_t ShownLineChars = 80;

// A message for the user, in UTF-8: the box's title, its text, and the details below it.
struct MergeMessage {
    std::string Title;
    std::string Text;
    std::string Detail;
};

// The user's words for `problem`, in Japanese. Control characters of file names and lines are
// shown as U+FFFD, so that no message can act on a terminal. Empty for ProblemKind::None.
MergeMessage RenderMessage(const MergeProblem& problem);

struct JoinReport;

// One line, in Japanese and without a line end, on what joining did in one direction: the pairs
// joined, and those that were not with the reasons why.
std::string RenderJoinReport(Direction direction, const JoinReport& report);

// A path as a message shows it: UTF-8, control characters as U+FFFD.
std::string ShownPath(const std::filesystem::path& path);

// "上り側" or "下り側" for a side.
const char* SideName(int side);

// After a format warning, for the command line: the file written, up to which line of which side;
// empty when nothing was written (`output` empty, as with --check). Without a line end.
std::string RenderWrittenUpToWarning(const MergeProblem& warning,
                                     const std::filesystem::path& output);

// After a format warning in the up-side file, when a down-side file was chosen: that file was
// not read. Whole, naming it, and in the few words a status line has room for.
std::string RenderDownSideNotRead(const std::filesystem::path& downSide);
std::string DownSideNotReadBrief();

} // namespace jvtmerge
