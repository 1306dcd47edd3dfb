// The form's controls of the button class besides the check boxes: the push buttons, which Enter
// presses, and Frame1's group box, whose caption turns grey while it is disabled.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge::win32 {

// Enter and Return press `button` while it has the focus, as Space does.
void PressOnEnter(HWND button);

// `group` is drawn as a group box is, but with its caption in the grey of disabled text while it
// is disabled, as its check boxes draw theirs: the group box itself draws it black.
void GreyCaptionWhileDisabled(HWND group);

} // namespace jvtmerge::win32
