// jvtmerge-diagram-samples: writes the report picture of the hand-made facts into a folder, each
// as an .svg file and inside a minimal HTML page with a table of its files, to look at and to
// load in a browser.
// Usage: jvtmerge-diagram-samples FOLDER
#include "diagram_facts.h"
#include "report_diagram.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "jvtmerge-diagram-samples: cannot write %s\n", path.string().c_str());
    }
    return static_cast<bool>(out);
}

// Only the sample's own texts go in unescaped; the files' texts are in the picture.
std::string Page(const jvtmerge::RunFacts& facts, const std::string& svg) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                       "<title>列車ダイヤの見本</title><style>body{font-family:sans-serif}"
                       ".diagram{overflow:auto}</style></head><body><h1>列車ダイヤの見本</h1>"
                       "<table><thead><tr><th>ファイル</th><th>駅</th></tr></thead><tbody>";
    for (const jvtmerge::InputFacts& input : facts.Inputs) {
        page += "<tr><td>" + std::to_string(input.Position) + "</td><td>" +
                std::to_string(input.StationCount) + "</td></tr>";
    }
    page += "</tbody></table><div class=\"diagram\">" + svg + "</div></body></html>\n";
    return page;
}

bool WriteSample(const fs::path& folder, const std::string& name, const jvtmerge::RunFacts& facts) {
    const std::string svg = jvtmerge::RenderDiagramSvg(facts);
    return WriteFile(folder / (name + ".svg"), svg) &&
           WriteFile(folder / (name + ".html"), Page(facts, svg));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: jvtmerge-diagram-samples FOLDER\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    const bool written =
        WriteSample(folder, "three-stretches", jvtmerge::diagram_facts::ThreeStretches()) &&
        WriteSample(folder, "capacity", jvtmerge::diagram_facts::Capacity());
    return written ? 0 : 1;
}
