// The head sections of a timetable file: the section headers, the title, the stations and the
// line types, read line by line into the workspace and written back at the top of the merged file.
#include "format/head_sections.h"

#include "text/cp932_bytes.h"

namespace jvtmerge {

namespace {

constexpr std::string_view Headers[] = {TitleHeader, StationsHeader, LineTypesHeader,
                                        DownTrainsHeader, UpTrainsHeader};

// Whether a header stands somewhere in the line, starting at a character of its own (a byte
// inside a double-byte character may look like "[").
bool HoldsHeader(std::string_view line) {
    for (std::size_t i = 0; i < line.size();
         i += IsCp932LeadByte(static_cast<unsigned char>(line[i])) ? 2u : 1u) {
        for (const std::string_view header : Headers) {
            if (line.substr(i, header.size()) == header) {
                return true;
            }
        }
    }
    return false;
}

TextRange Slice(TextRange range, std::size_t from, std::size_t length) {
    return {static_cast<std::uint32_t>(range.Start + from), static_cast<std::uint32_t>(length)};
}

} // namespace

void RecogniseHeader(MergeWorkspace& workspace) {
    workspace.Reader.RecordStage = StageOpensRecord;
    const std::string_view line = TextOf(workspace, workspace.Reader.CurrentLine);
    if (line == TitleHeader) {
        workspace.Reader.CurrentSection = SectionTitle;
    } else if (line == StationsHeader) {
        workspace.Reader.CurrentSection = SectionStations;
    } else if (line == LineTypesHeader) {
        workspace.Reader.CurrentSection = SectionLineTypes;
    } else if (line == DownTrainsHeader) {
        workspace.Reader.CurrentSection = SectionDownTrains;
        workspace.Reader.HeadColumn = 1;
    } else if (line == UpTrainsHeader) {
        workspace.Reader.CurrentSection = SectionUpTrains;
        workspace.Reader.HeadColumn = 1;
    } else {
        workspace.Reader.FormatError = true;
        workspace.Reader.FormatFault = line.empty()        ? FormatRule::EmptyLineOutsideSection
                                       : HoldsHeader(line) ? FormatRule::HeaderWithExtraCharacters
                                                           : FormatRule::NotAHeader;
    }
}

void ReadTitleLine(MergeWorkspace& workspace) {
    if (workspace.Reader.RecordStage == StageOpensRecord) {
        if (workspace.Reader.File.FileSide() == Side::Up) {
            workspace.TitleLine = workspace.Reader.CurrentLine;
        }
        workspace.Reader.RecordStage = StageInsideRecord;
    } else if (workspace.Reader.CurrentLine.Length == 0 &&
               workspace.Reader.RecordStage == StageInsideRecord) {
        workspace.Reader.CurrentSection = SectionBetween;
    } else {
        workspace.Reader.FormatError = true;
        workspace.Reader.FormatFault = FormatRule::TitleNotClosed;
    }
}

std::string_view StationName(std::string_view line) {
    return line.substr(0, line.find(','));
}

void ReadStationLine(MergeWorkspace& workspace) {
    const TextRange range = workspace.Reader.CurrentLine;
    if (range.Length == 0) {
        workspace.Reader.CurrentSection = SectionBetween;
        return;
    }
    // Compared before the capacity is counted, since it is not stored. The bytes are already in
    // the codes the converter writes, so the two codes of one character compare equal.
    if (workspace.Reader.SharedStationPending) {
        workspace.Reader.SharedStationPending = false;
        if (StationName(TextOf(workspace, range)) !=
            StationCell(workspace, workspace.StationCount, 1)) {
            workspace.Reader.SharedStationMismatch = true;
        }
        return;
    }
    if (workspace.StationCount >= MaxStations) {
        workspace.Reader.LimitExceeded = LimitKind::Stations;
        return;
    }
    // The name ends at the first comma, which no trail byte can be; a line without one is all
    // name.
    const std::size_t comma = TextOf(workspace, range).find(',');
    StationRow& station = workspace.StationTable.emplace_back();
    ++workspace.StationCount;
    if (comma == std::string_view::npos) {
        station[0] = range;
    } else {
        station[0] = Slice(range, 0, comma);
        station[1] = Slice(range, comma + 1, range.Length - comma - 1);
    }
}

void ReadLineTypeLine(MergeWorkspace& workspace) {
    if (workspace.Reader.CurrentLine.Length == 0) {
        workspace.Reader.CurrentSection = SectionBetween;
        return;
    }
    ++workspace.Reader.LineTypeLines;
    if (workspace.Reader.File.FileSide() != Side::Up) {
        return;
    }
    if (workspace.LineTypeCount >= MaxLineTypes) {
        workspace.Reader.LimitExceeded = LimitKind::LineTypes;
        return;
    }
    workspace.LineTypeTable.push_back(workspace.Reader.CurrentLine);
    ++workspace.LineTypeCount;
}

void WriteHeadSections(TimetableWriter& output, const MergeWorkspace& workspace, int stationCount,
                       int lineTypeCount) {
    output.WriteLine(TitleHeader);
    output.WriteLine(TextOf(workspace, workspace.TitleLine));
    output.WriteLineEnd();
    output.WriteLine(StationsHeader);
    for (int k = 1; k <= stationCount; ++k) {
        output.Write(StationCell(workspace, k, 1));
        output.Write(',');
        output.WriteLine(StationCell(workspace, k, 2));
    }
    output.WriteLineEnd();
    if (lineTypeCount != 0) {
        output.WriteLine(LineTypesHeader);
        for (int k = 1; k <= lineTypeCount; ++k) {
            output.WriteLine(LineTypeCell(workspace, k));
        }
        output.WriteLineEnd();
    }
}

} // namespace jvtmerge
