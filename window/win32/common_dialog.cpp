// The Open dialog as GetOpenFileNameW.
#include "common_dialog.h"

#include "control_text.h"

#include <commdlg.h>

#include <string>
#include <vector>

namespace jvtmerge::win32 {

// FileName and FileTitle change only when the result is true; a cancelled or failed dialog leaves
// the file chosen before.
bool Win32CommonDialog::ShowOpen() {
    // "description|pattern|..." as the dialog takes it: each part ended by a null, and one more.
    std::wstring filter = Wide(Filter);
    for (wchar_t& c : filter) {
        if (c == L'|') {
            c = L'\0';
        }
    }
    // Two nulls end the list even when the filter has no closing bar: "A|*.a" becomes A, null,
    // *.a, null, null.
    filter.append(2, L'\0');
    std::wstring extension = Wide(DefaultExt);
    // lpstrDefExt takes the extension without its dot: ".txt" becomes "txt".
    if (!extension.empty() && extension.front() == L'.') {
        extension.erase(0, 1);
    }
    const std::wstring title = Wide(DialogTitle);
    std::wstring folder;
    if (!FileName.empty()) {
        // The path less its name, with the separator kept: C:\a\b.txt has 10 characters, and less
        // the 5 of b.txt that leaves C:\a\.
        folder = Wide(FileName.substr(0, FileName.size() - FileNameOf(FileName).size()));
    }
    // It starts with a null, so the dialog opens with no file name filled in.
    std::vector<wchar_t> file(32768, L'\0');
    std::vector<wchar_t> fileTitle(MAX_PATH, L'\0');

    OPENFILENAMEW properties{};
    properties.lStructSize = sizeof properties;
    properties.hwndOwner = Owner;
    properties.lpstrFilter = filter.c_str();
    properties.nFilterIndex = 1;
    properties.lpstrFile = file.data();
    properties.nMaxFile = static_cast<DWORD>(file.size());
    properties.lpstrFileTitle = fileTitle.data();
    properties.nMaxFileTitle = static_cast<DWORD>(fileTitle.size());
    properties.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    properties.lpstrTitle = title.c_str();
    properties.Flags = static_cast<DWORD>(Flags) | OFN_EXPLORER;
    properties.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    if (!GetOpenFileNameW(&properties)) {
        return false;
    }
    FileName = Utf16(file.data());
    // The name is cut from the path when the dialog gave no title.
    FileTitle =
        fileTitle[0] != L'\0' ? Utf16(fileTitle.data()) : std::u16string(FileNameOf(FileName));
    return true;
}

} // namespace jvtmerge::win32
