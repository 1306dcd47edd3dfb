// Form1 on Qt: its controls laid out as the form gives them in twips, its events forwarded to the
// shared state, and that state drawn back into the boxes and the status line.
#include "form1.h"

#include "common_dialog.h"
#include "form1_table.h"
#include "side_text_box.h"
#include "warning_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include <type_traits>

namespace jvtmerge {

namespace {

// The form is measured in twips; 15 twips make one device-independent pixel.
constexpr int TwipsPerPixel = 15;

QRect FromTwips(const FormPlace& twips) {
    return {twips.Left / TwipsPerPixel, twips.Top / TwipsPerPixel, twips.Width / TwipsPerPixel,
            twips.Height / TwipsPerPixel};
}

// Two lines of the form's font, in its sunken panel.
int StatusHeight(const QFont& font) {
    return 2 * QFontMetrics(font).lineSpacing() + 6;
}

QString FromUtf16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A control named `name` at its place in its parent.
template <class Control>
Control* MakeControl(QWidget* parent, const char* name, const QRect& geometry,
                     const char16_t* caption) {
    Control* control = nullptr;
    if constexpr (std::is_constructible_v<Control, QString, QWidget*>) {
        control = new Control(QString::fromUtf16(caption), parent);
    } else {
        control = new Control(parent);
    }
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

// A control of the form, named as the form names it, in its parent on `form`.
template <class Control> Control* MakeControl(QWidget* form, const FormControl& row) {
    QWidget* const parent =
        row.Parent == nullptr ? form : form->findChild<QWidget*>(QLatin1String(row.Parent->Name));
    Control* const control =
        MakeControl<Control>(parent, row.Name, FromTwips(row.Twips), row.Caption);
    if (row.Start == StartsAs::Disabled) {
        control->setEnabled(false);
    }
    return control;
}

// How wide a text is drawn in `font`, in pixels.
TextWidth WidthIn(const QFont& font) {
    return [metrics = QFontMetrics(font)](std::u16string_view text) {
        return metrics.horizontalAdvance(FromUtf16(text));
    };
}

QFont WindowFont(QFont font) {
    // Japanese forms of the characters first; 12 pixels is the classic 9-point dialog size and
    // keeps every caption inside its pixel-sized control whatever the screen's DPI.
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"),
                      QStringLiteral("IPAexGothic"), QStringLiteral("Yu Gothic UI"),
                      QStringLiteral("Meiryo UI"), QStringLiteral("MS UI Gothic")});
    font.setPixelSize(12);
    return font;
}

QIcon WindowIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/jvtmerge/jvtmerge-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// The status line as a screen reader sees it: a status bar that reads out its text.
class StatusLineAccessible final : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return FromUtf16(StatusLineAccessibleName);
        }
        if (kind == QAccessible::Value || kind == QAccessible::Description) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* StatusLineAccessibleFactory(const QString& className, QObject* object) {
    auto* const label = qobject_cast<QLabel*>(object);
    if (className == QLatin1String("QLabel") && label != nullptr &&
        label->objectName() == QLatin1String("StatusLine")) {
        return new StatusLineAccessible(label);
    }
    return nullptr;
}

} // namespace

Form1::Form1(QWidget* parent) : Form1(nullptr, nullptr, parent) {}

