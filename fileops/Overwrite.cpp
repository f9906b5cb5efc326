/*
 * Asks what to do about a file name that already exists, and hands the answer back as a result
 * code plus the name in FileName. The caller fills in the names, folders and infos before showing
 * the dialog; FormShow puts them into the controls and FormHide writes the edit field back to
 * FileName. In between, changes to the action or the suffix settings lead to GenerateSuffix, which
 * puts a fresh name into the field. The controls are built once at the design's pixel positions
 * and then scaled to the font, so their settings carry over from one conflict to the next.
 */
#include "fileops/Overwrite.h"

#include "base/DiskNames.h"
#include "fileops/Preview.h"
#include "widgets/CaptionWidth.h"
#include "widgets/Font.h"
#include "widgets/FormScale.h"
#include "widgets/WindowKeys.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace {

// From this outer width on the dialog counts as extended.
constexpr int ExtendedThreshold = 393;

// The label is sized to the text and font it has now, so whoever changes either later has to call
// adjustSize again, as FormCreate and FormShow do.
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A label of fixed size: a long path is cut at its right edge instead of widening the window.
QLabel* MakeFixedLabel(QWidget* parent, const QRect& place)
{
    auto* label = new QLabel(parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QFrame* MakeLeftLine(QWidget* parent, int left, int top)
{
    auto* bevel = new QFrame(parent);
    bevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    bevel->setGeometry(left, top, 4, 29);
    return bevel;
}

// Serves push buttons, radio buttons and check boxes alike, as they share the constructor taking a
// caption and a parent.
template <typename Button>
Button* MakeButton(QWidget* parent, const QString& caption, const QRect& place)
{
    auto* button = new Button(caption, parent);
    button->setGeometry(place);
    return button;
}

// Every caption of the dialog against the width it has in the design; read while the
// controls still stand at their designed places. The labels that size themselves to their
// text get the room up to the next control or edge to their right.
std::vector<widgets::CaptionRoom> CaptionRooms(const TOverwriteForm& form)
{
    // Positions are relative to the parent, so an edge may only be compared with a control of the
    // same parent. ActionBevel ends at 2 + 275 = 277, which leaves Label1, at 2, a room of 275.
    const auto rightEdge = [](const QWidget* w) { return w->x() + w->width(); };
    // BExtend changes its caption with the view, so both captions have to fit its one width.
    std::vector<widgets::CaptionRoom> rooms = {
        {CaptionWidth(form.BExtend, QStringLiteral("Erweitert &>>")), form.BExtend->width()},
        {CaptionWidth(form.BExtend, QStringLiteral("Standard &<<")), form.BExtend->width()},
        {form.SettingsBox->minimumSizeHint().width(), form.SettingsBox->width()},
    };
    for (const QPushButton* button : {form.BShowDest, form.BOK, form.BGenerate})
        rooms.push_back({CaptionWidth(button, button->text()), button->width()});
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             form.MOverwrite, form.MCreateSuffix, form.MRename, form.MIgnore, form.GNumbers, form.GHex, form.GLetters,
             form.GAll, form.GCapitals, form.LNumbers, form.LHex, form.LLetters, form.LAll})
        rooms.push_back({w->sizeHint().width(), w->width()});
    for (const QLabel* label : {form.Label1, form.Label2, form.Label3})
        rooms.push_back({label->sizeHint().width(), rightEdge(form.ActionBevel) - label->x()});
    // These labels end where the edit fields begin: 48 - 8 leaves 40 px for each.
    for (const QLabel* label : {form.LSuffixStart, form.LSuffixEnd, form.LSuffixLength})
        rooms.push_back({label->sizeHint().width(), form.ESuffixStart->x() - label->x()});
    rooms.push_back({form.LCharacterType->sizeHint().width(), rightEdge(form.BGenerate) - form.LCharacterType->x()});
    return rooms;
}

}  // namespace

// Requires min <= max, as std::clamp does. A start position outside the range is pulled into it,
// without a signal.
TUpDown::TUpDown(int min, int max, int position, QWidget* parent)
    : QWidget(parent), Min(min), Max(max), Pos(std::clamp(position, min, max)), Up(new QToolButton(this)),
      Down(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    Up->setArrowType(Qt::UpArrow);
    Down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {Up, Down}) {
        // The arrows take no focus, so that it stays on the control itself, where keyPressEvent
        // handles the arrow keys.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    connect(Up, &QToolButton::clicked, this, [this] { SetPosition(Pos + 1); });
    connect(Down, &QToolButton::clicked, this, [this] { SetPosition(Pos - 1); });
}

