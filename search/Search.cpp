#include "search/Search.h"

#include "base/DiskNames.h"
#include "base/Paths.h"
#include "imagelist/ImageHost.h"
#include "imagelist/ImageList.h"
#include "search/Walk.h"
#include "widgets/CaptionWidth.h"
#include "widgets/FolderPicker.h"
#include "widgets/Font.h"
#include "widgets/FormScale.h"
#include "widgets/WindowKeys.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int DesignWidth = 363;
constexpr int DesignHeight = 265;
// The radio buttons leave this much of the window's width to the buttons on the right.
constexpr int RadioMargin = 84;
// The result rows the list lays out in one go.
constexpr int ResultLayoutBatch = 1000;

}  // namespace

TSearchForm::TSearchForm(QWidget* parent, TImageHost& host)
    : TKeysFirst<TBuiltOnShow<QDialog>>(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                                    | Qt::WindowCloseButtonHint),
      Host(host)
{
    setWindowTitle(QStringLiteral("Bilder suchen"));
    PickedFolder = std::make_unique<base::THandBack<std::optional<QString>>>(this);
    // The event loop ends for good: a running search must not hold the program.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TSearchForm::EndSearchNow);
}

void TSearchForm::BuildControls()
{
    // Created in tab order; the labels and Info take no focus.
    BSearch = Place(new QPushButton(QStringLiteral("&Suchen"), this), {288, 0, 75, 25}, Top | Right);
    BAccept = Place(new QPushButton(QStringLiteral("Ü&bernehmen"), this), {288, 28, 75, 25}, Top | Right);
    BAccept->setEnabled(false);
    BCancel = Place(new QPushButton(QStringLiteral("&Abbrechen"), this), {288, 88, 75, 25}, Top | Right);
    EName = Place(new QLineEdit(this), {0, 14, 281, 21}, Left | Top | Right);
    CPFirst = Place(new QRadioButton(QStringLiteral("Am &Beginn"), this), {0, 35, 145, 17}, Left | Top);
    CPAny = Place(new QRadioButton(QStringLiteral("An b&eliebiger Stelle"), this), {144, 35, 137, 17}, Left | Top);
    CPAny->setChecked(true);
    EPath = Place(new QLineEdit(this), {0, 70, 281, 21}, Left | Top | Right);
    BBrowse = Place(new QPushButton(QStringLiteral("&Durchsuchen ..."), this), {184, 92, 97, 21}, Top | Right);
    CSubFolders =
        Place(new QCheckBox(QStringLiteral("&Unterordner einschließen"), this), {0, 94, 183, 17}, Left | Top | Right);
    CSubFolders->setChecked(true);
    Info = Place(new QLabel(QStringLiteral("noch keine Suchergebnisse"), this), {0, 120, 363, 21}, Left | Top | Right);
    Info->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Info->setAlignment(Qt::AlignCenter);
    FileList = Place(new QListWidget(this), {0, 143, 363, 122}, Left | Top | Right | Bottom);
    FileList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row is one line of text: the view need not measure 100,000 rows one by one.
    FileList->setUniformItemSizes(true);
    // The view lays all its rows out again whenever rows come (QListView::rowsInserted), a
    // few milliseconds for 100,000 rows: in pieces, between other events, so that the window
    // stays responsive while a large search fills the list.
    FileList->setLayoutMode(QListView::Batched);
    FileList->setBatchSize(ResultLayoutBatch);
    CSort = Place(new QCheckBox(QStringLiteral("sortieren"), this), {288, 54, 73, 17}, Top | Right);
    CSort->setChecked(true);

    LName = new QLabel(QStringLiteral("Gesuchter &Name:"), this);
    LName->setBuddy(EName);
    LPath = new QLabel(QStringLiteral("Start&ordner:"), this);
    LPath->setBuddy(EPath);

    QWidget* previous = BSearch;
    for (QWidget* next : std::initializer_list<QWidget*>{BAccept, BCancel, EName, CPFirst, CPAny, EPath, BBrowse,
                                                         CSubFolders, FileList, CSort}) {
        setTabOrder(previous, next);
        previous = next;
    }
    // The window has no default button: Enter presses only a button that has the focus
    // (FormKeyPress), as in any plain window, and does nothing in the fields.
    for (QPushButton* button : {BSearch, BAccept, BCancel, BBrowse})
        button->setAutoDefault(false);
    TabToCheckedRadio({CPFirst, CPAny});

    connect(BSearch, &QPushButton::clicked, this, &TSearchForm::BSearchClick);
    connect(BAccept, &QPushButton::clicked, this, &TSearchForm::BAcceptClick);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BBrowse, &QPushButton::clicked, this, &TSearchForm::BBrowseClick);

    FormCreate();
    resize(ScaledDesign);
    // A hidden window gets its first resize event only when shown; the controls must be
    // in place before that already.
    PlaceControls();
    // The designed outer size never gets below 310 x 168; a typical frame takes 16 x 39 of
    // that. The frame keeps its size, the client area scales.
    setMinimumSize(widgets::Scaled(310 - 16, LayoutScale), widgets::Scaled(168 - 39, LayoutScale));
}

