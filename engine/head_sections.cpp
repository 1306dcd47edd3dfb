// The head sections of a timetable file: the section headers, the title, the stations and the
// line types, read line by line into the workspace and written back at the top of the merged file.
#include "head_sections.h"

namespace jvtmerge {

// A header picks CurrentSection; the readers then take one CurrentLine per call and store it in
// the workspace until an empty line sets SectionBetween again. RecordStage, set to 1 here, tells
// the title reader which line it is on, so the header must come first. Failures are left as flags
// in the workspace, not returned.
void RecogniseHeader(MergeWorkspace& workspace) {
    workspace.RecordStage = 1;
    const std::u16string_view line = workspace.CurrentLine;
    if (line == TitleHeader) {
        workspace.CurrentSection = SectionTitle;
    } else if (line == StationsHeader) {
        workspace.CurrentSection = SectionStations;
    } else if (line == LineTypesHeader) {
        workspace.CurrentSection = SectionLineTypes;
    } else if (line == DownTrainsHeader) {
        workspace.CurrentSection = SectionDownTrains;
        workspace.HeadColumn = 1;
    } else if (line == UpTrainsHeader) {
        workspace.CurrentSection = SectionUpTrains;
        workspace.HeadColumn = 1;
    } else {
        workspace.FormatError = true;
    }
}

void ReadTitleLine(MergeWorkspace& workspace) {
    // Stage 1 takes any line as the title, even an empty one; an empty line closes the section
    // only from stage 2.
    if (workspace.RecordStage == 1) {
        if (workspace.PassNumber == 1) {
            workspace.TitleLine = workspace.CurrentLine;
        }
        workspace.RecordStage = 2;
    } else if (workspace.CurrentLine.empty() && workspace.RecordStage == 2) {
        workspace.CurrentSection = SectionBetween;
    } else {
        workspace.FormatError = true;
    }
}

void ReadStationLine(MergeWorkspace& workspace) {
    const std::u16string_view line = workspace.CurrentLine;
    if (line.empty()) {
        workspace.CurrentSection = SectionBetween;
        return;
    }
    // Tested after the empty line, so a full table can still be closed.
    if (workspace.StationCount >= MaxStations) {
        workspace.LimitExceeded = LimitKind::Stations;
        return;
    }
    ++workspace.StationCount;
    // The name ends at the first comma; a line without one is all name.
    const std::size_t comma = line.find(u',');
    // "A,b,c" gives the name "A" and the attributes "b,c"; without a comma, npos makes substr take
    // the whole line.
    const std::u16string_view name = line.substr(0, comma);
    const std::u16string_view attributes =
        comma == std::u16string_view::npos ? std::u16string_view() : line.substr(comma + 1);
    StoreCell(workspace.StationTable, workspace.StationCount, 1, name);
    StoreCell(workspace.StationTable, workspace.StationCount, 2, attributes);
}

void ReadLineTypeLine(MergeWorkspace& workspace) {
    if (workspace.CurrentLine.empty()) {
        workspace.CurrentSection = SectionBetween;
        return;
    }
    // The empty line is handled first, so pass 2 also leaves the section though it stores nothing.
    if (workspace.PassNumber != 1) {
        return;
    }
    if (workspace.LineTypeCount >= MaxLineTypes) {
        workspace.LimitExceeded = LimitKind::LineTypes;
        return;
    }
    ++workspace.LineTypeCount;
    StoreCell(workspace.LineTypeTable, workspace.LineTypeCount, 1, workspace.CurrentLine);
}

void WriteHeadSections(TimetableWriter& output, const MergeWorkspace& workspace, int stationCount,
                       int lineTypeCount) {
    WriteLine(output, TitleHeader);
    WriteLine(output, workspace.TitleLine);
    WriteLineEnd(output);
    WriteLine(output, StationsHeader);
    for (int k = 1; k <= stationCount; ++k) {
        WriteText(output, CellText(workspace.StationTable, k, 1));
        // Written even before empty attributes, so a station read as "A" comes out as "A,".
        WriteText(output, u",");
        WriteLine(output, CellText(workspace.StationTable, k, 2));
    }
    // The readers above stop at this empty line; without it the next header would be read as a
    // station.
    WriteLineEnd(output);
    if (lineTypeCount != 0) {
        WriteLine(output, LineTypesHeader);
        for (int k = 1; k <= lineTypeCount; ++k) {
            WriteLine(output, CellText(workspace.LineTypeTable, k, 1));
        }
        WriteLineEnd(output);
    }
}

} // namespace jvtmerge
