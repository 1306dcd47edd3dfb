// The time-distance diagram of a merged timetable, written straight into one string. The train
// lines are drawn in a plane of minutes by stations that one group scales to pixels, so that
// their path data are small relative integers and a capacity timetable stays a few megabytes.
#include "report_diagram.h"

#include "report_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jvtmerge {
namespace {

// The picture's own words; the run's messages are the engine's.
constexpr std::string_view TitleText = "列車ダイヤ";
constexpr std::string_view HourText = "時";
constexpr std::string_view LineText = " 行目";
constexpr std::string_view NotReadText = "読んでいません";
constexpr std::string_view NoStationText = "駅なし";
constexpr std::string_view JoinText = "併合したつなぎ目";
constexpr std::string_view NotJoinedText = "併合できなかった組";
constexpr std::string_view BandText = "ファイルの境目の駅";
constexpr std::string_view ReadingText =
    "下りは右下へ、上りは右上へ進みます。横軸は時刻（運行日は 3 時から）、縦軸は駅（等間隔）。"
    "列車番号は線の始まりに（重なるものは省略）。";
constexpr std::string_view GapText = "灰色の帯は、列車のない時間を詰めたところです。";
constexpr std::string_view NoTimesText = "時刻のある列車はありません";

// The files' colours by position, repeating: a palette that readers with the common colour
// blindnesses tell apart, without the warning colour that marks the pairs not joined.
constexpr std::array<std::string_view, 6> FileColours = {"#0072b2", "#009e73", "#cc79a7",
                                                         "#56b4e9", "#e69f00", "#666666"};
constexpr std::string_view WarningColour = "#d55e00";

constexpr int Margin = 8;
constexpr int StripWidth = 16; // the bar at the left that shows each file's stations
constexpr int Gutter = 44;     // room for the numbers of trains that start on the first hour
constexpr int StationFont = 12;
constexpr int NumberFont = 9;
constexpr int LegendLine = 18;
constexpr int LabelCell = 4; // the grain, in pixels, at which train numbers may not overlap
constexpr int MinutesPerDay = 1440;
constexpr int DayStartsAtMinute = 3 * 60;

void AppendInt(std::string& out, long value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The width of UTF-8 `text` in pixels at font size `size`, near enough to lay labels out: six
// tenths of an em for ASCII, half an em for half-width kana, a whole one for the rest.
int TextWidth(std::string_view text, int size) {
    int tenths = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            tenths += 6;
        } else if (byte >= 0xC0) {
            const bool halfWidthKana =
                byte == 0xEF && i + 2 < text.size() &&
                ((text[i + 1] == '\xBD' && static_cast<unsigned char>(text[i + 2]) >= 0xA1) ||
                 text[i + 1] == '\xBE');
            tenths += halfWidthKana ? 5 : 10;
        }
    }
    return (tenths * size + 9) / 10;
}

std::size_t ColourIndex(int position) {
    return position < 1 ? 0 : static_cast<std::size_t>(position - 1) % FileColours.size();
}

void AppendColourClass(std::string& out, char kind, int position) {
    out += kind;
    AppendInt(out, static_cast<long>(ColourIndex(position)));
}

// Where everything stands: rows of stations, the time axis, and the margins. The axis runs over
// whole hours, and two or more hours in a row that no line touches are drawn as one narrow gap,
// so that trains of the morning and of the night are both seen at a scale that shows them.
struct Layout {
    int Rows = 0;
    int RowHeight = 0;
    int Start = 0; // the axis's first minute of the operating day, a whole hour
    int Hours = 0;
    bool HasTimes = false;
    std::vector<int> HourAt; // where each hour starts on the axis, in minutes from its left
    std::vector<char> InGap; // the hours drawn as a gap
    std::vector<std::pair<int, int>> Gaps; // each gap's first hour and the hour after it
    int Length = 0;                        // the axis's length in minutes, gaps as drawn
    int PixelsPerMinute = 0;
    int StationLabelWidth = 0;
    int Left = 0; // x of the axis's left end
    int Top = 0;  // y of the first station
    int Width = 0;
    int Height = 0;

    std::vector<int> AxisAt; // each minute from Start to the axis's end, on the axis

    // A minute of the operating day on the axis, in minutes from its left end.
    int Axis(int minute) const {
        return AxisAt[static_cast<std::size_t>(
            std::clamp(minute - Start, 0, static_cast<int>(AxisAt.size()) - 1))];
    }
    int X(int minute) const { return Left + Axis(minute) * PixelsPerMinute; }
    int Y(int row) const { return Top + row * RowHeight; }
    int Right() const { return Left + Length * PixelsPerMinute; }
    int HourX(int hour) const {
        return hour >= Hours ? Right()
                             : Left + HourAt[static_cast<std::size_t>(hour)] * PixelsPerMinute;
    }
    int Bottom() const { return Y(std::max(Rows - 1, 0)); }
    // The boundary before hour `hour` (Hours: the axis's right end) is drawn unless a gap hides it.
    bool HourLineShown(int hour) const {
        return hour == 0 || hour == Hours || !InGap[static_cast<std::size_t>(hour - 1)] ||
               !InGap[static_cast<std::size_t>(hour)];
    }
};

bool OnDiagram(const DiagramPoint& point, int rows) {
    return point.Column >= 1 && point.Column <= rows;
}

