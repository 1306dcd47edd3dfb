// Form1: its controls laid out as the form gives them in twips, its events, and the merge run
// behind the "併合" button.
#include "main_window.h"

#include "output_path.h"
#include "side_text_box.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <type_traits>

namespace jvtmerge {

namespace {

// The form is measured in twips; 15 twips make one device-independent pixel.
constexpr int TwipsPerPixel = 15;

QRect FromTwips(int left, int top, int width, int height) {
    return {left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel,
            height / TwipsPerPixel};
}

// Form1's client area without the status line, which spans the form's width below it.
constexpr int FormWidthTwips = 3045;
constexpr int FormHeightTwips = 2535;
constexpr int StatusHeight = 20;

const QString UpSideDialogTitle = QStringLiteral("上り側ファイルの選択");
const QString DownSideDialogTitle = QStringLiteral("下り側ファイルの選択");
const QString TimetableFilter = QStringLiteral("jvtデータ (*.jvt)|*.jvt|すべてのファイル(*.*)|*.*");
const QString TimetableExtension = QStringLiteral(".jvt");

std::filesystem::path EnginePath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// A control of the form, named as the form names it, at its place in its parent.
template <class Control>
Control* MakeControl(QWidget* parent, const char* name, const QRect& geometry,
                     const char16_t* caption = nullptr) {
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

} // namespace

QString DeriveOutputPath(const QString& path, const QString& title) {
    const std::u16string pathText = path.toStdU16String();
    const std::u16string titleText = title.toStdU16String();
    return QString::fromStdU16String(
        jvtmerge::DeriveOutputPath(std::u16string_view(pathText), std::u16string_view(titleText)));
}

Form1::Form1(QWidget* parent) : Form1(nullptr, nullptr, parent) {}

Form1::Form1(std::unique_ptr<CommonDialog> commonDialog, std::unique_ptr<WarningBox> warningBox,
             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      CommonDialog1(commonDialog ? std::move(commonDialog)
                                 : std::make_unique<QtCommonDialog>(this)),
      warningBox_(warningBox ? std::move(warningBox) : std::make_unique<QtWarningBox>(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("データ併合"));
    setWindowIcon(WindowIcon());
    setFont(WindowFont(font()));
    const QRect client = FromTwips(1155, 1515, FormWidthTwips, FormHeightTwips);
    move(client.topLeft());
    setFixedSize(client.width(), client.height() + StatusHeight);
    CreateControls();
    ConnectEvents();
}

Form1::~Form1() = default;

void Form1::CreateControls() {
    Label1 = MakeControl<QLabel>(this, "Label1", FromTwips(120, 120, 735, 255), u"上り側");
    Text1 = MakeControl<SideTextBox>(this, "Text1", FromTwips(120, 360, 2055, 270));
    Command1 = MakeControl<QPushButton>(this, "Command1", FromTwips(2280, 300, 615, 375), u"参照");
    Label2 = MakeControl<QLabel>(this, "Label2", FromTwips(120, 720, 735, 255), u"下り側");
    Text2 = MakeControl<SideTextBox>(this, "Text2", FromTwips(120, 960, 2055, 270));
    Command2 = MakeControl<QPushButton>(this, "Command2", FromTwips(2280, 900, 615, 375), u"参照");

    // The ordering options are shown but have no effect, so the group and each box start
    // disabled and unchecked.
    Frame1 = MakeControl<QGroupBox>(this, "Frame1", FromTwips(120, 1320, 1815, 1095), u"整列方法");
    // Its boxes sit 16 pixels below its top edge, which suits a caption drawn into the border
    // line, as the Windows style draws it; other styles put the line below the caption.
    if (QStyle* const framed = QStyleFactory::create(QStringLiteral("Windows"))) {
        framed->setParent(Frame1);
        Frame1->setStyle(framed);
    }
    Frame1->setEnabled(false);
    Check1 = MakeControl<QCheckBox>(Frame1, "Check1", FromTwips(120, 240, 1575, 255), u"時刻");
    Check2 =
        MakeControl<QCheckBox>(Frame1, "Check2", FromTwips(120, 480, 1575, 255), u"同一列車番号");
    Check3 =
        MakeControl<QCheckBox>(Frame1, "Check3", FromTwips(120, 720, 1575, 255), u"列車のマージ");
    for (QCheckBox* check : {Check1, Check2, Check3}) {
        check->setEnabled(false);
        check->setChecked(false);
    }

    Command3 = MakeControl<QPushButton>(this, "Command3", FromTwips(2160, 1440, 735, 375), u"併合");
    Command4 = MakeControl<QPushButton>(this, "Command4", FromTwips(2160, 1920, 735, 375), u"終了");

    StatusLine = MakeControl<QLabel>(
        this, "StatusLine",
        QRect(0, FormHeightTwips / TwipsPerPixel, FormWidthTwips / TwipsPerPixel, StatusHeight),
        u"");
    StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusLine->setIndent(3);

    // Labels and the frame hold tab places too, but they never take the focus.
    QWidget* const tabOrder[] = {Command1, Text1,  Command2, Text2,   Check1,
                                 Check2,   Check3, Command3, Command4};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    Command1->setFocus();
}

void Form1::ConnectEvents() {
    connect(Command1, &QPushButton::clicked, this, &Form1::SelectUpSideFile);
    connect(Text1, &SideTextBox::DoubleClicked, this, &Form1::SelectUpSideFile);
    connect(Text1, &SideTextBox::FileDropped, this, &Form1::TakeUpSideFile);
    connect(Text1, &SideTextBox::DeletePressed, this, &Form1::ClearUpSide);
    connect(Command2, &QPushButton::clicked, this, &Form1::SelectDownSideFile);
    connect(Text2, &SideTextBox::DoubleClicked, this, &Form1::SelectDownSideFile);
    connect(Text2, &SideTextBox::FileDropped, this, &Form1::TakeDownSideFile);
    connect(Text2, &SideTextBox::DeletePressed, this, &Form1::ClearDownSide);
    connect(Check2, &QCheckBox::clicked, this, &Form1::Check2Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3Click);
    // The program ends with its one window, with no question asked.
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
}

bool Form1::ShowOpenDialog(const QString& title) {
    CommonDialog1->DialogTitle = title;
    CommonDialog1->Flags = OpenHideReadOnly;
    CommonDialog1->Filter = TimetableFilter;
    CommonDialog1->DefaultExt = TimetableExtension;
    return CommonDialog1->ShowOpen();
}

void Form1::SelectUpSideFile() {
    if (ShowOpenDialog(UpSideDialogTitle)) {
        TakeUpSideFile(CommonDialog1->FileName, CommonDialog1->FileTitle);
    }
}

void Form1::SelectDownSideFile() {
    if (ShowOpenDialog(DownSideDialogTitle)) {
        TakeDownSideFile(CommonDialog1->FileName, CommonDialog1->FileTitle);
    }
}

void Form1::TakeUpSideFile(const QString& fileName, const QString& fileTitle) {
    upSidePath_ = fileName;
    Text1->setText(fileTitle);
    Text1->setCursorPosition(0);
    Text1->setToolTip(fileName);
    outputPath_ = DeriveOutputPath(upSidePath_, Text1->text());
    ShowStatus(QStringLiteral("書き出し先："), QFileInfo(outputPath_).fileName(), QString(),
               QStringLiteral("併合ファイルの書き出し先: %1").arg(outputPath_));
}

void Form1::TakeDownSideFile(const QString& fileName, const QString& fileTitle) {
    downSidePath_ = fileName;
    Text2->setText(fileTitle);
    Text2->setCursorPosition(0);
    Text2->setToolTip(fileName);
}

// The output path stays: a merge does nothing while the up side is empty.
void Form1::ClearUpSide() {
    upSidePath_.clear();
    Text1->clear();
    Text1->setToolTip({});
    ShowStatus({}, {}, {}, {});
}

void Form1::ClearDownSide() {
    downSidePath_.clear();
    Text2->clear();
    Text2->setToolTip({});
}

void Form1::Check2Click() {
    if (!Check2->isChecked()) {
        Check3->setChecked(false);
        Check3->setEnabled(false);
    } else {
        Check3->setEnabled(true);
    }
}

void Form1::Command3Click() {
    const MergePaths paths{EnginePath(upSidePath_), EnginePath(downSidePath_),
                           EnginePath(outputPath_)};
    MergeOptions options;
    options.ShowWarning = [this](const MergeProblem& warning) {
        ShowMessage(RenderMessage(warning));
    };
    const MergeResult result = RunMerge(workspace_, paths, options);
    switch (result.Outcome) {
    case MergeOutcome::NoUpSideFile:
        return;
    case MergeOutcome::NotWritten:
        ShowMessage(RenderMessage(result.Problem));
        ShowStatus(QStringLiteral("併合できませんでした"), {}, {},
                   FromUtf8(RenderMessage(result.Problem).Text));
        return;
    case MergeOutcome::Merged:
    case MergeOutcome::MergedWithWarning:
        break;
    }
    QString toolTip = QStringLiteral("%1 を書き出しました（駅 %2、下り列車 %3 本、上り列車 %4 本）")
                          .arg(outputPath_)
                          .arg(result.StationCount)
                          .arg(result.DownTrainCount)
                          .arg(result.UpTrainCount);
    if (result.Outcome == MergeOutcome::MergedWithWarning) {
        toolTip += QStringLiteral("\n入力ファイルに異常があったため、読めたところまでです");
    }
    ShowStatus(QStringLiteral("作成："), QFileInfo(outputPath_).fileName(),
               QStringLiteral(" 駅%1 下り%2 上り%3")
                   .arg(result.StationCount)
                   .arg(result.DownTrainCount)
                   .arg(result.UpTrainCount),
               toolTip);
}

void Form1::ShowMessage(const MergeMessage& message) {
    warningBox_->Show(FromUtf8(message.Title), FromUtf8(message.Text), FromUtf8(message.Detail));
}

// One line: `name` loses its middle when the whole would not fit.
void Form1::ShowStatus(const QString& before, const QString& name, const QString& after,
                       const QString& toolTip) {
    const QFontMetrics metrics(StatusLine->font());
    const int room = StatusLine->contentsRect().width() - StatusLine->indent() - 2 -
                     metrics.horizontalAdvance(before + after);
    StatusLine->setText(before + metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 0)) +
                        after);
    StatusLine->setToolTip(toolTip);
}

} // namespace jvtmerge
