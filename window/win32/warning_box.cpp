// Warnings as modal message boxes.
#include "warning_box.h"

#include "control_text.h"

#include <string>

namespace jvtmerge::win32 {

void Win32WarningBox::Show(const BoxMessage& message) {
    std::u16string text = message.Text;
    if (!message.Detail.empty()) {
        text += u"\n\n" + message.Detail;
    }
    MessageBoxW(Owner, Wide(text).c_str(), Wide(message.Title).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace jvtmerge::win32