// The stretches of time that the lines of `facts` cover, each from its first minute to its last:
// a line between two breaks runs forward in time, so it covers all the time between its ends.
std::vector<std::pair<int, int>> TimesCovered(const RunFacts& facts, int rows) {
    std::vector<std::pair<int, int>> covered;
    for (const DiagramRecord& record : facts.Records) {
        bool open = false;
        int from = 0;
        int to = 0;
        for (const DiagramPoint& point : record.Points) {
            if (!OnDiagram(point, rows)) {
                continue;
            }
            if (open && point.BreaksBefore) {
                covered.emplace_back(from, to);
                open = false;
            }
            if (!open) {
                from = to = point.Arrival;
                open = true;
            }
            from = std::min(from, int{point.Arrival});
            to = std::max(to, int{point.Arrival});
            if (point.Departure < point.Arrival) {
                covered.emplace_back(from, to);
                from = to = point.Departure;
            }
            to = std::max(to, int{point.Departure});
        }
        if (open) {
            covered.emplace_back(from, to);
        }
    }
    return covered;
}

// Lays the hours on the axis, each run of two or more untouched hours as a gap of `gap` minutes.
void PlaceHours(Layout& layout, const std::vector<char>& touched, int gap) {
    layout.HourAt.assign(static_cast<std::size_t>(layout.Hours), 0);
    layout.InGap.assign(static_cast<std::size_t>(layout.Hours), 0);
    layout.Gaps.clear();
    int at = 0;
    for (int hour = 0; hour < layout.Hours;) {
        int idle = hour;
        while (idle < layout.Hours && !touched[static_cast<std::size_t>(idle)]) {
            ++idle;
        }
        if (idle - hour >= 2) {
            for (int h = hour; h < idle; ++h) {
                layout.HourAt[static_cast<std::size_t>(h)] = at;
                layout.InGap[static_cast<std::size_t>(h)] = 1;
            }
            layout.Gaps.emplace_back(hour, idle);
            at += gap;
            hour = idle;
        } else {
            layout.HourAt[static_cast<std::size_t>(hour)] = at;
            at += 60;
            ++hour;
        }
    }
    layout.Length = at;
    layout.AxisAt.resize(static_cast<std::size_t>(layout.Hours) * 60 + 1);
    for (std::size_t minute = 0; minute < layout.AxisAt.size(); ++minute) {
        const std::size_t hour = std::min(minute / 60, layout.HourAt.size() - 1);
        layout.AxisAt[minute] =
            layout.HourAt[hour] + static_cast<int>(minute) - 60 * static_cast<int>(hour);
    }
}

// "6時": the clock hour at the boundary before hour `hour` of the axis.
std::string HourLabel(const Layout& layout, int hour) {
    const int minute = layout.Start + 60 * hour;
    const int clock =
        ((DayStartsAtMinute + minute) % MinutesPerDay + MinutesPerDay) % MinutesPerDay / 60;
    return std::to_string(clock) + std::string(HourText);
}

// Everything but what depends on the legend above the diagram.
Layout PlanLayout(const RunFacts& facts) {
    Layout layout;
    layout.Rows = static_cast<int>(facts.Stations.size());
    layout.RowHeight = std::clamp(560 / std::max(layout.Rows - 1, 1), 16, 40);
    int perDirection[2] = {0, 0};
    for (const DiagramRecord& record : facts.Records) {
        ++perDirection[record.Dir == Direction::Down ? 0 : 1];
    }
    const std::vector<std::pair<int, int>> covered = TimesCovered(facts, layout.Rows);
    int first = MinutesPerDay * 2;
    int last = -MinutesPerDay;
    for (const auto& [from, to] : covered) {
        first = std::min(first, from);
        last = std::max(last, to);
    }
    layout.HasTimes = first <= last;
    if (!layout.HasTimes) {
        first = last = 3 * 60; // an empty axis from 06:00
    }
    const auto floorHour = [](int minute) {
        return (minute >= 0 ? minute : minute - 59) / 60 * 60;
    };
    layout.Start = floorHour(first);
    layout.Hours = (floorHour(last) - layout.Start) / 60 + 1;
    std::vector<char> touched(static_cast<std::size_t>(layout.Hours));
    for (const auto& [from, to] : covered) {
        const int end = (std::max(from, to - 1) - layout.Start) / 60;
        for (int hour = (from - layout.Start) / 60; hour <= end; ++hour) {
            touched[static_cast<std::size_t>(hour)] = 1;
        }
    }
    PlaceHours(layout, touched, 20);
    // Wide enough to read, and, where trains are many, a few pixels between trains that follow
    // each other; a gap wide enough for the hours on both its sides.
    const int busiest = std::max(perDirection[0], perDirection[1]);
    const int length = layout.Length;
    layout.PixelsPerMinute = std::clamp(
        std::max((1200 + length - 1) / length, (3 * busiest + length - 1) / length), 1, 12);
    PlaceHours(layout, touched,
               std::max(20, (56 + layout.PixelsPerMinute - 1) / layout.PixelsPerMinute));
    for (const std::string& station : facts.Stations) {
        layout.StationLabelWidth =
            std::max(layout.StationLabelWidth, TextWidth(ShownText(station), StationFont));
    }
    layout.Left = Margin + StripWidth + 6 + layout.StationLabelWidth + 8 + Gutter;
    return layout;
}

void PlaceBelowLegend(Layout& layout, int legendWidth, int legendBottom) {
    layout.Top = legendBottom + 34 + layout.RowHeight / 2;
    layout.Width =
        std::max(layout.Right() + 12 + layout.StationLabelWidth + Margin, legendWidth + 2 * Margin);
    layout.Height = layout.Bottom() + layout.RowHeight / 2 + 30;
}

// The cells of the picture that train numbers already hold, row by row.
class LabelSpace {
public:
    LabelSpace(int rows, int width)
        : Rows(rows), CellsPerRow(width / LabelCell + 1),
          Taken(static_cast<std::size_t>(rows) * static_cast<std::size_t>(CellsPerRow)) {}

