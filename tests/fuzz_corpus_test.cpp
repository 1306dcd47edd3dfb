// Replays the fuzzer's committed corpus through its harness in the ordinary builds, so that every
// seed and every input that once crashed is rerun by the test suite, under the sanitizers too.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzCorpus, EveryInputRunsClean) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(JVTMERGE_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        // The harness aborts on a broken promise; the name shows which input it was.
        std::cerr << "input " << entry.path().filename() << "\n";
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0) << "no corpus in " << JVTMERGE_FUZZ_CORPUS;
}

} // namespace
