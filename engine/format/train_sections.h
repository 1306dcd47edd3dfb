// What the train sections' reader and writer both know of a record's bytes: the marks inside it
// and the times a line holds.
#pragma once

#include <string_view>

namespace jvtmerge {

// A time field that is this alone, at the end of a line, goes on to the next line.
inline constexpr std::string_view ContinuationMark = "\\";
// A record's last field is its remark, not a time, when it starts with this.
inline constexpr char RemarkMark = '%';
// Opens a continuation line, and may open any time field; it is not part of the time.
inline constexpr char Tab = '\t';
// The merged file writes twelve times to a line.
inline constexpr int TimesPerLine = 12;
// Ends a line inside a record: the continuation mark, the line end, and the TAB that opens the
// next.
inline constexpr std::string_view LineBreak = "\\\r\n\t";

} // namespace jvtmerge