    // Takes [left, right] of the row when none of it is taken yet.
    bool Claim(int row, int left, int right) {
        if (row < 0 || row >= Rows || left < 0 || right < left ||
            right / LabelCell >= CellsPerRow) {
            return false;
        }
        const auto at = static_cast<std::size_t>(row) * static_cast<std::size_t>(CellsPerRow);
        const auto from = at + static_cast<std::size_t>(left / LabelCell);
        const auto to = at + static_cast<std::size_t>(right / LabelCell);
        if (std::find(Taken.begin() + static_cast<std::ptrdiff_t>(from),
                      Taken.begin() + static_cast<std::ptrdiff_t>(to) + 1,
                      true) != Taken.begin() + static_cast<std::ptrdiff_t>(to) + 1) {
            return false;
        }
        std::fill(Taken.begin() + static_cast<std::ptrdiff_t>(from),
                  Taken.begin() + static_cast<std::ptrdiff_t>(to) + 1, true);
        return true;
    }

private:
    int Rows;
    int CellsPerRow;
    std::vector<bool> Taken;
};

// Path data in the plane of minutes and rows: relative integers, a command letter only where it
// changes, put together in a buffer of its own and appended to `out` a few kilobytes at a time
// and when a subpath is finished. A point that no line leaves or reaches is a dot: in the path
// itself, whose lines have round caps, or moved to `lonePoints` to be drawn larger.
class PathData {
public:
    explicit PathData(std::string& out, std::string* lonePoints = nullptr)
        : Out(out), LonePoints(lonePoints) {}
    PathData(const PathData&) = delete;
    PathData& operator=(const PathData&) = delete;

    void MoveTo(int x, int y) {
        Finish();
        SubpathAt = At;
        *At++ = 'M';
        Number(x);
        *At++ = ' ';
        Number(y);
        X = x;
        Y = y;
        Command = 'M';
    }
    void LineTo(int x, int y) {
        MakeRoom();
        if (Command != 'l') {
            *At++ = 'l';
        } else if (x >= X) {
            *At++ = ' ';
        }
        Number(x - X);
        if (y >= Y) {
            *At++ = ' ';
        }
        Number(y - Y);
        X = x;
        Y = y;
        Command = 'l';
    }
    void Along(int x) {
        MakeRoom();
        *At++ = 'h';
        Number(x - X);
        X = x;
        Command = 'h';
    }
    void Dot(int x, int y) {
        MoveTo(x, y);
        Finish();
    }
    // Ends the subpath (one that is only a point gets its dot) and hands everything to `out`.
    void Finish() {
        if (Command == 'M') {
            if (LonePoints != nullptr) {
                LonePoints->append(SubpathAt, At);
                At = SubpathAt;
                *LonePoints += "h0";
            } else {
                *At++ = 'h';
                *At++ = '0';
            }
            Command = 'h';
        }
        Out.append(Buffer, static_cast<std::size_t>(At - Buffer));
        At = Buffer;
    }

    int X = 0;
    int Y = 0;

private:
    // A subpath that is only its move is never parted, so that Finish finds it whole.
    void MakeRoom() {
        if (Buffer + sizeof Buffer - At < 64) {
            Out.append(Buffer, static_cast<std::size_t>(At - Buffer));
            At = Buffer;
        }
    }
    void Number(int value) { At = std::to_chars(At, At + 12, value).ptr; }

    std::string& Out;
    std::string* LonePoints;
    char Buffer[4096];
    char* At = Buffer;
    char* SubpathAt = Buffer;
    char Command = 0;
};

struct TrainKey {
    int Position;
    long Line;
    bool operator==(const TrainKey&) const = default;
};
struct TrainKeyHash {
    std::size_t operator()(const TrainKey& key) const {
        return std::hash<long>()(key.Line) * 31 + static_cast<std::size_t>(key.Position);
    }
};

// Where one train of a record begins and ends in the plane, for marking a pair not joined.
struct TrainEnds {
    int FirstX = 0;
    int FirstY = 0;
    int LastX = 0;
    int LastY = 0;
};

class DiagramWriter {
public:
    DiagramWriter(const RunFacts& facts, std::string& out) : Facts(facts), Out(out) {}

    void Write();

private:
    void WriteStyle(const char* lineWidth);
    int WriteLegend(std::string& out, int& width) const; // returns the legend's bottom
    void WriteFrame();
    void WriteRecords();
    void WriteRecord(const DiagramRecord& record, std::string& joins);
    void WriteHalos();
    void WriteWarnings();
    void WriteGuides();
    void WriteNumbers();
    bool InColumns(int position, int column) const;
    bool BandRows(const JunctionFacts& junction, int& top, int& bottom) const;
    int PartOf(const DiagramRecord& record, int current, int column) const;

    const RunFacts& Facts;
    std::string& Out;
    Layout Plan;
    std::unordered_map<TrainKey, TrainEnds, TrainKeyHash> Ends;
    bool NeedEnds = false;
    // Where each pair not joined is marked, in the plane, with its number.
    struct WarningMark {
        int X;
        int Row;
        const std::string* Number;
    };
    std::vector<WarningMark> Marks;
    LabelSpace Space{0, 0};
};

