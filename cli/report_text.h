// Texts of a run in the report's markup forms, HTML and SVG: escaped, so that a station named
// `A&B<"` shows as written and no text of a file can act as markup.
#pragma once

#include <string>
#include <string_view>

namespace jvtmerge {

// Appends UTF-8 `text` as character data or an attribute value of HTML or XML: as a message
// shows it (controls and format characters as U+FFFD), the markup characters as references, and
// the noncharacters, which XML forbids and HTML calls a parse error, as U+FFFD too.
void AppendMarkupText(std::string& out, std::string_view text);

// The same, keeping the line ends and TABs of a text of many lines (a message's details, where a
// line of a file keeps its TABs), for an element that shows white space as it stands.
void AppendMarkupLines(std::string& out, std::string_view text);

} // namespace jvtmerge
