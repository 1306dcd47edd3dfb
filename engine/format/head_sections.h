// The head sections of a timetable file: the section headers, the title, the stations and the
// line types, read line by line into the workspace and written back at the top of the merged file.
#pragma once

#include "merge/workspace.h"

namespace jvtmerge {

// The five header lines in code page 932.
inline constexpr std::string_view TitleHeader = "[Korvel]";
inline constexpr std::string_view StationsHeader = "[\x89\x77]";           // [駅]
inline constexpr std::string_view LineTypesHeader = "[\x90\xFC\x8E\xED]";  // [線種]
inline constexpr std::string_view DownTrainsHeader = "[\x89\xBA\x82\xE8]"; // [下り]
inline constexpr std::string_view UpTrainsHeader = "[\x8F\xE3\x82\xE8]";   // [上り]
inline constexpr PerDirection<std::string_view> TrainsHeaders{{DownTrainsHeader, UpTrainsHeader}};

// Outside a section: a header line opens its section; any other line sets FormatError, with
// FormatFault saying whether it was an empty line, a header with more on its line, or neither.
void RecogniseHeader(MergeWorkspace& workspace);

// Takes the one title line (kept from the up-side file only); anything but the closing empty
// line after it sets FormatError.
void ReadTitleLine(MergeWorkspace& workspace);

// A station line's name: everything before its first ",", the whole line when it has none.
std::string_view StationName(std::string_view line);

// Adds one station, split at its first ",". Past the station capacity it sets LimitExceeded and
// stores nothing. The first station line of a pass that shares its first station is stored
// nowhere: its name must be that of the last station stored, or SharedStationMismatch is set.
void ReadStationLine(MergeWorkspace& workspace);

// Adds one line type of the up-side file; a down-side file's are dropped. Past the capacity it
// sets LimitExceeded.
void ReadLineTypeLine(MergeWorkspace& workspace);

// Writes the title, the stations 1 to `stationCount` and, when there are any, the line types.
void WriteHeadSections(TimetableWriter& output, const MergeWorkspace& workspace, int stationCount,
                       int lineTypeCount);

} // namespace jvtmerge