void DiagramWriter::WriteStyle(const char* lineWidth) {
    Out += "<style>";
    for (std::size_t i = 0; i < FileColours.size(); ++i) {
        Out += ".jvt-diagram .c";
        AppendInt(Out, static_cast<long>(i));
        Out += "{stroke:";
        Out += FileColours[i];
        Out += "}.jvt-diagram .f";
        AppendInt(Out, static_cast<long>(i));
        Out += "{fill:";
        Out += FileColours[i];
        Out += '}';
    }
    Out += ".jvt-diagram text{font-size:";
    AppendInt(Out, StationFont);
    Out +=
        "px;fill:#222}"
        ".jvt-diagram .hd{font-size:15px;font-weight:bold}"
        ".jvt-diagram .ax{fill:#555}"
        ".jvt-diagram .mn{font-size:9px;fill:#888}"
        ".jvt-diagram .sn{font-size:10px;font-weight:bold;fill:#fff}"
        ".jvt-diagram .bl{font-size:10px;font-weight:bold;fill:#7a5b00}"
        ".jvt-diagram .bd{fill:#fff0bf}"
        ".jvt-diagram .gs{stroke:#e4e4e4;stroke-width:1;fill:none}"
        ".jvt-diagram .gh{stroke:#9a9a9a;stroke-width:1;fill:none}"
        ".jvt-diagram .gp{fill:#e6e6e6}"
        ".jvt-diagram .gm{stroke:#e4e4e4;stroke-width:1;fill:none;stroke-dasharray:2 3}"
        ".jvt-diagram path.tl{fill:none;stroke-linecap:round;stroke-linejoin:round;stroke-width:";
    Out += lineWidth;
    Out += "px}.jvt-diagram path.pt{stroke-width:4px}.jvt-diagram path.wide{stroke-width:3px}"
           ".jvt-diagram .pl path{vector-effect:non-scaling-stroke}"
           ".jvt-diagram .jw{stroke:#fff;stroke-width:7px;stroke-linecap:round;fill:none}"
           ".jvt-diagram .jd{stroke:#000;stroke-width:4px;stroke-linecap:round;fill:none}"
           ".jvt-diagram .nh{stroke:";
    Out += WarningColour;
    Out += ";stroke-opacity:.4;stroke-width:14px;stroke-linecap:round;fill:none}"
           ".jvt-diagram .nc{stroke:";
    Out += WarningColour;
    Out += ";stroke-width:2.5px;stroke-dasharray:5 3;stroke-linecap:butt;fill:none}"
           ".jvt-diagram .rp text{font-size:11px;fill:#444;paint-order:stroke;stroke:#fff;"
           "stroke-opacity:.85;stroke-width:3px;stroke-linejoin:round}"
           ".jvt-diagram .rp .bl{fill:#7a5b00;font-weight:bold}"
           ".jvt-diagram .tn .wn{font-weight:bold;fill:";
    Out += WarningColour;
    Out += "}.jvt-diagram .tn text{font-size:";
    AppendInt(Out, NumberFont);
    Out += "px;paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}"
           "</style>";
}

void AppendText(std::string& out, int x, int y, std::string_view cls, std::string_view text,
                bool escape) {
    out += "<text x=\"";
    AppendInt(out, x);
    out += "\" y=\"";
    AppendInt(out, y);
    if (!cls.empty()) {
        out += "\" class=\"";
        out += cls;
    }
    out += "\">";
    if (escape) {
        AppendMarkupText(out, text);
    } else {
        out += text;
    }
    out += "</text>";
}

void AppendRect(std::string& out, std::string_view cls, int x, int y, int width, int height) {
    out += "<rect class=\"";
    out += cls;
    out += "\" x=\"";
    AppendInt(out, x);
    out += "\" y=\"";
    AppendInt(out, y);
    out += "\" width=\"";
    AppendInt(out, width);
    out += "\" height=\"";
    AppendInt(out, height);
    out += "\"/>";
}

// A stroke of the legend `length` pixels long from (x, y); of length 0, a dot.
void AppendSample(std::string& out, std::string_view cls, int x, int y, int length) {
    out += "<path class=\"";
    out += cls;
    out += "\" d=\"M";
    AppendInt(out, x);
    out += ' ';
    AppendInt(out, y);
    out += 'h';
    AppendInt(out, length);
    out += "\"/>";
}

// "2 番目のファイル".
std::string PositionName(int position) {
    return RenderPosition(position) + "のファイル";
}

int DiagramWriter::WriteLegend(std::string& out, int& width) const {
    int downRecords = 0;
    for (const DiagramRecord& record : Facts.Records) {
        downRecords += record.Dir == Direction::Down ? 1 : 0;
    }
    const std::string counts = RenderCounts(static_cast<int>(Facts.Stations.size()), downRecords,
                                            static_cast<int>(Facts.Records.size()) - downRecords);
    int y = Margin + 15;
    AppendText(out, Margin, y, "hd", TitleText, false);
    AppendText(out, Margin + TextWidth(TitleText, 15) + 12, y, "", counts, false);
    width = TextWidth(TitleText, 15) + 12 + TextWidth(counts, StationFont);
    for (const InputFacts& input : Facts.Inputs) {
        y += LegendLine;
        std::string colour = "tl wide c";
        AppendInt(colour, static_cast<long>(ColourIndex(input.Position)));
        AppendSample(out, colour, Margin, y - 4, 28);
        std::string line = PositionName(input.Position) + "（" + SideName(input.FileSide) + "）" +
                           ShownPath(input.Path) + "　";
        if (input.State == InputReadState::NotRead) {
            line += NotReadText;
        } else if (input.FirstColumn == 0) {
            line += NoStationText;
        } else {
            line += input.FirstStation + " – " + input.LastStation;
        }
        AppendText(out, Margin + 36, y, "", line, true);
        width = std::max(width, 36 + TextWidth(line, StationFont));
    }
    // The marks, each with its sample.
    y += LegendLine + 4;
    int x = Margin;
    AppendSample(out, "jw", x + 6, y - 4, 0);
    AppendSample(out, "jd", x + 6, y - 4, 0);
    AppendText(out, x + 16, y, "", JoinText, false);
    x += 16 + TextWidth(JoinText, StationFont) + 24;
    AppendSample(out, "nh", x + 7, y - 4, 0);
    AppendSample(out, "nc", x, y - 4, 28);
    AppendText(out, x + 36, y, "", NotJoinedText, false);
    x += 36 + TextWidth(NotJoinedText, StationFont) + 24;
    AppendRect(out, "bd", x, y - 12, 28, 16);
    AppendText(out, x + 4, y - 1, "bl", "1|2", false);
    AppendText(out, x + 36, y, "", BandText, false);
    x += 36 + TextWidth(BandText, StationFont);
    width = std::max(width, x - Margin);
    y += LegendLine;
    AppendText(out, Margin, y, "ax", ReadingText, false);
    width = std::max(width, TextWidth(ReadingText, StationFont));
    if (!Plan.Gaps.empty()) {
        y += LegendLine;
        AppendText(out, Margin, y, "ax", GapText, false);
        width = std::max(width, TextWidth(GapText, StationFont));
    }
    return y;
}

