// The facts of a run for its report, gathered from the workspace once the run has ended: its
// inputs, the junctions between them with the trains followed across, its warnings and notes,
// and the merged timetable as a diagram's points. And the pairs that joining left apart, named
// for the join report.
#pragma once

#include "jvtmerge/merge.h"
#include "merge/arrange_trains.h"
#include "merge/workspace.h"

namespace jvtmerge {

// Names in `report` the pairs that joining left apart, from what pairing found in each direction:
// their numbers (field `numberField`), their files' positions and the evidence, without lines.
void NameNotJoined(const MergeWorkspace& workspace, const PerDirection<PairingFacts>& pairing,
                   int numberField, ArrangeReport& report);

// Gathers into result.Facts the facts of a run over `paths` that ended as `result` says, with
// the notes it met, from what the workspace holds then; `pairing` is what pairing found, or null
// when the trains were not paired. The pairs not joined in result.Arrangement get their lines.
void GatherRunFacts(const MergeWorkspace& workspace, const MergePaths& paths,
                    const MergeOptions& options, const PerDirection<PairingFacts>* pairing,
                    const std::vector<MergeProblem>& notes, MergeResult& result);

} // namespace jvtmerge