Form1::Form1(std::unique_ptr<CommonDialog> commonDialog, std::unique_ptr<WarningBox> warningBox,
             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      CommonDialog1(commonDialog ? std::move(commonDialog)
                                 : std::make_unique<QtCommonDialog>(this)),
      warningBox_(warningBox ? std::move(warningBox) : std::make_unique<QtWarningBox>(this)),
      state_(std::make_unique<Form1State>(*CommonDialog1, *warningBox_)) {
    static const bool accessibleStatusLine = [] {
        QAccessible::installFactory(StatusLineAccessibleFactory);
        return true;
    }();
    (void)accessibleStatusLine;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(FromUtf16(FormCaption));
    setWindowIcon(WindowIcon());
    setFont(WindowFont(font()));
    const QRect client = FromTwips(form1::Client);
    move(client.topLeft());
    setFixedSize(client.width(), client.height() + StatusHeight(font()));
    CreateControls();
    ConnectEvents();
    ShowState();
}

Form1::~Form1() = default;

void Form1::CreateControls() {
    Label1 = MakeControl<QLabel>(this, form1::Label1);
    Text1 = MakeControl<SideTextBox>(this, form1::Text1);
    Command1 = MakeControl<QPushButton>(this, form1::Command1);
    Label2 = MakeControl<QLabel>(this, form1::Label2);
    Text2 = MakeControl<SideTextBox>(this, form1::Text2);
    Command2 = MakeControl<QPushButton>(this, form1::Command2);
    Text1->setAccessibleName(FromUtf16(Text1AccessibleName));
    Text2->setAccessibleName(FromUtf16(Text2AccessibleName));
    Command1->setAccessibleDescription(FromUtf16(Command1Description));
    Command2->setAccessibleDescription(FromUtf16(Command2Description));

    Frame1 = MakeControl<QGroupBox>(this, form1::Frame1);
    // Its boxes sit 16 pixels below its top edge, which suits a caption drawn into the border
    // line, as the Windows style draws it; other styles put the line below the caption.
    if (QStyle* const framed = QStyleFactory::create(QStringLiteral("Windows"))) {
        framed->setParent(Frame1);
        Frame1->setStyle(framed);
    }
    // A disabled group still shows its tool tip, over its boxes too, which have none of their own.
    Frame1->setToolTip(FromUtf16(Frame1ToolTip));
    Check1 = MakeControl<QCheckBox>(this, form1::Check1);
    Check2 = MakeControl<QCheckBox>(this, form1::Check2);
    Check3 = MakeControl<QCheckBox>(this, form1::Check3);

    Command3 = MakeControl<QPushButton>(this, form1::Command3);
    Command4 = MakeControl<QPushButton>(this, form1::Command4);

    // Below the client area, across its width.
    StatusLine =
        MakeControl<QLabel>(this, "StatusLine",
                            QRect(0, form1::Client.Height / TwipsPerPixel,
                                  form1::Client.Width / TwipsPerPixel, StatusHeight(font())),
                            u"");
    StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusLine->setIndent(StatusLineMargin);
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The tab order and the labels that name the boxes, as the table gives them.
    QWidget* previous = nullptr;
    for (const FormControl* row : form1::TabOrder) {
        QWidget* const control = findChild<QWidget*>(QLatin1String(row->Name));
        if (row->Label != nullptr) {
            findChild<QLabel*>(QLatin1String(row->Label->Name))->setBuddy(control);
        }
        if (TakesFocus(row->Kind)) {
            if (previous != nullptr) {
                setTabOrder(previous, control);
            }
            previous = control;
        }
    }
    for (QPushButton* button : {Command1, Command2, Command3, Command4}) {
        button->installEventFilter(this);
    }
    Command1->setFocus();
}

void Form1::ConnectEvents() {
    // Each event goes to the state, and the state is drawn again.
    const struct {
        QPushButton* Button;
        SideTextBox* Box;
        Side Where;
    } sides[] = {{Command1, Text1, Side::Up}, {Command2, Text2, Side::Down}};
    for (const auto& row : sides) {
        const Side side = row.Where;
        const auto select = [this, side] {
            state_->SelectFile(side);
            ShowState();
        };
        connect(row.Button, &QPushButton::clicked, this, select);
        connect(row.Box, &SideTextBox::DoubleClicked, this, select);
        connect(row.Box, &SideTextBox::DeletePressed, this, [this, side] {
            state_->DeleteKey(side);
            ShowState();
        });
        connect(row.Box, &SideTextBox::FileDropped, this,
                [this, side](const QString& fileName, const QString& fileTitle) {
                    state_->TakeFile(side, fileName.toStdU16String(), fileTitle.toStdU16String());
                    ShowState();
                });
        connect(row.Box, &SideTextBox::DropRefused, this,
                [this](std::size_t items, DroppedItem first) {
                    state_->RefuseDrop(items, first);
                    ShowState();
                });
        connect(row.Box, &SideTextBox::RefusedDragLeft, this, [this] {
            state_->DragLeft();
            ShowState();
        });
    }
    const std::pair<QCheckBox*, OrderingBox> checks[] = {{Check1, OrderingBox::Check1},
                                                         {Check2, OrderingBox::Check2},
                                                         {Check3, OrderingBox::Check3}};
    for (const auto& row : checks) {
        const OrderingBox which = row.second;
        connect(row.first, &QCheckBox::clicked, this, [this, which](bool checked) {
            state_->CheckClick(which, checked);
            ShowOrdering();
        });
    }
    connect(Command3, &QPushButton::clicked, this, [this] {
        state_->Merge();
        ShowState();
    });
    // The program ends with its one window, with no question asked.
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
}

// Enter and Return press a focused button as Space does, as on the form's home system.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* const button = qobject_cast<QPushButton*>(watched);
        if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::ShowOrdering() {
    const OrderingBoxes& ordering = state_->Ordering();
    Check1->setChecked(ordering.Check1);
    Check2->setChecked(ordering.Check2);
    Check3->setChecked(ordering.Check3);
    Check3->setEnabled(ordering.Check3Enabled);
}

void Form1::ShowState() {
    const std::pair<SideTextBox*, Side> boxes[] = {{Text1, Side::Up}, {Text2, Side::Down}};
    for (const auto& [box, side] : boxes) {
        box->ShowName(FromUtf16(state_->ShownBoxText(side, box->NameRoom(), WidthIn(box->font()))));
        box->setToolTip(FromUtf16(state_->BoxToolTip(side)));
    }
    const StatusText& status = state_->Status();
    const StatusLines lines = status.Shown(
        StatusLine->contentsRect().width() - 2 * StatusLine->indent(), WidthIn(StatusLine->font()));
    QString text = FromUtf16(lines.First);
    if (!lines.Second.empty()) {
        text += u'\n' + FromUtf16(lines.Second);
    }
    StatusLine->setText(text);
    StatusLine->setToolTip(FromUtf16(status.ToolTip));
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(StatusLine, StatusLine->text());
        QAccessible::updateAccessibility(&changed);
    }
}

} // namespace jvtmerge