// The files' bars, the bands where files meet, the station and hour lines and their labels.
void DiagramWriter::WriteFrame() {
    const int half = Plan.RowHeight / 2;
    const int lineLeft = Margin + StripWidth + 6 + Plan.StationLabelWidth + 4;
    const int lineRight = Plan.Right() + 8;
    // Bands first, under everything.
    for (const JunctionFacts& junction : Facts.Junctions) {
        int first = 0;
        int last = 0;
        if (!BandRows(junction, first, last)) {
            continue;
        }
        AppendRect(Out, "bd", Margin + StripWidth, Plan.Y(first) - half,
                   Plan.Width - 2 * Margin - StripWidth, Plan.Y(last) - Plan.Y(first) + 2 * half);
    }
    // Each file's bar beside its stations, its position written in it every 30 stations; a
    // shared station is split between the two files' bars.
    for (std::size_t i = 0; i < Facts.Inputs.size(); ++i) {
        const InputFacts& input = Facts.Inputs[i];
        if (input.FirstColumn < 1 || input.LastColumn < input.FirstColumn ||
            input.LastColumn > Plan.Rows) {
            continue;
        }
        const bool sharedBelow = i + 1 < Facts.Inputs.size() && Facts.Inputs[i + 1].SharesStation &&
                                 Facts.Inputs[i + 1].FirstColumn == input.LastColumn;
        const int top = Plan.Y(input.FirstColumn - 1) - (input.SharesStation ? 0 : half);
        const int bottom = Plan.Y(input.LastColumn - 1) + (sharedBelow ? 0 : half);
        std::string colour = "f";
        AppendInt(colour, static_cast<long>(ColourIndex(input.Position)));
        AppendRect(Out, colour, Margin, top + 1, StripWidth, std::max(bottom - top - 2, 1));
        const std::string number = std::to_string(input.Position);
        for (int row = input.FirstColumn - 1; row < input.LastColumn; row += 30) {
            AppendText(Out, Margin + (StripWidth - TextWidth(number, 10)) / 2,
                       std::max(Plan.Y(row), top + 10) + 4, "sn", number, false);
        }
    }
    // Station lines, one path.
    Out += "<path class=\"gs\" d=\"";
    for (int row = 0; row < Plan.Rows; ++row) {
        Out += 'M';
        AppendInt(Out, lineLeft);
        Out += ' ';
        AppendInt(Out, Plan.Y(row));
        Out += 'H';
        AppendInt(Out, lineRight);
    }
    Out += "\"/>";
    // The gaps, then ten-minute lines where there is room for them, then the hour lines.
    const int top = Plan.Y(0) - half;
    const int bottom = Plan.Bottom() + half;
    for (const auto& [first, after] : Plan.Gaps) {
        AppendRect(Out, "gp", Plan.HourX(first), top, Plan.HourX(after) - Plan.HourX(first),
                   bottom - top);
    }
    const bool tenMinutes = Plan.PixelsPerMinute * 10 >= 20;
    if (tenMinutes) {
        Out += "<path class=\"gm\" d=\"";
        for (int hour = 0; hour < Plan.Hours; ++hour) {
            for (int minute = 10; minute < 60 && !Plan.InGap[static_cast<std::size_t>(hour)];
                 minute += 10) {
                Out += 'M';
                AppendInt(Out, Plan.HourX(hour) + minute * Plan.PixelsPerMinute);
                Out += ' ';
                AppendInt(Out, top);
                Out += 'V';
                AppendInt(Out, bottom);
            }
        }
        Out += "\"/>";
    }
    Out += "<path class=\"gh\" d=\"";
    for (int hour = 0; hour <= Plan.Hours; ++hour) {
        if (Plan.HourLineShown(hour)) {
            Out += 'M';
            AppendInt(Out, Plan.HourX(hour));
            Out += ' ';
            AppendInt(Out, top);
            Out += 'V';
            AppendInt(Out, bottom);
        }
    }
    Out += "\"/>";
    // Hour labels above and below; minutes above where there is room.
    Out += "<g class=\"ax\" text-anchor=\"middle\">";
    for (int hour = 0; hour <= Plan.Hours; ++hour) {
        if (!Plan.HourLineShown(hour)) {
            continue;
        }
        const std::string label = HourLabel(Plan, hour);
        AppendText(Out, Plan.HourX(hour), top - 8, "", label, false);
        AppendText(Out, Plan.HourX(hour), bottom + 18, "", label, false);
    }
    if (tenMinutes && Plan.PixelsPerMinute * 10 >= 30) {
        for (int hour = 0; hour < Plan.Hours; ++hour) {
            for (int minute = 10; minute < 60 && !Plan.InGap[static_cast<std::size_t>(hour)];
                 minute += 10) {
                AppendText(Out, Plan.HourX(hour) + minute * Plan.PixelsPerMinute, top - 8, "mn",
                           std::to_string(minute), false);
            }
        }
    }
    Out += "</g>";
    // Station names at both ends of their lines.
    Out += "<g text-anchor=\"end\">";
    for (int row = 0; row < Plan.Rows; ++row) {
        AppendText(Out, lineLeft - 4, Plan.Y(row) + 4, "",
                   Facts.Stations[static_cast<std::size_t>(row)], true);
    }
    Out += "</g><g>";
    for (int row = 0; row < Plan.Rows; ++row) {
        AppendText(Out, lineRight + 4, Plan.Y(row) + 4, "",
                   Facts.Stations[static_cast<std::size_t>(row)], true);
    }
    Out += "</g>";
    if (!Plan.HasTimes) {
        AppendText(Out, Plan.Left + 8, Plan.Y(0) - half + 16, "ax", NoTimesText, false);
    }
}

