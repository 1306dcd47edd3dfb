// The head sections of a timetable file: the section headers, the title, the stations and the
// line types, read line by line into the workspace and written back at the top of the merged file.
#pragma once

#include "merge_run.h"

namespace jvtmerge {

inline constexpr std::u16string_view TitleHeader = u"[Korvel]";
inline constexpr std::u16string_view StationsHeader = u"[駅]";
inline constexpr std::u16string_view LineTypesHeader = u"[線種]";
inline constexpr std::u16string_view DownTrainsHeader = u"[下り]";
inline constexpr std::u16string_view UpTrainsHeader = u"[上り]";

// Outside a section: a header line opens its section; any other line sets FormatError.
void RecogniseHeader(MergeWorkspace& workspace);

// Takes the one title line (kept in pass 1 only); anything but the closing empty line after it
// sets FormatError.
void ReadTitleLine(MergeWorkspace& workspace);

// Adds one station, split at its first ",". Past the station capacity it sets LimitExceeded and
// stores nothing.
void ReadStationLine(MergeWorkspace& workspace);

// Adds one line type in pass 1; pass 2's are dropped. Past the capacity it sets LimitExceeded.
void ReadLineTypeLine(MergeWorkspace& workspace);

// Writes the title, the stations 1 to `stationCount` and, when there are any, the line types.
void WriteHeadSections(TimetableWriter& output, const MergeWorkspace& workspace, int stationCount,
                       int lineTypeCount);

} // namespace jvtmerge
