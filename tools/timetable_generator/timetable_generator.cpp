// Seeded timetable files of realistic shape at near-capacity size, for the benchmarks and the
// tests: the same seed always gives the same bytes.
#include "timetable_generator.h"

#include "system/platform.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>
#include <vector>

namespace jvtmerge::generator {

namespace {

// Several of these end in byte 0x5C in code page 932 (ソ 十 表 能 予 構 貼 噂 暴 申), the byte a
// reader must not take for a backslash.
constexpr std::array<std::u16string_view, 40> NameParts = {
    u"ソ", u"十", u"表", u"能", u"予", u"構", u"貼", u"噂", u"暴", u"申",
    u"北", u"南", u"東", u"西", u"浜", u"川", u"山", u"田", u"野", u"原",
    u"本", u"新", u"上", u"下", u"中", u"大", u"小", u"高", u"宮", u"森",
    u"松", u"橋", u"谷", u"沢", u"岡", u"坂", u"港", u"崎", u"島", u"台"};
constexpr std::array<std::u16string_view, 6> NameSuffixes = {u"", u"", u"", u"町", u"口", u"前"};

struct LineType {
    std::u16string_view Line; // as it stands in the line-type section
    std::u16string_view Name; // the train's second head field
    int PassPercent;          // how often such a train passes a station without stopping
};

constexpr std::array<LineType, 4> LineTypes = {{
    {u"普通,0,0", u"普通", 0},
    {u"快速,1,0", u"快速", 40},
    {u"特急,2,1", u"特急", 80},
    {u"回送,3,0", u"回送", 95},
}};

constexpr std::array<std::u16string_view, 5> Remarks = {u"%土休日運休", u"%平日のみ運転", u"%臨時",
                                                        u"%表町から各駅に停車", u"%ソ十字で連絡"};

constexpr int TimesPerLine = 12;

// std::mt19937's sequence is fixed by the standard, unlike the library's distributions, so draws
// go through this to keep the bytes the same on every platform.
int Draw(std::mt19937& random, int count) {
    return static_cast<int>(random() % static_cast<std::uint32_t>(count));
}

// `value` in decimal, with leading zeros up to `digits` digits.
void AppendNumber(std::u16string& text, int value, int digits) {
    const std::size_t start = text.size();
    do {
        text.push_back(static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
        --digits;
    } while (value != 0 || digits > 0);
    std::reverse(text.begin() + static_cast<std::ptrdiff_t>(start), text.end());
}

void AppendLine(std::u16string& text, std::u16string_view line) {
    text += line;
    text += u"\r\n";
}

// Names of at most five characters, so that the name always ends at the station line's comma.
std::u16string StationName(std::mt19937& random) {
    std::u16string name;
    const int parts = 1 + Draw(random, 3);
    for (int i = 0; i < parts; ++i) {
        name += NameParts[static_cast<std::size_t>(Draw(random, NameParts.size()))];
    }
    name += NameSuffixes[static_cast<std::size_t>(Draw(random, NameSuffixes.size()))];
    return name;
}

// The time cells of one train, one per station in station order: a stretch of the line it runs
// over, with a time "hhmm" where it stops, "レ" where it passes and empty cells elsewhere.
std::vector<std::u16string> TrainTimes(std::mt19937& random, int stations, bool up,
                                       const LineType& type) {
    std::vector<std::u16string> cells(static_cast<std::size_t>(stations));
    // Most trains run the whole stretch; the rest start or end part of the way.
    int first = 0;
    int last = stations - 1;
    if (Draw(random, 10) >= 6) {
        first = Draw(random, stations / 2);
        last = stations / 2 + Draw(random, stations - stations / 2);
    }
    int minutes = 5 * 60 + Draw(random, 17 * 60);
    for (int i = 0; i <= last - first; ++i) {
        // An up train runs from the last station towards the first.
        const int k = up ? last - i : first + i;
        const bool terminal = k == first || k == last;
        std::u16string& cell = cells[static_cast<std::size_t>(k)];
        if (!terminal && Draw(random, 100) < type.PassPercent) {
            cell.push_back(u'レ');
        } else {
            AppendNumber(cell, (minutes / 60) % 24, 2);
            AppendNumber(cell, minutes % 60, 2);
        }
        minutes += 1 + Draw(random, 4);
    }
    return cells;
}

void AppendTrain(std::u16string& text, std::mt19937& random, int number, int stations, bool up) {
    const LineType& type = LineTypes[static_cast<std::size_t>(Draw(random, LineTypes.size()))];
    AppendNumber(text, number, 1);
    text += up ? u"M," : u"K,";
    text += type.Name;
    text += Draw(random, 4) == 0 ? u",1," : u",0,";
    text += Draw(random, 6) == 0 ? u"1," : u"0,";
    const std::vector<std::u16string> times = TrainTimes(random, stations, up, type);
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (k != 0) {
            text += u',';
            if (k % TimesPerLine == 0) {
                text += u"\\\r\n\t";
            }
        }
        text += times[k];
    }
    if (Draw(random, 8) == 0) {
        text += u",\\\r\n\t";
        text += Remarks[static_cast<std::size_t>(Draw(random, Remarks.size()))];
    }
    text += u"\r\n";
}

} // namespace

std::u16string GenerateTimetable(const GeneratorSettings& settings) {
    std::mt19937 random(settings.Seed);
    std::u16string text;
    AppendLine(text, u"[Korvel]");
    AppendLine(text,
               settings.DownSide ? u"南線 時刻表 表能十ソ 改正" : u"北線 時刻表 表能十ソ 改正");
    AppendLine(text, u"");
    AppendLine(text, u"[駅]");
    for (int k = 0; k < settings.Stations; ++k) {
        text += StationName(random);
        AppendLine(text, Draw(random, 5) == 0 ? u",1" : u",0");
    }
    AppendLine(text, u"");
    AppendLine(text, u"[線種]");
    for (const LineType& type : LineTypes) {
        AppendLine(text, type.Line);
    }
    AppendLine(text, u"");
    for (const bool up : {false, true}) {
        AppendLine(text, up ? u"[上り]" : u"[下り]");
        for (int t = 0; t < settings.TrainsPerDirection; ++t) {
            // Down trains take odd numbers and up trains even ones, as on a real line.
            AppendTrain(text, random, 2 * t + (up ? 2 : 1), settings.Stations, up);
        }
        if (!up) {
            AppendLine(text, u"");
        }
    }
    return text;
}

bool GeneratePair(std::uint32_t seed, int trainsPerDirection, TimetablePair& pair) {
    GeneratorSettings settings;
    settings.Seed = seed;
    settings.TrainsPerDirection = trainsPerDirection;
    pair.UpSide.clear();
    pair.DownSide.clear();
    if (!EncodeCp932(GenerateTimetable(settings), pair.UpSide)) {
        return false;
    }
    settings.Seed = seed + 1;
    settings.DownSide = true;
    return EncodeCp932(GenerateTimetable(settings), pair.DownSide);
}

} // namespace jvtmerge::generator