// The rows of the stations where file After and the next meet: one when they share it.
bool DiagramWriter::BandRows(const JunctionFacts& junction, int& top, int& bottom) const {
    if (junction.After < 1 || junction.After >= static_cast<int>(Facts.Inputs.size())) {
        return false;
    }
    const InputFacts& earlier = Facts.Inputs[static_cast<std::size_t>(junction.After - 1)];
    const InputFacts& later = Facts.Inputs[static_cast<std::size_t>(junction.After)];
    if (earlier.LastColumn < 1 || later.FirstColumn < 1 || earlier.LastColumn > Plan.Rows ||
        later.FirstColumn > Plan.Rows) {
        return false;
    }
    top = std::min(earlier.LastColumn, later.FirstColumn) - 1;
    bottom = std::max(earlier.LastColumn, later.FirstColumn) - 1;
    return true;
}

bool DiagramWriter::InColumns(int position, int column) const {
    if (position < 1 || position > static_cast<int>(Facts.Inputs.size())) {
        return false;
    }
    const InputFacts& input = Facts.Inputs[static_cast<std::size_t>(position - 1)];
    return column >= input.FirstColumn && column <= input.LastColumn;
}

// Which of the record's trains the point at `column` belongs to: the current one while the
// column is one of its file's (so a shared station stays with the train that reached it), else
// the train whose file has that column.
int DiagramWriter::PartOf(const DiagramRecord& record, int current, int column) const {
    if (InColumns(record.Trains[static_cast<std::size_t>(current)].Position, column)) {
        return current;
    }
    for (std::size_t k = 0; k < record.Trains.size(); ++k) {
        if (InColumns(record.Trains[k].Position, column)) {
            return static_cast<int>(k);
        }
    }
    return current;
}

void DiagramWriter::WriteRecord(const DiagramRecord& record, std::string& joins) {
    Out += "<g data-train=\"";
    const std::size_t number = Out.size();
    AppendMarkupText(Out, record.Number);
    const std::size_t numberLength = Out.size() - number;
    Out += "\"><title>";
    Out.append(Out, number, numberLength); // escaped once, written twice
    Out += "（";
    Out += DirectionName(record.Dir);
    Out += "）";
    for (std::size_t k = 0; k < record.Trains.size(); ++k) {
        Out += k == 0 ? " " : "、";
        Out += PositionName(record.Trains[k].Position);
        Out += "の ";
        AppendInt(Out, record.Trains[k].Line);
        Out += LineText;
    }
    Out += "</title>";
    const std::vector<DiagramPoint>& points = record.Points;
    const auto count = static_cast<std::ptrdiff_t>(points.size());
    // The points in the order the train runs: down the columns for a down train, up for an up
    // one, whichever way they are listed. A break is between two neighbours of the list.
    const bool listedUp = count > 1 && points.front().Column > points.back().Column;
    const bool reversed = listedUp != (record.Dir == Direction::Up);
    std::string lonePoints;
    PathData path(Out, &lonePoints);
    bool open = false;
    bool drawn = false;
    int part = 0;
    std::ptrdiff_t previous = -1;
    TrainEnds ends;
    const auto keep = [&](int which) {
        if (NeedEnds && !record.Trains.empty()) {
            const TrainAt& train = record.Trains[static_cast<std::size_t>(which)];
            Ends[{train.Position, train.Line}] = ends;
        }
    };
    const auto colour = [&](int which) {
        return record.Trains.empty() ? 0 : record.Trains[static_cast<std::size_t>(which)].Position;
    };
    const auto openPath = [&](int which) {
        Out += "<path class=\"tl ";
        AppendColourClass(Out, 'c', colour(which));
        Out += "\" d=\"";
        open = true;
    };
    const auto closePath = [&](int which) {
        path.Finish();
        Out += "\"/>";
        if (!lonePoints.empty()) {
            Out += "<path class=\"tl pt ";
            AppendColourClass(Out, 'c', colour(which));
            Out += "\" d=\"";
            Out += lonePoints;
            Out += "\"/>";
            lonePoints.clear();
        }
    };
    for (std::ptrdiff_t n = 0; n < count; ++n) {
        const std::ptrdiff_t i = reversed ? count - 1 - n : n;
        const DiagramPoint& point = points[static_cast<std::size_t>(i)];
        if (!OnDiagram(point, Plan.Rows)) {
            continue;
        }
        const int row = point.Column - 1;
        const int arrival = Plan.Axis(point.Arrival);
        const int departure = Plan.Axis(point.Departure);
        const bool breaks =
            previous >= 0 && points[static_cast<std::size_t>(std::max(previous, i))].BreaksBefore;
        const int now = record.Trains.size() < 2 ? 0 : PartOf(record, part, point.Column);
        if (!drawn) {
            part = now;
            openPath(part);
            path.MoveTo(arrival, row);
            ends.FirstX = arrival;
            ends.FirstY = row;
        } else if (now != part) {
            // The line goes on in the next file's colour from where the last one left it.
            keep(part);
            PathData(joins).Dot(path.X, path.Y);
            closePath(part);
            const int x = path.X;
            const int y = path.Y;
            part = now;
            openPath(part);
            path.MoveTo(breaks ? arrival : x, breaks ? row : y);
            if (!breaks) {
                path.LineTo(arrival, row);
            }
            ends.FirstX = arrival;
            ends.FirstY = row;
        } else if (breaks) {
            path.MoveTo(arrival, row);
        } else {
            path.LineTo(arrival, row);
        }
        if (departure > arrival) {
            path.Along(departure);
        } else if (departure < arrival) {
            path.MoveTo(departure, row); // the day's start falls between arrival and departure
        }
        ends.LastX = departure;
        ends.LastY = row;
        drawn = true;
        previous = i;
    }
    if (open) {
        keep(part);
        closePath(part);
    }
    Out += "</g>";
}

