// Form1 as its description gives it, once for both toolkits: each control's name, kind, caption,
// place in twips, tab place and starting state, the boxes' grey and the rule for a dropped file.
// Each toolkit draws every kind with a control of its own and converts the twips at its own DPI.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace jvtmerge {

inline constexpr std::u16string_view FormCaption = u"データ併合";

// The accessible texts of the controls whose captions do not tell them apart.
inline constexpr std::u16string_view Text1AccessibleName = u"上り側";
inline constexpr std::u16string_view Text2AccessibleName = u"下り側";
inline constexpr std::u16string_view Command1Description = u"上り側ファイルを選ぶ";
inline constexpr std::u16string_view Command2Description = u"下り側ファイルを選ぶ";
inline constexpr std::u16string_view StatusLineAccessibleName = u"状態";
// Frame1's tool tip: the group stays disabled, and the command line is where the orders are.
inline constexpr std::u16string_view Frame1ToolTip =
    u"整列方法はここでは選べません。コマンドライン (jvtmerge-cli) で指定できます：\n"
    u"  --sort-by-time（時刻）\n"
    u"  --same-train-number（同一列車番号）\n"
    u"  --merge-trains（列車のマージ）";

// The status line's text keeps this many pixels (at 96 dpi) from the panel's edge on each side.
inline constexpr int StatusLineMargin = 3;

struct FormPlace {
    int Left, Top, Width, Height;
};

// A text box is read-only, in TextBoxBackground, with the arrow pointer.
enum class ControlKind { Label, TextBox, Button, Frame, CheckBox };

// Labels and the frame hold tab places too, but they never take the focus.
constexpr bool TakesFocus(ControlKind kind) {
    return kind != ControlKind::Label && kind != ControlKind::Frame;
}

enum class StartsAs { Enabled, Disabled };

struct FormControl {
    const char* Name; // also the control's name in each toolkit, by which tests find it
    ControlKind Kind;
    const char16_t* Caption;
    FormPlace Twips; // from its parent's corner
    int Tab;         // its place in the tab order, from 0
    StartsAs Start = StartsAs::Enabled;
    const FormControl* Parent = nullptr; // nullptr: the form's client area
    const FormControl* Label = nullptr;  // the label that names a text box for a screen reader
};

// Text1 and Text2's background: light grey.
struct Colour {
    unsigned char Red, Green, Blue;
};
inline constexpr Colour TextBoxBackground{0xC0, 0xC0, 0xC0};

// What a drop on Text1 or Text2 brings, as the toolkit finds its first item. Other: no file of
// this computer (a web address, or a path that is not there).
enum class DroppedItem { File, Folder, Other };

// A box takes a drop of one item that is a file of this computer and not a folder, as if it had
// been chosen in the Open dialog; two files at once, a folder or anything else change nothing.
constexpr bool TakesDrop(std::size_t items, DroppedItem first) {
    return items == 1 && first == DroppedItem::File;
}

namespace form1 {

// The client area on the screen, without the status line that the windows add below it.
inline constexpr FormPlace Client{1155, 1515, 3045, 2535};

inline constexpr FormControl Label1{.Name = "Label1",
                                    .Kind = ControlKind::Label,
                                    .Caption = u"上り側",
                                    .Twips = {120, 120, 735, 255},
                                    .Tab = 9};
inline constexpr FormControl Text1{.Name = "Text1",
                                   .Kind = ControlKind::TextBox,
                                   .Caption = u"",
                                   .Twips = {120, 360, 2055, 270},
                                   .Tab = 1,
                                   .Label = &Label1};
inline constexpr FormControl Command1{.Name = "Command1",
                                      .Kind = ControlKind::Button,
                                      .Caption = u"参照",
                                      .Twips = {2280, 300, 615, 375},
                                      .Tab = 0};
inline constexpr FormControl Label2{.Name = "Label2",
                                    .Kind = ControlKind::Label,
                                    .Caption = u"下り側",
                                    .Twips = {120, 720, 735, 255},
                                    .Tab = 10};
inline constexpr FormControl Text2{.Name = "Text2",
                                   .Kind = ControlKind::TextBox,
                                   .Caption = u"",
                                   .Twips = {120, 960, 2055, 270},
                                   .Tab = 3,
                                   .Label = &Label2};
inline constexpr FormControl Command2{.Name = "Command2",
                                      .Kind = ControlKind::Button,
                                      .Caption = u"参照",
                                      .Twips = {2280, 900, 615, 375},
                                      .Tab = 2};
// The ordering options are shown but have no effect, so the group and each of its boxes start
// disabled (and unchecked).
inline constexpr FormControl Frame1{.Name = "Frame1",
                                    .Kind = ControlKind::Frame,
                                    .Caption = u"整列方法",
                                    .Twips = {120, 1320, 1815, 1095},
                                    .Tab = 11,
                                    .Start = StartsAs::Disabled};
inline constexpr FormControl Check1{.Name = "Check1",
                                    .Kind = ControlKind::CheckBox,
                                    .Caption = u"時刻",
                                    .Twips = {120, 240, 1575, 255},
                                    .Tab = 4,
                                    .Start = StartsAs::Disabled,
                                    .Parent = &Frame1};
inline constexpr FormControl Check2{.Name = "Check2",
                                    .Kind = ControlKind::CheckBox,
                                    .Caption = u"同一列車番号",
                                    .Twips = {120, 480, 1575, 255},
                                    .Tab = 5,
                                    .Start = StartsAs::Disabled,
                                    .Parent = &Frame1};
inline constexpr FormControl Check3{.Name = "Check3",
                                    .Kind = ControlKind::CheckBox,
                                    .Caption = u"列車のマージ",
                                    .Twips = {120, 720, 1575, 255},
                                    .Tab = 6,
                                    .Start = StartsAs::Disabled,
                                    .Parent = &Frame1};
inline constexpr FormControl Command3{.Name = "Command3",
                                      .Kind = ControlKind::Button,
                                      .Caption = u"併合",
                                      .Twips = {2160, 1440, 735, 375},
                                      .Tab = 7};
inline constexpr FormControl Command4{.Name = "Command4",
                                      .Kind = ControlKind::Button,
                                      .Caption = u"終了",
                                      .Twips = {2160, 1920, 735, 375},
                                      .Tab = 8};

// Every control, in the order the form lists them.
inline constexpr std::array Controls{&Label1, &Text1,  &Command1, &Label2, &Text2,    &Command2,
                                     &Frame1, &Check1, &Check2,   &Check3, &Command3, &Command4};

// Every control by its place in the tab order.
inline constexpr std::array TabOrder = [] {
    std::array order = Controls;
    std::sort(order.begin(), order.end(),
              [](const FormControl* a, const FormControl* b) { return a->Tab < b->Tab; });
    return order;
}();
static_assert(
    [] {
        for (std::size_t i = 0; i < TabOrder.size(); ++i) {
            if (TabOrder[i]->Tab != static_cast<int>(i)) {
                return false;
            }
        }
        return true;
    }(),
    "each control has a tab place of its own, from 0 up");

} // namespace form1

} // namespace jvtmerge
