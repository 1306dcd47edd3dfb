// Seeded timetable files of realistic shape at near-capacity size, for the benchmarks and the
// tests: the same seed always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace jvtmerge::generator {

inline constexpr int FullStationsPerSide = 250;
inline constexpr int FullTrainsPerDirection = 1000;

struct GeneratorSettings {
    std::uint32_t Seed = 1;
    int Stations = FullStationsPerSide;
    int TrainsPerDirection = FullTrainsPerDirection;
    bool DownSide = false; // the down-side file of a pair gets its own title and stations
};

// One timetable file as text with CR LF line ends: title, stations, line types, then the down and
// up trains, every record written twelve times to a line.
std::u16string GenerateTimetable(const GeneratorSettings& settings);

struct TimetablePair {
    std::string UpSide; // code page 932
    std::string DownSide;
};

// Both files of a pair, `trainsPerDirection` trains in each direction of each file. Returns false
// only when the platform cannot encode code page 932.
bool GeneratePair(std::uint32_t seed, int trainsPerDirection, TimetablePair& pair);

} // namespace jvtmerge::generator