// The pairs not joined: a dashed line in the warning colour from where the earlier train ends
// to where the later one begins.
void DiagramWriter::WriteWarnings() {
    std::string links;
    PathData link(links);
    for (const JunctionFacts& junction : Facts.Junctions) {
        for (const FollowedPair& pair : junction.Pairs) {
            if (pair.Joined || pair.Failure == JoinFailure::None) {
                continue;
            }
            const auto earlier = Ends.find({pair.Earlier.Position, pair.Earlier.Line});
            const auto later = Ends.find({pair.Later.Position, pair.Later.Line});
            if (earlier != Ends.end() && later != Ends.end()) {
                // An up train runs through the later file first.
                const bool up = pair.Dir == Direction::Up;
                const TrainEnds& from = up ? later->second : earlier->second;
                const TrainEnds& to = up ? earlier->second : later->second;
                link.MoveTo(from.LastX, from.LastY);
                link.LineTo(to.FirstX, to.FirstY);
                link.Finish();
                Marks.push_back({(from.LastX + to.FirstX) / 2, std::min(from.LastY, to.FirstY),
                                 &pair.Later.Number});
            }
        }
    }
    if (!links.empty()) {
        Out += "<path class=\"nc\" d=\"";
        Out += links;
        Out += "\"/>";
    }
}

// A halo under each record of a pair not joined, at its point nearest the junction.
void DiagramWriter::WriteHalos() {
    std::string halos;
    PathData halo(halos);
    for (const DiagramRecord& record : Facts.Records) {
        if (record.NotJoinedColumn == 0) {
            continue;
        }
        const DiagramPoint* nearest = nullptr;
        for (const DiagramPoint& point : record.Points) {
            if (OnDiagram(point, Plan.Rows) &&
                (nearest == nullptr || std::abs(point.Column - record.NotJoinedColumn) <
                                           std::abs(nearest->Column - record.NotJoinedColumn))) {
                nearest = &point;
            }
        }
        if (nearest != nullptr) {
            halo.Dot(Plan.Axis(nearest->Arrival), nearest->Column - 1);
        }
    }
    if (!halos.empty()) {
        Out += "<path class=\"nh\" d=\"";
        Out += halos;
        Out += "\"/>";
    }
}

void DiagramWriter::WriteRecords() {
    for (const JunctionFacts& junction : Facts.Junctions) {
        for (const FollowedPair& pair : junction.Pairs) {
            NeedEnds = NeedEnds || (!pair.Joined && pair.Failure != JoinFailure::None);
        }
    }
    Out += "<g class=\"pl\" transform=\"translate(";
    AppendInt(Out, Plan.Left);
    Out += ' ';
    AppendInt(Out, Plan.Top);
    Out += ") scale(";
    AppendInt(Out, Plan.PixelsPerMinute);
    Out += ' ';
    AppendInt(Out, Plan.RowHeight);
    Out += ")\">";
    // The warnings' halos under the lines, the joins' dots over them.
    WriteHalos();
    std::string joins;
    for (const DiagramRecord& record : Facts.Records) {
        WriteRecord(record, joins);
    }
    WriteWarnings();
    if (!joins.empty()) {
        Out += "<path class=\"jw\" d=\"";
        Out += joins;
        Out += "\"/><path class=\"jd\" d=\"";
        Out += joins;
        Out += "\"/>";
    }
    Out += "</g>";
}

// In a picture too large to see at once, the station names and the bands' files again every few
// hours, and the hours again every few hundred pixels down, over the lines.
void DiagramWriter::WriteGuides() {
    constexpr int Every = 1200; // pixels
    Out += "<g class=\"rp\">";
    const int hourWidth = 60 * Plan.PixelsPerMinute;
    if (Plan.Right() - Plan.Left > 2 * Every) {
        const int step = (Every + hourWidth - 1) / hourWidth;
        for (int hour = step; hour < Plan.Hours - step / 2; hour += step) {
            if (Plan.InGap[static_cast<std::size_t>(hour)]) {
                continue;
            }
            const int x = Plan.HourX(hour) + 4;
            for (int row = 0; row < Plan.Rows; ++row) {
                const std::string& name = Facts.Stations[static_cast<std::size_t>(row)];
                Space.Claim(row, x, x + TextWidth(ShownText(name), 11));
                AppendText(Out, x, Plan.Y(row) + 4, "", name, true);
            }
            for (const JunctionFacts& junction : Facts.Junctions) {
                int top = 0;
                int bottom = 0;
                if (BandRows(junction, top, bottom)) {
                    const std::string label =
                        std::to_string(junction.After) + "|" + std::to_string(junction.After + 1);
                    const int left = x - 6 - TextWidth(label, 10);
                    Space.Claim(top, left, x);
                    AppendText(Out, left, Plan.Y(top) + 4, "bl", label, false);
                }
            }
        }
    }
    if (Plan.Bottom() - Plan.Top > 2 * Every / 2) {
        const int step = std::max(Every / 2 / Plan.RowHeight, 1);
        for (int row = step; row < Plan.Rows - step / 2; row += step) {
            for (int hour = 0; hour <= Plan.Hours; ++hour) {
                if (!Plan.HourLineShown(hour)) {
                    continue;
                }
                const std::string label = HourLabel(Plan, hour);
                const int width = TextWidth(label, 11);
                const int x = Plan.HourX(hour) - width / 2;
                if (Space.Claim(row, x, x + width)) {
                    AppendText(Out, x, Plan.Y(row) + 4, "", label, false);
                }
            }
        }
    }
    Out += "</g>";
}

