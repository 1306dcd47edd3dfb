// Facts of merge runs made by hand, for the report picture's tests, benchmark and sample pages:
// a small merge of three stretches with every kind of line the picture draws, and a seeded one
// at the engine's capacities.
#pragma once

#include "jvtmerge/run_facts.h"

#include <cstdint>

namespace jvtmerge::diagram_facts {

// Three stretches with --shared-station --merge-trains: 北浜–中央 (columns 1 to 3), 中央–港 (3 to
// 5) and 港–岬 (5 to 7, with a station named `A&B<"`). Down: 101M joined through all three (an
// arrival and a departure at A&B<"), 103M not joined at 中央 (both files have a time there) and
// its later train joined with file 3's, 121M joined through midnight (23:40 to 00:30), 107M
// whose second time runs backwards, 201M of file 2 left over. Up: 102M joined through all three,
// 106M of file 1 with a pass mark, 104M of file 3 left over. Nine records.
RunFacts ThreeStretches();
inline constexpr int ThreeStretchRecords = 9;

// Two files of 250 stations each, 1000 trains per direction each, of the benchmark pair's shape
// (trains from 05:00 to 22:00 over the whole stretch or part of it, 1 to 3 minutes a station,
// pass marks, stops with an arrival and a departure, times past the day's end at 03:00 breaking
// the line); every fifth train of file 1 joined with its namesake of file 2 and every fiftieth
// not joined. 3600 records: 1800 per direction.
RunFacts Capacity(std::uint32_t seed = 1);
inline constexpr int CapacityRecords = 3600;

} // namespace jvtmerge::diagram_facts
