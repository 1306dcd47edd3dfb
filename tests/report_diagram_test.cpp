// The report's picture, read back from its SVG: each record's group and the lines it draws,
// placed against the picture's own hour labels; the joins, the pairs not joined, the escaping
// of the files' texts, and the picture at the capacities.
#include "diagram_facts.h"
#include "report_diagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jvtmerge::test {
namespace {

using Vertex = std::pair<int, int>; // pixels across, station row (0 the first station)
using Polyline = std::vector<Vertex>;

std::string Attribute(std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::size_t from = at + key.size();
    return std::string(tag.substr(from, tag.find('"', from) - from));
}

// Every element `<NAME ...>` of `svg` in order, as its start tag, with the text that follows it
// up to the next tag.
struct Element {
    std::string Tag;
    std::string Text;
    std::size_t At = 0;
};
std::vector<Element> Elements(std::string_view svg, std::string_view name) {
    std::vector<Element> elements;
    const std::string open = "<" + std::string(name) + " ";
    for (std::size_t at = svg.find(open); at != std::string_view::npos;
         at = svg.find(open, at + 1)) {
        const std::size_t end = svg.find('>', at);
        const std::size_t next = svg.find('<', end);
        elements.push_back({std::string(svg.substr(at, end + 1 - at)),
                            std::string(svg.substr(end + 1, next - end - 1)), at});
    }
    return elements;
}

// The contents of each record's group, by its data-train, in order.
std::vector<std::pair<std::string, std::string>> RecordGroups(std::string_view svg) {
    std::vector<std::pair<std::string, std::string>> groups;
    for (const Element& group : Elements(svg, "g")) {
        if (group.Tag.find(" data-train=") == std::string::npos) {
            continue;
        }
        const std::size_t end = svg.find("</g>", group.At);
        groups.emplace_back(Attribute(group.Tag, "data-train"),
                            std::string(svg.substr(group.At, end - group.At)));
    }
    return groups;
}

// The subpaths of path data in M, L, H and V commands, absolute or relative, as their vertices.
std::vector<Polyline> Subpaths(std::string_view d) {
    std::vector<Polyline> subpaths;
    char command = 0;
    int x = 0;
    int y = 0;
    std::size_t i = 0;
    const auto number = [&] {
        while (i < d.size() && d[i] == ' ') {
            ++i;
        }
        char* end = nullptr;
        const long value = std::strtol(d.data() + i, &end, 10);
        i = static_cast<std::size_t>(end - d.data());
        return static_cast<int>(value);
    };
    while (i < d.size()) {
        if (std::isalpha(static_cast<unsigned char>(d[i]))) {
            command = d[i++];
        }
        switch (command) {
        case 'M':
            x = number();
            y = number();
            subpaths.push_back({{x, y}});
            command = 'L';
            continue;
        case 'L':
            x = number();
            y = number();
            break;
        case 'l':
            x += number();
            y += number();
            break;
        case 'H':
            x = number();
            break;
        case 'h':
            x += number();
            break;
        case 'V':
            y = number();
            break;
        default:
            ADD_FAILURE() << "path command " << command << " in " << d;
            return subpaths;
        }
        subpaths.back().push_back({x, y});
    }
    return subpaths;
}

// How the picture maps its plane of lines to pixels, and each hour label's place.
struct Axis {
    int Left = 0;
    int PixelsPerMinute = 0;
    std::map<int, int> HourX; // clock hour -> x of its label's line