TSearchForm::~TSearchForm()
{
    EndSearchNow();
}

template <typename Control>
Control* TSearchForm::Place(Control* control, QRect design, int anchors)
{
    control->setGeometry(design);
    KeysFirst(control);
    Layout.push_back({control, design, anchors});
    return control;
}

void TSearchForm::FormCreate()
{
    widgets::TakeParentFont(*this);
    for (QLabel* label : {LName, LPath}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }

    // Everything was placed for an 11-px font; with a larger one the whole layout grows by
    // one factor, as if drawn on a finer screen, so the captions keep their room and the
    // controls their places to each other. The radio buttons share the name field's width
    // at the designed size; the labels have the room above the fields.
    const int radioWidth = (DesignWidth - RadioMargin) / 2;
    std::vector<widgets::CaptionRoom> rooms = {
        {CaptionWidth(BSearch, QStringLiteral("Neu &suchen")), BSearch->width()},
        {CaptionWidth(BSearch, QStringLiteral("&Stop")), BSearch->width()},
        {CPFirst->sizeHint().width(), radioWidth},
        {CPAny->sizeHint().width(), radioWidth},
        {LName->sizeHint().width(), EName->width()},
        {LPath->sizeHint().width(), EPath->width()},
    };
    for (const QPushButton* button : {BSearch, BAccept, BCancel, BBrowse})
        rooms.push_back({CaptionWidth(button, button->text()), button->width()});
    for (const QCheckBox* box : {CSubFolders, CSort})
        rooms.push_back({box->sizeHint().width(), box->width()});
    LayoutScale = widgets::FormScale(rooms, QFontMetrics(font()).height());
    ScaledDesign = QSize(widgets::Scaled(DesignWidth, LayoutScale), widgets::Scaled(DesignHeight, LayoutScale));
    for (Anchored& item : Layout)
        item.Design = widgets::Scaled(item.Design, LayoutScale);

    // The labels size themselves to their bold text.
    Place(LName, QRect(QPoint(0, 0), LName->sizeHint()), Left | Top);
    Place(LPath, QRect(QPoint(0, widgets::Scaled(56, LayoutScale)), LPath->sizeHint()), Left | Top);
}

void TSearchForm::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    if (HasControls())
        PlaceControls();
}

void TSearchForm::PlaceControls()
{
    const int dx = width() - ScaledDesign.width();
    const int dy = height() - ScaledDesign.height();
    for (const Anchored& item : Layout) {
        QRect r = item.Design;
        if (item.Anchors & Right) {
            if (item.Anchors & Left)
                r.setWidth(std::max(0, r.width() + dx));
            else
                r.moveLeft(r.left() + dx);
        }
        if (item.Anchors & Bottom) {
            if (item.Anchors & Top)
                r.setHeight(std::max(0, r.height() + dy));
            else
                r.moveTop(r.top() + dy);
        }
        item.Control->setGeometry(r);
    }
    FormResize();
}

void TSearchForm::FormResize()
{
    // The two radio buttons share the width of the name field: at the designed size,
    // 363 - 84 = 279, / 2 truncates to 139.
    const int w = (width() - widgets::Scaled(RadioMargin, LayoutScale)) / 2;
    CPFirst->setGeometry(0, CPFirst->y(), w, CPFirst->height());
    CPAny->setGeometry(EName->width() - w, CPAny->y(), w, CPAny->height());
}

void TSearchForm::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

void TSearchForm::FormShow()
{
    if (!EPath->text().isEmpty())
        return;
    const std::vector<imagelist::ImageEntry>& images = Host.ImageList().Entries();
    const int current = Host.ImageList().CurrentIndex();
    const bool haveImage = current >= 0 && current < int(images.size());
    const QString folder = haveImage ? images[size_t(current)].Folder : Host.CopyTarget();
    SetPathField(search::FolderForDisplay(folder));
}

void TSearchForm::SetPathField(const QString& folder)
{
    PathBehindField = folder;
    EPath->setText(base::ShownName(folder));
}

QString TSearchForm::PathFieldFolder() const
{
    // Left as shown, the field means the folder with the bytes behind its "\xE9"s.
    return EPath->text() == base::ShownName(PathBehindField) ? PathBehindField : EPath->text();
}

bool TSearchForm::FormKeyPress(int key)
{
    if (PressFocusedButton(focusWidget(), key))
        return true;
    if (key != Qt::Key_Escape)
        return false;
    if (Searching)
        StopSearch();
    else
        reject();
    return true;
}