// Each record's number before its line's start, coloured as its first train's file; a number
// that would overlap one already placed is left out.
void DiagramWriter::WriteNumbers() {
    LabelSpace& space = Space;
    Out += "<g class=\"tn\">";
    // The pairs not joined first, above their junction, so that no other number hides them.
    for (const WarningMark& mark : Marks) {
        const std::string shown = ShownText(*mark.Number);
        const int x = Plan.Left + mark.X * Plan.PixelsPerMinute;
        const int width = TextWidth(shown, NumberFont) + 4;
        if (!space.Claim(mark.Row, x - width / 2, x + width / 2)) {
            continue;
        }
        Out += "<text x=\"";
        AppendInt(Out, x);
        Out += "\" y=\"";
        AppendInt(Out, Plan.Y(mark.Row) - 7);
        Out += "\" class=\"wn\" text-anchor=\"middle\">";
        AppendMarkupText(Out, *mark.Number);
        Out += "</text>";
    }
    // Each band's files, in the margin before the first hour.
    for (const JunctionFacts& junction : Facts.Junctions) {
        int top = 0;
        int bottom = 0;
        if (!BandRows(junction, top, bottom)) {
            continue;
        }
        const std::string label =
            std::to_string(junction.After) + "|" + std::to_string(junction.After + 1);
        const int left = Plan.Left - Gutter + 2;
        for (int row = top; row <= bottom; ++row) {
            space.Claim(row, left, left + TextWidth(label, NumberFont));
        }
        AppendText(Out, left, (Plan.Y(top) + Plan.Y(bottom)) / 2 + 3, "bl", label, false);
    }
    Out += "<g text-anchor=\"end\">";
    for (const DiagramRecord& record : Facts.Records) {
        if (record.Number.empty()) {
            continue;
        }
        const auto first =
            std::find_if(record.Points.begin(), record.Points.end(),
                         [&](const DiagramPoint& point) { return OnDiagram(point, Plan.Rows); });
        const auto last =
            std::find_if(record.Points.rbegin(), record.Points.rend(),
                         [&](const DiagramPoint& point) { return OnDiagram(point, Plan.Rows); });
        if (first == record.Points.end()) {
            continue;
        }
        const bool listedUp = first->Column > last->Column;
        const DiagramPoint& start = listedUp == (record.Dir == Direction::Up) ? *first : *last;
        const std::string shown = ShownText(record.Number);
        const int right = Plan.X(start.Arrival) - 3;
        const int left = right - TextWidth(shown, NumberFont);
        if (left < Plan.Left - Gutter + 2 || !space.Claim(start.Column - 1, left, right)) {
            continue;
        }
        Out += "<text x=\"";
        AppendInt(Out, right);
        Out += "\" y=\"";
        AppendInt(Out, Plan.Y(start.Column - 1) + 3);
        Out += "\" class=\"";
        AppendColourClass(
            Out, 'f',
            record.Trains.empty()
                ? 0
                : record.Trains[static_cast<std::size_t>(PartOf(record, 0, start.Column))]
                      .Position);
        Out += "\">";
        AppendMarkupText(Out, record.Number);
        Out += "</text>";
    }
    Out += "</g></g>";
}

void DiagramWriter::Write() {
    // The legend goes into a string of its own first: the picture's size depends on it.
    Plan = PlanLayout(Facts);
    std::string legend;
    int legendWidth = 0;
    const int legendBottom = WriteLegend(legend, legendWidth);
    PlaceBelowLegend(Plan, legendWidth, legendBottom);
    Space = LabelSpace(Plan.Rows, Plan.Width);
    Out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"jvt-diagram\" width=\"";
    AppendInt(Out, Plan.Width);
    Out += "\" height=\"";
    AppendInt(Out, Plan.Height);
    Out += "\" viewBox=\"0 0 ";
    AppendInt(Out, Plan.Width);
    Out += ' ';
    AppendInt(Out, Plan.Height);
    Out += "\" font-family=\"'Noto Sans CJK JP','Hiragino Sans','Yu Gothic',Meiryo,sans-serif\" "
           "role=\"img\"><title>";
    Out += TitleText;
    Out += "</title>";
    const std::size_t records = Facts.Records.size();
    WriteStyle(records <= 100 ? "1.6" : records <= 1000 ? "1" : "0.6");
    Out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
    Out += legend;
    WriteFrame();
    WriteRecords();
    WriteGuides();
    WriteNumbers();
    Out += "</svg>\n";
}

} // namespace

std::string RenderDiagramSvg(const RunFacts& facts) {
    std::size_t points = 0;
    for (const DiagramRecord& record : facts.Records) {
        points += record.Points.size();
    }
    std::string svg;
    // About six bytes a point and two hundred a record and a station, so that it grows once.
    svg.reserve(8192 + 6 * points + 200 * (facts.Records.size() + facts.Stations.size()));
    DiagramWriter(facts, svg).Write();
    return svg;
}

} // namespace jvtmerge
