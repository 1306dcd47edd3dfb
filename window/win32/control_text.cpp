// How a control's font draws a text.
#include "control_text.h"

namespace jvtmerge::win32 {

namespace {

// A device context of `control` with its font selected, released when dropped.
class FontContext {
public:
    // The members are initialised in the order they are declared, so dc_ must stay before old_,
    // which selects the font into it.
    explicit FontContext(HWND control)
        : control_(control), dc_(GetDC(control)),
          old_(SelectObject(dc_,
                            reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)))) {}
    // The old font goes back in before the release, so that the context does not keep hold of the
    // control's font.
    ~FontContext() {
        SelectObject(dc_, old_);
        ReleaseDC(control_, dc_);
    }
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;

    HDC Dc() const { return dc_; }

private:
    HWND control_;
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace

// The function keeps only the handle and asks for the font at each call, so it follows a later
// WM_SETFONT; the control must still exist then.
TextWidth WidthIn(HWND control) {
    return [control](std::u16string_view text) {
        const FontContext context(control);
        const std::wstring wide = Wide(text);
        SIZE size{};
        // An empty text, or a call that fails, gives a width of 0.
        GetTextExtentPoint32W(context.Dc(), wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<int>(size.cx);
    };
}

int LineHeight(HWND control) {
    const FontContext context(control);
    TEXTMETRICW metrics{};
    GetTextMetricsW(context.Dc(), &metrics);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

} // namespace jvtmerge::win32