void TSearchForm::BSearchClick()
{
    if (Searching) {
        StopSearch();
        return;
    }
    BSearch->setText(QStringLiteral("&Stop"));
    BAccept->setEnabled(false);
    BCancel->setEnabled(false);
    FileList->clear();

    Link = std::make_shared<TSearchLink>(this);
    auto* thread = new TSearchThread(Link);
    if (ListFolder)
        thread->ListFolder = ListFolder;
    thread->StartFolder = PathFieldFolder();
    thread->NamePattern = base::AsciiUpper(EName->text());
    thread->AtStart = CPFirst->isChecked();
    thread->IncludeSubfolders = CSubFolders->isChecked();
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    SearchThread = thread;
    Searching = true;
    thread->start();
}

void TSearchForm::BAcceptClick()
{
    const int rows = FileList->count();
    if (rows == 0) {
        Host.ReplaceList({}, 0);
    } else {
        std::vector<imagelist::ImageEntry> entries;
        FillEntries(entries);
        const QList<QListWidgetItem*> selected = FileList->selectedItems();
        const int row = selected.isEmpty() ? -1 : FileList->row(selected.first());
        if (CSort->isChecked())
            Host.ReplaceListSorted(std::move(entries), row);
        else
            Host.ReplaceList(std::move(entries), std::max(row, 0));
    }
    Host.GoToImage(Host.ImageList().CurrentIndex());
    accept();
}

void TSearchForm::FillEntries(std::vector<imagelist::ImageEntry>& entries) const
{
    entries.clear();
    entries.reserve(FileList->count());
    for (int i = 0; i < FileList->count(); ++i) {
        const QVariant path = FileList->item(i)->data(Qt::UserRole);
        const base::SplitPath parts =
            base::SplitFolderAndName(path.isValid() ? path.toString() : FileList->item(i)->text());
        entries.push_back({parts.Folder, parts.Name, false});
    }
}

void TSearchForm::BBrowseClick()
{
    // Made at the first use, not with the window: a file dialog starts a thread that lists the
    // working folder and reads the desktop's file types, which would delay the first picture.
    if (!SetFolderDlg)
        SetFolderDlg = widgets::MakeFolderPicker(this);
    const std::optional<QString> picked = widgets::PickQtPath(*SetFolderDlg, PathFieldFolder());
    if (!picked)
        return;
    // Turned into the folder's own name on a worker, as that may list a folder on a share that
    // never answers.
    constexpr int WaitForNameMs = 300;
    const std::optional<std::optional<QString>> chosen =
        PickedFolder->Run([qtPath = *picked] { return widgets::FolderOfPick(qtPath); },
                          [this](const std::optional<QString>& later) { TakePickedFolder(later); }, WaitForNameMs);
    if (chosen)
        TakePickedFolder(*chosen);
}

void TSearchForm::TakePickedFolder(const std::optional<QString>& folder)
{
    // A folder whose name Qt cannot tell from another's is no pick: nothing changes.
    if (folder)
        SetPathField(search::FolderForDisplay(*folder));
}

void TSearchForm::ShowSearchFolder(const QString& folder)
{
    Info->setText(base::ShownName(folder));
}

void TSearchForm::AddSearchResults(const QStringList& rows, const QStringList& shown)
{
    // Each row shows its path readably and keeps the path itself for the list it becomes;
    // a path that shows as it is (nearly all: ShownName hands it back itself) is its own
    // text. The batch goes in as one insertion, not as one per row.
    const int first = FileList->count();
    FileList->addItems(shown);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (shown[i].constData() != rows[i].constData() && shown[i] != rows[i])
            FileList->item(first + int(i))->setData(Qt::UserRole, rows[i]);
    }
}

void TSearchForm::SearchEnded(const QString& info, const QString& searchCaption)
{
    Info->setText(info);
    BSearch->setText(searchCaption);
    BAccept->setEnabled(true);
    BCancel->setEnabled(true);
    Searching = false;
    Link.reset();
}

void TSearchForm::StopSearch()
{
    if (!Searching)
        return;
    if (SearchThread)
        SearchThread->requestInterruption();
    QTimer::singleShot(AbandonSearchAfterMs, this, [this, link = Link] { AbandonSearch(link); });
}

void TSearchForm::AbandonSearch(const std::shared_ptr<TSearchLink>& link)
{
    // Only the search the stop was for, and only while its final report has not come.
    if (!Searching || !link || link != Link)
        return;
    link->Abandon();
    SearchThread = nullptr;
    SearchEnded(QStringLiteral("Suchvorgang abgebrochen"), QStringLiteral("&Suchen"));
}

void TSearchForm::EndSearchNow()
{
    const QPointer<TSearchThread> thread = std::exchange(SearchThread, nullptr);
    if (!Searching)
        return;
    if (thread)
        thread->requestInterruption();
    // The worker may sit in a folder that never answers: it ends on its own, or never, and
    // none of its steps reaches this window any more.
    Link->Abandon();
    Link.reset();
    Searching = false;
}
