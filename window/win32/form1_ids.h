// The Win32 form's window class and its controls' ids, named after the form's controls. The
// window's test finds each control by them.
#pragma once

namespace jvtmerge::win32 {

inline constexpr wchar_t Form1ClassName[] = L"jvtmerge.Form1";

// Clear of IDOK and IDCANCEL, which the dialog manager sends for Enter and Escape.
enum class ControlId : int {
    Label1 = 1001,
    Text1,
    Command1,
    Label2,
    Text2,
    Command2,
    Frame1,
    Check1,
    Check2,
    Check3,
    Command3,
    Command4,
    StatusLine,
};

} // namespace jvtmerge::win32
