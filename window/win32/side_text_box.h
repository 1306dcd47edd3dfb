// The read-only box that shows one side's file name (Text1, Text2): grey, with the arrow pointer.
// It reports a double click, the Delete key and a file dropped on it, and leaves the rest to the
// edit control.
#pragma once

#include "form1_table.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace jvtmerge::win32 {

struct SideTextBoxEvents {
    std::function<void()> DoubleClicked;
    std::function<void()> DeletePressed;
    // The full path of the one file dropped, which the box takes.
    std::function<void(std::u16string_view fileName)> FileDropped;
    // A drag came over the box with what it does not take, and is shown the refusing cursor.
    std::function<void(std::size_t items, DroppedItem first)> DropRefused;
    // That drag left the box without being dropped on it.
    std::function<void()> RefusedDragLeft;
};

inline constexpr COLORREF SideTextBoxBackground =
    RGB(TextBoxBackground.Red, TextBoxBackground.Green, TextBoxBackground.Blue);

// Makes the read-only edit control `box` a side's box that tells `events`, which must outlive
// it, and takes dropped files through OLE drag and drop (OleInitialize must have been called),
// which shows the refusing cursor for anything but one file.
void MakeSideTextBox(HWND box, const SideTextBoxEvents& events);

// The width in pixels that a name shown whole may take.
int NameRoom(HWND box);

// Shows `name`, already fitted into NameRoom.
void ShowName(HWND box, std::u16string_view name);

// The answer to WM_CTLCOLORSTATIC, which a read-only edit control sends its parent: draws the
// box's text on its grey and returns `brush`, a brush of SideTextBoxBackground.
LRESULT PaintSideTextBox(HDC dc, HBRUSH brush);

} // namespace jvtmerge::win32