// Buttons and keys both step through here, so the range is enforced in one place. A step past
// either end changes nothing and emits nothing.
void TUpDown::SetPosition(int position)
{
    position = std::clamp(position, Min, Max);
    if (position == Pos)
        return;
    // Stored before the signal goes out: the form's handler leads to GenerateSuffix, which reads
    // Position() and must find the new value.
    Pos = position;
    emit PositionChanged(Pos);
}

void TUpDown::resizeEvent(QResizeEvent* e)
{
    // The upper half steps up, the lower half down; at the designed 21 px, 21 / 2 truncates
    // to 10 for the upper one.
    const int half = e->size().height() / 2;
    Up->setGeometry(0, 0, e->size().width(), half);
    // The lower half takes what is left, 21 - 10 = 11 px, so an odd height leaves no gap.
    Down->setGeometry(0, half, e->size().width(), e->size().height() - half);
}

// Other keys go to QWidget, which ignores them, so that they travel on to the parent.
void TUpDown::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Up)
        SetPosition(Pos + 1);
    else if (e->key() == Qt::Key_Down)
        SetPosition(Pos - 1);
    else
        QWidget::keyPressEvent(e);
}

// The window gets a title bar but asks for no close button. No control exists yet, so the pointers
// stay null until BuildControls has run. RandomIndex yields 0 to bound - 1.
TOverwriteForm::TOverwriteForm(QWidget* parent)
    : TKeysFirst<TBuiltOnShow<QDialog>>(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      RandomIndex([](int bound) { return int(QRandomGenerator::global()->bounded(bound)); })
{
}

// All positions are in design pixels. FormCreate has to come last, because it measures and scales
// every control made here.
void TOverwriteForm::BuildControls()
{
    DestBevel1 = MakeLeftLine(this, 2, 16);
    DestBevel2 = MakeLeftLine(this, 5, 16);
    SourceBevel1 = MakeLeftLine(this, 2, 64);
    SourceBevel2 = MakeLeftLine(this, 5, 64);
    ActionBevel = new QFrame(this);
    ActionBevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    ActionBevel->setGeometry(2, 120, 275, 125);

    Label1 = MakeLabel(this, QStringLiteral("Die Datei"), 2, 0);
    LDestName = MakeFixedLabel(this, {10, 16, 267, 13});
    LDestInfo = MakeLabel(this, QString(), 10, 32);
    BShowDest = MakeButton<QPushButton>(this, QStringLiteral("&Anzeigen"), {216, 28, 59, 17});
    Label2 = MakeLabel(this, QStringLiteral("soll durch die Datei"), 2, 48);
    LSourceName = MakeFixedLabel(this, {10, 64, 267, 13});
    LSourceInfo = MakeLabel(this, QString(), 10, 80);
    Label3 = MakeLabel(this, QStringLiteral("überschrieben werden."), 2, 96);

    MOverwrite = MakeButton<QRadioButton>(this, QStringLiteral("&Zieldatei überschreiben"), {4, 128, 261, 17});
    MCreateSuffix =
        MakeButton<QRadioButton>(this, QStringLiteral("Zufälliges Namens&suffix erstellen"), {4, 152, 181, 17});
    // Radio buttons exclude each other among siblings: these four belong to the form and the four
    // character kinds to SettingsBox, so each group keeps a choice of its own.
    MCreateSuffix->setChecked(true);
    BExtend = MakeButton<QPushButton>(this, QStringLiteral("Erweitert &>>"), {188, 150, 75, 21});
    MRename = MakeButton<QRadioButton>(this, QStringLiteral("Datei &umbenennen in:"), {4, 176, 261, 17});
    ENewName = new QLineEdit(this);
    ENewName->setGeometry(20, 192, 241, 21);
    // Matches the initial choice, which is not MRename; from then on ModeChange keeps the two in
    // step.
    ENewName->setEnabled(false);
    MIgnore = MakeButton<QRadioButton>(this, QStringLiteral("Datei &ignorieren"), {4, 220, 253, 17});
    BOK = MakeButton<QPushButton>(this, QStringLiteral("O&K"), {201, 248, 75, 25});
    BOK->setDefault(true);

    SettingsBox = new QGroupBox(QStringLiteral("Suffixgenerator-Einstellungen"), this);
    SettingsBox->setGeometry(284, 0, 209, 245);
    LSuffixStart = MakeLabel(SettingsBox, QStringLiteral("Anfang:"), 8, 27);
    ESuffixStart = new QLineEdit(QStringLiteral("-"), SettingsBox);
    ESuffixStart->setGeometry(48, 24, 153, 21);
    LSuffixEnd = MakeLabel(SettingsBox, QStringLiteral("Ende:"), 8, 51);
    ESuffixEnd = new QLineEdit(SettingsBox);
    ESuffixEnd->setGeometry(48, 48, 153, 21);
    LSuffixLength = MakeLabel(SettingsBox, QStringLiteral("Stellen:"), 8, 83);
    ESuffixLength = new QLineEdit(QStringLiteral("2"), SettingsBox);
    ESuffixLength->setGeometry(48, 80, 21, 21);
    // Read-only to the user, so the number changes only through CSuffixLength and stays within its
    // range.
    ESuffixLength->setReadOnly(true);
    // The start value has to agree with the "2" in the field above, since the constructor emits no
    // signal that would align them.
    CSuffixLength = new TUpDown(0, fileops::MaxSuffixLength, 2, SettingsBox);
    CSuffixLength->setGeometry(69, 80, 15, 21);
    LCharacterType = MakeLabel(SettingsBox, QStringLiteral("Art der Zeichen:"), 8, 112);
    // Makes one row of the kinds: the radio button, which it returns, and beside it the label with
    // the characters, which it stores through the reference.
    const auto kind = [this](const QString& caption, const QString& chars, int top, QLabel*& label) {
        auto* radio = MakeButton<QRadioButton>(SettingsBox, caption, {16, top, 137, 17});
        label = MakeFixedLabel(SettingsBox, {153, top + 1, 54, 13});
        label->setText(chars);
        return radio;
    };
    GNumbers = kind(QStringLiteral("Ziffern"), QStringLiteral("[0-9]"), 127, LNumbers);
    GNumbers->setChecked(true);
    GHex = kind(QStringLiteral("Hexadezimal"), QStringLiteral("[0-9, A-F]"), 143, LHex);
    GLetters = kind(QStringLiteral("Buchstaben"), QStringLiteral("[A-Z]"), 159, LLetters);
    GAll = kind(QStringLiteral("Zahlen und Buchstaben"), QStringLiteral("[0-9, A-Z]"), 175, LAll);
    GCapitals = MakeButton<QCheckBox>(SettingsBox, QStringLiteral("Großbuchstaben"), {8, 192, 193, 17});
    GCapitals->setChecked(true);
    BGenerate = MakeButton<QPushButton>(SettingsBox, QStringLiteral("&Neues Suffix generieren"), {8, 216, 193, 21});

    QWidget* const order[] = {MOverwrite, MCreateSuffix, MRename,       MIgnore,    ENewName,      BExtend,
                              BOK,        ESuffixStart,  ESuffixLength, ESuffixEnd, CSuffixLength, GNumbers,
                              GHex,       GLetters,      GAll,          BGenerate,  GCapitals,     BShowDest};
    // Each call places one control behind its predecessor, so the pairs have to be set from front
    // to back to form the whole chain.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    TabToCheckedRadio({MOverwrite, MCreateSuffix, MRename, MIgnore});
    TabToCheckedRadio({GNumbers, GHex, GLetters, GAll});

    // Connected only now, so that setting the initial texts above draws nothing.
    for (QRadioButton* mode : {MOverwrite, MCreateSuffix, MRename, MIgnore})
        connect(mode, &QRadioButton::clicked, this, &TOverwriteForm::ModeChange);
    for (QLineEdit* edit : {ESuffixStart, ESuffixEnd, ESuffixLength})
        connect(edit, &QLineEdit::textChanged, this, &TOverwriteForm::BGenerateClick);
    // clicked, unlike toggled, is not emitted by setChecked, so only the user's own choice draws a
    // new suffix.
    for (QAbstractButton* option :
         std::initializer_list<QAbstractButton*>{GNumbers, GHex, GLetters, GAll, GCapitals, BGenerate})
        connect(option, &QAbstractButton::clicked, this, &TOverwriteForm::BGenerateClick);
    // A step reaches the name by way of the text: from 2 to 3 the field becomes "3", its
    // textChanged calls BGenerateClick, and a suffix of the new length is drawn.
    connect(CSuffixLength, &TUpDown::PositionChanged, this,
            [this](int position) { ESuffixLength->setText(QString::number(position)); });
    connect(BExtend, &QPushButton::clicked, this, &TOverwriteForm::BExtendClick);
    connect(BOK, &QPushButton::clicked, this, &TOverwriteForm::BOKClick);
    connect(BShowDest, &QPushButton::clicked, this, &TOverwriteForm::BShowDestClick);

    FormCreate();
}

// The order matters: first the fonts, then the scale measured with them, then the geometry, and
// last the window size.
void TOverwriteForm::FormCreate()
{
    widgets::TakeParentFont(*this);
    QFont bold = font();
    bold.setBold(true);
    LDestName->setFont(bold);
    LSourceName->setFont(bold);
    // These keep the window's normal font when the panel turns bold; only the panel's
    // caption and the heading of the kinds follow it.
    QFont normal = font();
    // Setting the weight explicitly, even to normal, keeps these controls from inheriting the bold
    // font of SettingsBox.
    normal.setBold(false);
    for (QWidget* w : std::initializer_list<QWidget*>{LSuffixStart, ESuffixStart, LSuffixEnd, ESuffixEnd, LSuffixLength,
                                                      ESuffixLength, GNumbers, LNumbers, GHex, LHex, GLetters, LLetters,
                                                      GAll, LAll, GCapitals, BGenerate})
        w->setFont(normal);
    SettingsBox->setFont(bold);

    // Everything was placed for an 11-px font; with a larger one the whole layout grows by
    // one factor, as if drawn on a finer screen, so the captions keep their room and the
    // controls their places to each other.
    LayoutScale = widgets::FormScale(CaptionRooms(*this), QFontMetrics(font()).height());
    // Each of the two levels scales its direct children only. A recursive search from the form
    // would scale the panel's controls twice, and would also reach the arrows inside TUpDown,
    // which its resizeEvent places.
    for (QWidget* parent : {static_cast<QWidget*>(this), static_cast<QWidget*>(SettingsBox)}) {
        for (QWidget* control : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            control->setGeometry(widgets::Scaled(control->geometry(), LayoutScale));
    }
    // Their sizes still stem from the font they were created with, so they are fitted again to the
    // text in the final one.
    for (QLabel* label : {Label1, Label2, Label3, LCharacterType, LSuffixStart, LSuffixEnd, LSuffixLength})
        label->adjustSize();

    // Escape has to end the dialog from whichever control holds the focus.
    for (QWidget* child : findChildren<QWidget*>())
        KeysFirst(child);
    // Starts in the standard view, 285 - 8 = 277 px wide at scale 1. SettingsBox begins at 284 and
    // so lies beyond the right edge until BExtendClick widens the window.
    setFixedSize(widgets::Scaled(StandardWidth - FrameWidth, LayoutScale), widgets::Scaled(ClientHeight, LayoutScale));
}

// A spontaneous show comes from the window system, for instance when the window is restored;
// filling the form again then would discard a name already typed.
void TOverwriteForm::showEvent(QShowEvent* e)
{
    if (!e->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - QPoint(OuterWidth() / 2, (height() + 24) / 2));
        FormShow();
    }
    QDialog::showEvent(e);
}

// done() hides the dialog, so the name is written back for every result, Cancel and No included. A
// hide by the window system leaves FileName alone.
void TOverwriteForm::hideEvent(QHideEvent* e)
{
    if (!e->spontaneous())
        FormHide();
    QDialog::hideEvent(e);
}

// Ends with Cancel whichever action is selected, so Escape stops the run instead of skipping one
// file.
bool TOverwriteForm::HandleKey(const QKeyEvent& e)
{
    if (e.key() != Qt::Key_Escape)
        return false;
    done(int(OverwriteResult::Cancel));
    return true;
}

void TOverwriteForm::reject()
{
    done(int(OverwriteResult::Cancel));
}

// Runs at each conflict and applies the choices left from the last one to the new names.
void TOverwriteForm::FormShow()
{
    // Needed before ModeChange, which may build a name with the suffix placed by this position.
    // For "Bild.jpg" it is 5.
    DotPos = fileops::LastDotPos(FileName);
    setWindowTitle(base::ShownName(FileName));
    // Replaces the name left from the previous conflict; with MRename or MIgnore selected,
    // ModeChange would leave that one standing.
    SetNewName(FileName);
    ModeChange();
    // Folder and name are joined without a separator, so the folders have to end in one.
    DestPath = TargetFolder + FileName;
    LDestName->setText(base::ShownName(DestPath));
    LDestInfo->setText(DestInfo);
    LDestInfo->adjustSize();
    const QString sourcePath = SourceFolder + (SourceName.isEmpty() ? FileName : SourceName);
    LSourceName->setText(base::ShownName(sourcePath));
    LSourceInfo->setText(SourceInfo);
    LSourceInfo->adjustSize();
}

// Compares the field with the shown form of NameBehindField: if they are equal, the real name is
// returned, otherwise the text as it was typed.
void TOverwriteForm::FormHide()
{
    // The field shows a name's undecodable bytes as "\xE9"; left as shown, it means the name
    // with those bytes, not one with a backslash in it.
    FileName = ENewName->text() == base::ShownName(NameBehindField) ? NameBehindField : ENewName->text();
}

// The field and NameBehindField have to change together, or FormHide would take a name set by the
// program for one typed by the user.
void TOverwriteForm::SetNewName(const QString& name)
{
    NameBehindField = name;
    ENewName->setText(base::ShownName(name));
}

// Called for a click on an action and at each show. Switching to MRename keeps the name in the
// field, so a generated one can serve as the start for typing.
void TOverwriteForm::ModeChange()
{
    ENewName->setEnabled(MRename->isChecked());
    if (MOverwrite->isChecked())
        SetNewName(FileName);
    // Called for every action, as it returns at once unless MCreateSuffix is selected.
    GenerateSuffix();
}

void TOverwriteForm::BGenerateClick()
{
    GenerateSuffix();
}

fileops::SuffixKind TOverwriteForm::Kind() const
{
    if (GHex->isChecked())
        return fileops::SuffixKind::Hex;
    if (GLetters->isChecked())
        return fileops::SuffixKind::Letters;
    if (GAll->isChecked())
        return fileops::SuffixKind::All;
    // Also the answer for GNumbers, the initial choice, which needs no test of its own.
    return fileops::SuffixKind::Numbers;
}

// Starts from FileName, not from the field, so that repeated draws replace the suffix instead of
// piling up. With the initial settings and the digits 4 and 7 drawn, the text to insert is "-47".
void TOverwriteForm::GenerateSuffix()
{
    if (!MCreateSuffix->isChecked())
        return;
    const QString random =
        fileops::RandomSuffix(Kind(), CSuffixLength->Position(), GCapitals->isChecked(), RandomIndex);
    SetNewName(fileops::NameWithSuffix(FileName, DotPos, ESuffixStart->text() + random + ESuffixEnd->text()));
}

// The current width tells which view is open, so no flag is kept. At scale 1 the client area is
// 277 or 493 px wide, and the threshold, 393 - 8 = 385, lies between them.
void TOverwriteForm::BExtendClick()
{
    // The frame comes from the window system and keeps its size; only the client area scales.
    if (width() >= widgets::Scaled(ExtendedThreshold - FrameWidth, LayoutScale)) {
        setFixedWidth(widgets::Scaled(StandardWidth - FrameWidth, LayoutScale));
        // The caption names the view that the next click leads to, not the one now open.
        BExtend->setText(QStringLiteral("Erweitert &>>"));
    } else {
        setFixedWidth(widgets::Scaled(ExtendedWidth - FrameWidth, LayoutScale));
        BExtend->setText(QStringLiteral("Standard &<<"));
    }
}

void TOverwriteForm::BOKClick()
{
    // Overwriting, suffix and renaming all end with Yes and differ only in the name: for
    // overwriting, ModeChange has put the original one back into the field.
    done(int(MIgnore->isChecked() ? OverwriteResult::No : OverwriteResult::Yes));
}

void TOverwriteForm::BShowDestClick()
{
    if (!PreviewWindow)
        return;
    // DestPath was set in FormShow and does not follow the edit field, so the preview is given the
    // existing target file even after a new name was generated or typed.
    PreviewWindow->PreviewPath = DestPath;
    ExecModal(*PreviewWindow);
}

// The controls are deleted through their Qt parents; PreviewWindow was handed in and is not
// deleted here.
TOverwriteForm::~TOverwriteForm() = default;
