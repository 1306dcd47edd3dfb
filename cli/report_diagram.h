// The report's picture: the merged timetable of a run as a time-distance diagram.
#pragma once

#include "jvtmerge/run_facts.h"

#include <string>

namespace jvtmerge {

// One <svg> element (no XML declaration, no DOCTYPE), valid alone as an .svg file and inline in
// an HTML page: stations top to bottom, time left to right, one line per record of the merged
// file, coloured by the file it came from, each a group carrying data-train="NUMBER". Every text
// of a file is escaped, and controls are shown as U+FFFD. Throws std::bad_alloc only.
std::string RenderDiagramSvg(const RunFacts& facts);

} // namespace jvtmerge