    // A minute of the operating day (0 is 03:00), where the picture's own hour labels put it.
    int X(int dayMinute) const {
        const int clock = (dayMinute + 180) % 1440;
        const auto hour = HourX.find(clock / 60);
        return hour == HourX.end() ? -1 : hour->second + clock % 60 * PixelsPerMinute;
    }
};

Axis ReadAxis(std::string_view svg) {
    Axis axis;
    for (const Element& group : Elements(svg, "g")) {
        if (Attribute(group.Tag, "class") == "pl") {
            const std::string transform = Attribute(group.Tag, "transform");
            axis.Left = std::atoi(transform.c_str() + transform.find('(') + 1);
            axis.PixelsPerMinute = std::atoi(transform.c_str() + transform.find("scale(") + 6);
        }
    }
    for (const Element& text : Elements(svg, "text")) {
        if (text.Text.size() > 3 && text.Text.ends_with("時") &&
            std::isdigit(static_cast<unsigned char>(text.Text[0]))) {
            axis.HourX.emplace(std::atoi(text.Text.c_str()),
                               std::atoi(Attribute(text.Tag, "x").c_str()));
        }
    }
    return axis;
}

// The lines of a record's group in pixels across and rows: its subpaths, each joined to the one
// before when it goes on from where that one ended, repeated vertices (a dot) as one.
std::vector<Polyline> DrawnLines(const std::string& group, const Axis& axis) {
    std::vector<Polyline> lines;
    for (const Element& path : Elements(group, "path")) {
        for (Polyline subpath : Subpaths(Attribute(path.Tag, "d"))) {
            for (Vertex& vertex : subpath) {
                vertex.first = axis.Left + vertex.first * axis.PixelsPerMinute;
            }
            subpath.erase(std::unique(subpath.begin(), subpath.end()), subpath.end());
            if (!lines.empty() && lines.back().back() == subpath.front()) {
                lines.back().insert(lines.back().end(), subpath.begin() + 1, subpath.end());
            } else {
                lines.push_back(subpath);
            }
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What a record should draw: through each point in the order the train runs, its arrival and
// departure a step along its station, broken where the time runs backwards.
std::vector<Polyline> ExpectedLines(const DiagramRecord& record, const Axis& axis) {
    std::vector<Polyline> lines;
    bool broken = true;
    for (const DiagramPoint& point : record.Points) {
        if (broken || point.BreaksBefore) {
            lines.emplace_back();
        }
        broken = false;
        lines.back().push_back({axis.X(point.Arrival), point.Column - 1});
        if (point.Departure < point.Arrival) {
            lines.emplace_back();
        }
        lines.back().push_back({axis.X(point.Departure), point.Column - 1});
    }
    for (Polyline& line : lines) {
        line.erase(std::unique(line.begin(), line.end()), line.end());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::size_t Count(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

std::vector<std::string> TextsOfClass(std::string_view svg, std::string_view cls) {
    std::vector<std::string> texts;
    for (const Element& text : Elements(svg, "text")) {
        if (Attribute(text.Tag, "class") == cls) {
            texts.push_back(text.Text);
        }
    }
    return texts;
}

// The path data of the paths of class `cls` over the lines, after the legend's sample of it.
std::vector<std::string> MarksOfClass(std::string_view svg, std::string_view cls) {
    std::vector<std::string> marks;
    for (const Element& path : Elements(svg, "path")) {
        if (Attribute(path.Tag, "class") == cls) {
            marks.push_back(Attribute(path.Tag, "d"));
        }
    }
    EXPECT_FALSE(marks.empty()) << "no legend sample of " << cls;
    if (!marks.empty()) {
        marks.erase(marks.begin());
    }
    return marks;
}
std::string MarkOfClass(std::string_view svg, std::string_view cls) {
    const std::vector<std::string> marks = MarksOfClass(svg, cls);
    EXPECT_EQ(marks.size(), 1u) << cls;
    return marks.empty() ? std::string() : marks.front();
}

TEST(ReportDiagram, IsOneSvgElementWithAGroupPerRecord) {
    const RunFacts facts = diagram_facts::ThreeStretches();
    const std::string svg = RenderDiagramSvg(facts);
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" "));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_EQ(Count(svg, "<svg"), 1u);
    EXPECT_EQ(svg.find("<?xml"), std::string::npos);
    EXPECT_EQ(svg.find("<!DOCTYPE"), std::string::npos);
    const auto groups = RecordGroups(svg);
    ASSERT_EQ(groups.size(), facts.Records.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].first, facts.Records[i].Number);
    }
    EXPECT_LT(svg.size(), 200u * 1024);
}

// Every record's line against the picture's own hour labels: the time axis, the operating day
// across midnight, the hours without trains drawn as a gap, the stops, the breaks, up trains.
TEST(ReportDiagram, EachLineRunsThroughItsTimes) {
    const RunFacts facts = diagram_facts::ThreeStretches();
    const std::string svg = RenderDiagramSvg(facts);
    const Axis axis = ReadAxis(svg);
    ASSERT_GT(axis.PixelsPerMinute, 0);
    // 6時 to 9時, a gap, then 23時 to 1時 (the overnight train): the hours in order.
    std::vector<std::pair<int, int>> hours; // x, hour
    for (const auto& [hour, x] : axis.HourX) {
        hours.emplace_back(x, hour);
    }
    std::sort(hours.begin(), hours.end());
    std::vector<int> order;
    for (const auto& [x, hour] : hours) {
        order.push_back(hour);
    }
    EXPECT_EQ(order, (std::vector<int>{6, 7, 8, 9, 23, 0, 1}));
    EXPECT_EQ(axis.HourX.at(7) - axis.HourX.at(6), 60 * axis.PixelsPerMinute);
    EXPECT_EQ(axis.HourX.at(0) - axis.HourX.at(23), 60 * axis.PixelsPerMinute);
    EXPECT_LT(axis.HourX.at(23) - axis.HourX.at(9), 60 * axis.PixelsPerMinute);
    EXPECT_EQ(Count(svg, "class=\"gp\""), 1u);

    const auto groups = RecordGroups(svg);
    ASSERT_EQ(groups.size(), facts.Records.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(DrawnLines(groups[i].second, axis), ExpectedLines(facts.Records[i], axis))
            << facts.Records[i].Number;
    }
    // What the rows above stand for, said outright for three of them.
    const auto lines = [&](std::size_t record) { return DrawnLines(groups[record].second, axis); };
    EXPECT_EQ(lines(0).size(), 1u); // 101M joined: one line, its stop at A&B<" a step
    EXPECT_EQ(lines(0)[0].size(), 8u);
    EXPECT_EQ(lines(4).size(), 2u);           // 107M: broken where 06:55 follows 07:00
    EXPECT_EQ(lines(6)[0].front().second, 6); // 102M up: from the last station to the first
    EXPECT_EQ(lines(6)[0].back().second, 0);
}

TEST(ReportDiagram, UpTrainListedEitherWayIsTheSameLine) {
    RunFacts facts = diagram_facts::ThreeStretches();
    RunFacts reversed = facts;
    std::reverse(reversed.Records[6].Points.begin(), reversed.Records[6].Points.end());
    EXPECT_EQ(RenderDiagramSvg(reversed), RenderDiagramSvg(facts));
}

TEST(ReportDiagram, JoinedTrainTakesEachFilesColourAndMarksItsJoins) {
    const RunFacts facts = diagram_facts::ThreeStretches();
    const std::string svg = RenderDiagramSvg(facts);
    const Axis axis = ReadAxis(svg);
    const std::string through = RecordGroups(svg)[0].second; // 101M over files 1, 2 and 3
    std::vector<std::string> colours;
    for (const Element& path : Elements(through, "path")) {
        colours.push_back(Attribute(path.Tag, "class"));
    }
    EXPECT_EQ(colours, (std::vector<std::string>{"tl c0", "tl c1", "tl c2"}));
    // The dots of every join: 101M's and 121M's at 中央 and 港, 103M's later train's at 港,
    // 102M's at 港 and 中央.
    std::vector<Vertex> dots;
    for (const Polyline& dot : Subpaths(MarkOfClass(svg, "jd"))) {
        dots.push_back({axis.Left + dot.front().first * axis.PixelsPerMinute, dot.front().second});
    }
    std::sort(dots.begin(), dots.end());
    const auto at = [&](int hhmm, int row) {
        return Vertex{axis.X((hhmm / 100 * 60 + hhmm % 100 + 1260) % 1440), row};
    };
    std::vector<Vertex> expected = {at(610, 2), at(620, 4), at(702, 4), at(2358, 2),
                                    at(12, 4),  at(708, 4), at(718, 2)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dots, expected);
}

TEST(ReportDiagram, PairNotJoinedIsMarkedAtItsJunction) {
    const RunFacts facts = diagram_facts::ThreeStretches();
    const std::string svg = RenderDiagramSvg(facts);
    const Axis axis = ReadAxis(svg);
    const auto at = [&](int hhmm, int row) {
        return Vertex{axis.X((hhmm / 100 * 60 + hhmm % 100 + 1260) % 1440), row};
    };
    // From where the earlier 103M ends (中央 06:50) to where the later one begins (中央 06:52).
    std::vector<Polyline> links = Subpaths(MarkOfClass(svg, "nc"));
    ASSERT_EQ(links.size(), 1u);
    for (Vertex& vertex : links[0]) {
        vertex.first = axis.Left + vertex.first * axis.PixelsPerMinute;
    }
    EXPECT_EQ(links[0], (Polyline{at(650, 2), at(652, 2)}));
    EXPECT_EQ(Subpaths(MarkOfClass(svg, "nh")).size(), 2u); // a halo under each of the two
    EXPECT_EQ(TextsOfClass(svg, "wn"), (std::vector<std::string>{"103M"}));
    // Without pairs not joined, no warning at all.
    RunFacts clean = facts;
    clean.Junctions[0].Pairs[1].Failure = JoinFailure::None;
    clean.Records[1].NotJoinedColumn = clean.Records[2].NotJoinedColumn = 0;
    const std::string calm = RenderDiagramSvg(clean);
    EXPECT_TRUE(MarksOfClass(calm, "nc").empty());
    EXPECT_TRUE(MarksOfClass(calm, "nh").empty());
    EXPECT_TRUE(TextsOfClass(calm, "wn").empty());
}

TEST(ReportDiagram, BandsAndBarsShowWhereFilesMeet) {
    const std::string svg = RenderDiagramSvg(diagram_facts::ThreeStretches());
    EXPECT_EQ(Count(svg, "<rect class=\"bd\""), 3u); // the legend's sample and two bands
    EXPECT_EQ(TextsOfClass(svg, "bl"), (std::vector<std::string>{"1|2", "1|2", "2|3"}));
    EXPECT_EQ(TextsOfClass(svg, "sn"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(ReportDiagram, TextsOfFilesAreEscapedAndControlsShownAsReplacement) {
    RunFacts facts = diagram_facts::ThreeStretches();
    facts.Records[0].Number = "<1&'2'>";
    facts.Stations[1] = "表\x01町\xEF\xBF\xBF";
    facts.Inputs[0].Path = "no\x1b[31mrth.jvt";
    const std::string svg = RenderDiagramSvg(facts);
    EXPECT_NE(svg.find(">A&amp;B&lt;&quot;</text>"), std::string::npos);
    EXPECT_EQ(svg.find("A&B"), std::string::npos);
    EXPECT_NE(svg.find("data-train=\"&lt;1&amp;&#39;2&#39;&gt;\""), std::string::npos);
    EXPECT_EQ(svg.find("<1&"), std::string::npos);
    EXPECT_NE(svg.find(">表\xEF\xBF\xBD町\xEF\xBF\xBD</text>"), std::string::npos);
    EXPECT_NE(svg.find("no\xEF\xBF\xBD[31mrth.jvt"), std::string::npos);
    for (const char c : svg) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int{c};
    }
}

TEST(ReportDiagram, NumbersThatWouldOverlapAreLeftOut) {
    RunFacts facts = diagram_facts::ThreeStretches();
    DiagramRecord twin = facts.Records[0];
    twin.Number = "901M";
    facts.Records.insert(facts.Records.begin() + 1, twin);
    const std::string svg = RenderDiagramSvg(facts);
    EXPECT_EQ(RecordGroups(svg).size(), facts.Records.size());
    const std::vector<std::string> numbers = TextsOfClass(svg, "f0");
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), "101M"), 1);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), "901M"), 0);
}

