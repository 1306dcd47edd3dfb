// What the GoogleTest programs share, over the framework-free fixtures, programs and engine
// doubles: the rows of parameterised tables named and printed by their Name, what a program
// printed read back with its form checked, and programs run to their end.
#pragma once

#include "child_process.h"
#include "engine_doubles.h"
#include "fixtures.h"

#include <concepts>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge::test {

// A row of a parameterised table: a struct whose Name says what the row is.
template <class Row>
concept NamedRow = requires(const Row& row) {
    { row.Name } -> std::convertible_to<std::string_view>;
};

// Names the rows of a parameterised test by their Name.
struct RowName {
    template <class Info> std::string operator()(const Info& row) const {
        return std::string(row.param.Name);
    }
};

// Shows a row by its Name where a failed check prints the test's parameter. GoogleTest finds it
// by argument-dependent lookup, so a file whose rows live in an unnamed namespace declares
// `using test::PrintTo;` there.
template <NamedRow Row> void PrintTo(const Row& row, std::ostream* os) {
    *os << row.Name;
}

// What a program printed and how it ended.
struct ProgramRun {
    int Status = -1; // as ChildEnd::Status
    std::string Out;
    std::string Err;
};

// What the command line printed to a redirected stdout or stderr, as UTF-8 with "\n" line ends.
// On Windows it writes there in RedirectedCodePage() with "\r\n" line ends; bytes in another
// form add a failure.
std::string ReadMessages(const std::filesystem::path& path);
#ifdef _WIN32
// The code page of the command line's redirected output when its arguments take no character
// that the ANSI code page lacks: that code page when it holds the messages (932 does, 1252 does
// not), and otherwise UTF-8.
unsigned RedirectedCodePage();
// UTF-8 text in `codePage`, which must hold all of it, with "\n" line ends as "\r\n".
std::string RedirectedBytes(std::string_view text, unsigned codePage);
// As ReadMessages, for output in `codePage`.
std::string ReadMessages(const std::filesystem::path& path, unsigned codePage);
#endif

// Runs `program` in `folder` to its end. What it prints is kept outside `folder`, so that a
// test sees there only what the program left.
ProgramRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder);

} // namespace jvtmerge::test