TEST(ReportDiagram, PictureWithoutTimesOrStationsIsStillWhole) {
    RunFacts facts = diagram_facts::ThreeStretches();
    for (DiagramRecord& record : facts.Records) {
        record.Points.clear();
    }
    const std::string noTimes = RenderDiagramSvg(facts);
    const auto groups = RecordGroups(noTimes);
    EXPECT_EQ(groups.size(), facts.Records.size());
    for (const auto& [train, group] : groups) {
        EXPECT_EQ(group.find("<path"), std::string::npos) << train;
    }
    EXPECT_NE(noTimes.find("時刻のある列車はありません"), std::string::npos);
    const std::string nothing = RenderDiagramSvg(RunFacts{});
    EXPECT_TRUE(nothing.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" "));
    EXPECT_TRUE(nothing.ends_with("</svg>\n"));
    // A point past the stations is no point.
    RunFacts past = diagram_facts::ThreeStretches();
    past.Records[4].Points[2].Column = 99;
    const std::string svg = RenderDiagramSvg(past);
    EXPECT_EQ(DrawnLines(RecordGroups(svg)[4].second, ReadAxis(svg)).size(), 2u);
}

TEST(ReportDiagram, CapacityPictureHoldsEveryRecordInFewBytes) {
    const RunFacts facts = diagram_facts::Capacity();
    ASSERT_EQ(facts.Stations.size(), 500u);
    ASSERT_EQ(static_cast<int>(facts.Records.size()), diagram_facts::CapacityRecords);
    const std::string svg = RenderDiagramSvg(facts);
    const auto groups = RecordGroups(svg);
    ASSERT_EQ(groups.size(), facts.Records.size());
    // Far below the 8.4 MiB of the merged file at the capacities that a page may be 4 times of.
    EXPECT_LT(svg.size(), 5u * 1024 * 1024);
    const Axis axis = ReadAxis(svg);
    for (const std::size_t record : {std::size_t{0}, std::size_t{4}, std::size_t{1810}}) {
        EXPECT_EQ(DrawnLines(groups[record].second, axis),
                  ExpectedLines(facts.Records[record], axis))
            << facts.Records[record].Number;
    }
    // Every fiftieth train each way not joined: each link across the junction, from the last
    // station of the file it leaves to the first of the file it enters.
    const std::vector<Polyline> links = Subpaths(MarkOfClass(svg, "nc"));
    EXPECT_EQ(links.size(), 40u);
    for (const Polyline& link : links) {
        ASSERT_EQ(link.size(), 2u);
        EXPECT_EQ(std::min(link[0].second, link[1].second), 249);
        EXPECT_EQ(std::max(link[0].second, link[1].second), 250);
        EXPECT_LE(link[0].first, link[1].first);
    }
}

} // namespace
} // namespace jvtmerge::test
