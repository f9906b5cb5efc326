/*
 * Drives the search window without a user: its layout at several font sizes, the states of its
 * controls around a search, the hand-over of rows from the worker thread and the takeover of the
 * results into the main window's list. Fresh windows are made before each case and each data row,
 * while the folder tree on disk is made once and shared. A search goes from the fields through
 * BSearchClick to a worker that needs the event loop, so the cases wait with QTRY_VERIFY until
 * Searching turns false.
 */
#include "search/Search.h"

#include "app/Windows.h"

#include "base/DiskNames.h"
#include "imagelist/ImageList.h"
#include "search/HandOver.h"
#include "search/SThread.h"
#include "search/Walk.h"
#include "support/ByteNames.h"
#include "support/ClippedCaptions.h"
#include "support/GuiTestMain.h"
#include "support/ModalDriver.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"
#include "widgets/FormScale.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using testsupport::OnModal;

namespace {

// Collects the texts as the list shows them. They equal the real paths only for plain names, since
// an undecodable byte or a line break is shown as an escape such as \xE9.
QStringList Rows(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and takes a slot ending in _data
// as the table of rows for the function of the same name. A new case therefore goes above the one
// that quits. Cases that need more files put them in folders beside Tree, because the expected
// counts of 4 folders and 5 pictures hold only while Tree stays as it is.
class SearchFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init and cleanup around each function and around each row of its data, so no
    // row sees the fields, results or ListFolder hook left by another.
    void init();
    void cleanup();

    void designLayoutAndTabOrder();
    void radioButtonsShareTheNameField_data();
    void radioButtonsShareTheNameField();
    void captionsFitTheFont_data();
    void captionsFitTheFont();
    void smallFontKeepsTheDesignedLayout();
    void searchingState();
    void idleStatesAfterTheFinalReport_data();
    void idleStatesAfterTheFinalReport();
    void escStopsASearchAndLeavesTheWindowOpen();
    void escWhenIdleClosesTheWindow();
    void stoppedSearchKeepsItsRowsForTheTakeover();
    void manyRowsArriveInBatchesInTheWalksOrder();
    void rowsShowNamesReadablyAndKeepTheirBytes();
    void acceptingNoResultsEmptiesTheList();
    void acceptMakesTheSelectedRowCurrent_data();
    void acceptMakesTheSelectedRowCurrent();
    void proposesTheStartFolder_data();
    void proposesTheStartFolder();
    void browseKeepsTheFolderOfTheChoice_data();
    void browseKeepsTheFolderOfTheChoice();
    void destroyingTheWindowEndsARunningSearch();
    void aStuckWalkLetsTheWindowGo_data();
    void aStuckWalkLetsTheWindowGo();
    void quitDuringASearchEndsTheThreadAndNoStepRunsAfter();  // last: it ends the event loop

private:
    void Make(const QString& root, const QStringList& relativeFiles);
    // Makes the windows anew, the main window with a font of `pixelSize` (0: the usual one).
    void Recreate(int pixelSize);
    // A designed length or rectangle at the window's scale.
    [[nodiscard]] int S(int designed) const { return widgets::Scaled(designed, Form->LayoutScale); }
    [[nodiscard]] QRect S(const QRect& designed) const { return widgets::Scaled(designed, Form->LayoutScale); }
    // Starts a search from the window's fields and waits for its final report.
    void Search(const QString& name, const QString& folder, bool atStart = true);

    // Declared before Main, so that members destroyed in reverse order take the windows away
    // before the folder they show.
    QTemporaryDir Dir;
    QString Start;  // the folder the main window opens
    QString Tree;   // a small tree of found and ignored files
    std::unique_ptr<TMainForm> Main;
    TSearchForm* Form = nullptr;  // the search window of Main's set
};

// Each path is taken below root, and missing parent folders are made on the way. The files stay
// empty: the search counts them by their names, so a .jpg without content is found like a real
// picture.
void SearchFormTest::Make(const QString& root, const QStringList& relativeFiles)
{
    for (const QString& rel : relativeFiles) {
        const QString full = root + u'/' + rel;
        QVERIFY(QDir().mkpath(QFileInfo(full).path()));
        QVERIFY(testsupport::WriteFile(full, {}));
    }
}

void SearchFormTest::initTestCase()
{
    QVERIFY(Dir.isValid());
    Start = Dir.path() + u"/start"_qs;
    QVERIFY(QDir().mkpath(Start));
    // A picture that can be decoded, so that the main window starts with an image in its list.
    QVERIFY(testsupport::WriteFile(Start + u"/first.jpg"_qs, testsupport::MakeSolidJpeg(8, 8, Qt::red)));

    Tree = Dir.path() + u"/tree"_qs;
    Make(Tree,
         {u"b_2.jpg"_qs, u"A_1.JPG"_qs, u"notes.txt"_qs, u"sub/c_3.jpg"_qs, u"sub/deep/a_0.jpg"_qs, u"other/x.jpg"_qs});
}

void SearchFormTest::init()
{
    Recreate(0);
}

void SearchFormTest::cleanup()
{
    // Form points into the set that Main owns, so it is cleared first and not left dangling.
    Form = nullptr;
    Main.reset();
}

// The size reaches the search window by way of the application's QMenu font, which is changed only
// while CreateWindows runs and put back right after, so that later windows start from the usual
// font again. The old set is destroyed before the new one is made: pointers to its controls must
// not be used after this call.
void SearchFormTest::Recreate(int pixelSize)
{
    Form = nullptr;
    Main.reset();
    // The main window takes the menu font, and the search window the main window's.
    const QFont saved = QApplication::font("QMenu");
    if (pixelSize > 0) {
        QFont font = saved;
        font.setPixelSize(pixelSize);
        QApplication::setFont(font, "QMenu");
    }
    const Windows windows = CreateWindows(Start);
    QApplication::setFont(saved, "QMenu");
    Main = windows.Owner();
    Form = windows.Search;
    // The cases fill the fields before the window is shown, as its first showing makes them.
    Form->EnsureControls();
}

// Runs a search to its end, so the caller finds the rows, captions and buttons in their idle
// state. A failed check in here returns from this helper only, not from the case that called it.
void SearchFormTest::Search(const QString& name, const QString& folder, bool atStart)
{
    Form->EName->setText(name);
    Form->EPath->setText(folder);
    (atStart ? Form->CPFirst : Form->CPAny)->setChecked(true);
    Form->BSearchClick();
    QVERIFY(Form->Searching);
    // QTRY_VERIFY runs the event loop while it waits, which the worker's steps depend on; a plain
    // sleep in this thread would hold up the search itself.
    QTRY_VERIFY(!Form->Searching);
}

void SearchFormTest::designLayoutAndTabOrder()
{
    QCOMPARE(Form->windowTitle(), u"Bilder suchen"_qs);
    QCOMPARE(Form->BSearch->text(), u"&Suchen"_qs);
    QCOMPARE(Form->BAccept->text(), u"Ü&bernehmen"_qs);
    QVERIFY(!Form->BAccept->isEnabled());
    QCOMPARE(Form->BCancel->text(), u"&Abbrechen"_qs);
    QVERIFY(Form->CPAny->isChecked());
    QVERIFY(Form->CSubFolders->isChecked());
    QVERIFY(Form->CSort->isChecked());
    QCOMPARE(Form->Info->text(), u"noch keine Suchergebnisse"_qs);
    QCOMPARE(Form->LName->buddy(), Form->EName);
    QCOMPARE(Form->LPath->buddy(), Form->EPath);
    QVERIFY(Form->LName->font().bold());
    QVERIFY(Form->LPath->font().bold());
    QVERIFY(!Form->EName->font().bold());
    QCOMPARE(Form->EName->font().family(), Main->font().family());

    const QList<QWidget*> want = {Form->BSearch,     Form->BAccept,  Form->BCancel, Form->EName,
                                  Form->CPFirst,     Form->CPAny,    Form->EPath,   Form->BBrowse,
                                  Form->CSubFolders, Form->FileList, Form->CSort};
    QList<QWidget*> chain;
    // nextInFocusChain leads in a circle through the window's widgets, also those that take no
    // focus, so the walk is over when it is back at BSearch. The limit of 20 ends it if the chain
    // leads round without BSearch.
    QWidget* w = Form->BSearch;
    do {
        // The radio buttons are in the chain, but Tab stops only at the checked one.
        if (w->focusPolicy() != Qt::NoFocus)
            chain << w;
        w = w->nextInFocusChain();
    } while (w != Form->BSearch && chain.size() < 20);
    QCOMPARE(chain, want);
    QVERIFY(Form->CPAny->focusPolicy() & Qt::TabFocus);
    QVERIFY(!(Form->CPFirst->focusPolicy() & Qt::TabFocus));

    // Anchors: widened by 100 x 50, the right-hand buttons move, the fields grow.
    Form->show();
    QCOMPARE(Form->size(), QSize(S(363), S(265)));
    // The 100 and 50 are added after scaling, so each expected rectangle is its scaled design
    // moved or grown by these plain pixels. At scale 1 BSearch goes from x 288 to 388.
    Form->resize(S(363) + 100, S(265) + 50);
    QCOMPARE(Form->BSearch->geometry(), S(QRect(288, 0, 75, 25)).translated(100, 0));
    QCOMPARE(Form->CSort->geometry(), S(QRect(288, 54, 73, 17)).translated(100, 0));
    QCOMPARE(Form->EName->geometry(), S(QRect(0, 14, 281, 21)).adjusted(0, 0, 100, 0));
    QCOMPARE(Form->Info->geometry(), S(QRect(0, 120, 363, 21)).adjusted(0, 0, 100, 0));
    QCOMPARE(Form->FileList->geometry(), S(QRect(0, 143, 363, 122)).adjusted(0, 0, 100, 50));
    QCOMPARE(Form->CSubFolders->geometry(), S(QRect(0, 94, 183, 17)).adjusted(0, 0, 100, 0));
    QCOMPARE(Form->BBrowse->geometry(), S(QRect(184, 92, 97, 21)).translated(100, 0));
    QCOMPARE(Form->LPath->pos(), QPoint(0, S(56)));
}

void SearchFormTest::radioButtonsShareTheNameField_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("w");
    QTest::newRow("design") << 363 << 139;  // (363 - 84) / 2 truncates to 139
    // (500 - 84) / 2 is 208 and (294 - 84) / 2 is 105; 294 is the designed minimum width of the
    // window.
    QTest::newRow("wide") << 500 << 208;
    QTest::newRow("narrowest") << 294 << 105;
}

// CPFirst starts at the left edge of EName and CPAny ends at its right edge, both w wide. At a
// width of 363 the field is 363 - 82 = 281 wide, w is 139 and CPAny starts at 281 - 139 = 142,
// which leaves a gap of 3 pixels.
void SearchFormTest::radioButtonsShareTheNameField()
{
    QFETCH(int, width);
    QFETCH(int, w);
    // With the font the window was laid out for, exactly the designed numbers.
    Recreate(8);
    QCOMPARE(Form->LayoutScale, 1.0);
    Form->show();
    Form->resize(width, 265);
    QCOMPARE(Form->EName->width(), width - 82);
    QCOMPARE(Form->CPFirst->geometry(), QRect(0, 35, w, 17));
    QCOMPARE(Form->CPAny->geometry(), QRect(width - 82 - w, 35, w, 17));

    // With the main window's font, the same rule on the scaled design.
    Recreate(0);
    Form->show();
    const int scaledWidth = S(width);
    Form->resize(scaledWidth, S(265));
    // The margin is the difference of two scaled lengths and not S(82), because each length is
    // brought to whole pixels by itself and the results can differ by one.
    const int fieldWidth = scaledWidth - (S(363) - S(281));
    const int scaledW = (scaledWidth - S(84)) / 2;
    // Only y and height of this rectangle are used; the width of the buttons comes from scaledW.
    const QRect row = S(QRect(0, 35, 145, 17));
    QCOMPARE(Form->EName->width(), fieldWidth);
    QCOMPARE(Form->CPFirst->geometry(), QRect(0, row.y(), scaledW, row.height()));
    QCOMPARE(Form->CPAny->geometry(), QRect(fieldWidth - scaledW, row.y(), scaledW, row.height()));
}

void SearchFormTest::captionsFitTheFont_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("main window font") << 0;
    QTest::newRow("15 px") << 15;
    QTest::newRow("20 px") << 20;
}

void SearchFormTest::captionsFitTheFont()
{
    QFETCH(int, pixelSize);
    Recreate(pixelSize);
    // The scale has to grow at least as fast as the font: a font 26 pixels high needs 26 / 13 =
    // 2.0 or more. A larger scale is accepted, since wide captions may ask for it.
    QVERIFY2(Form->LayoutScale >= QFontMetrics(Form->font()).height() / 13.0,
             qPrintable(QString::number(Form->LayoutScale)));
    Form->show();
    QCOMPARE(Form->minimumSize(), QSize(S(294), S(129)));
    QString clipped = testsupport::ClippedCaptions(Form).join(u"; ");
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
    // The search button's captions while and after a search.
    Search(u"a_"_qs, Tree);
    QCOMPARE(Form->BSearch->text(), u"Neu &suchen"_qs);
    clipped = testsupport::ClippedCaptions(Form).join(u"; ");
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
    // Search returns only after the end, when the button no longer says Stop, so the caption is
    // set by hand to measure it.
    Form->BSearch->setText(u"&Stop"_qs);
    clipped = testsupport::ClippedCaptions(Form).join(u"; ");
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
    // The bold labels stay above their fields.
    QVERIFY(Form->LName->geometry().bottom() < Form->EName->geometry().bottom());
    QVERIFY(Form->LPath->geometry().bottom() < Form->EPath->geometry().bottom());
}

// Compares with the plain designed numbers instead of going through S, so a mistake in the scaling
// itself cannot cancel out on both sides. The 8 pixel font must give a scale of exactly 1.0.
void SearchFormTest::smallFontKeepsTheDesignedLayout()
{
    Recreate(8);
    QCOMPARE(Form->LayoutScale, 1.0);
    QCOMPARE(Form->size(), QSize(363, 265));
    QCOMPARE(Form->minimumSize(), QSize(310 - 16, 168 - 39));
    // clang-format off
    const std::pair<QWidget*, QRect> design[] = {
        {Form->BSearch, {288, 0, 75, 25}},  {Form->BAccept, {288, 28, 75, 25}},  {Form->BCancel, {288, 88, 75, 25}},
        {Form->EName, {0, 14, 281, 21}},    {Form->CPFirst, {0, 35, 139, 17}},   {Form->CPAny, {142, 35, 139, 17}},
        {Form->EPath, {0, 70, 281, 21}},    {Form->BBrowse, {184, 92, 97, 21}},  {Form->CSubFolders, {0, 94, 183, 17}},
        {Form->Info, {0, 120, 363, 21}},    {Form->FileList, {0, 143, 363, 122}}, {Form->CSort, {288, 54, 73, 17}},
    };
    // clang-format on
    for (const auto& [control, rect] : design)
        QCOMPARE(control->geometry(), rect);
    QCOMPARE(Form->LPath->pos(), QPoint(0, 56));
    const QString clipped = testsupport::ClippedCaptions(Form).join(u"; ");
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped));

    Form->show();
    // 463 x 315 is the design plus 100 x 50. FileList takes up both, so its height becomes 122 +
    // 50 = 172. CSubFolders widens to 283 while BBrowse moves to x 284, so the two still do not
    // overlap.
    Form->resize(463, 315);
    QCOMPARE(Form->BSearch->geometry(), QRect(388, 0, 75, 25));
    QCOMPARE(Form->CSort->geometry(), QRect(388, 54, 73, 17));
    QCOMPARE(Form->EName->geometry(), QRect(0, 14, 381, 21));
    QCOMPARE(Form->Info->geometry(), QRect(0, 120, 463, 21));
    QCOMPARE(Form->FileList->geometry(), QRect(0, 143, 463, 172));
    QCOMPARE(Form->CSubFolders->geometry(), QRect(0, 94, 283, 17));
    QCOMPARE(Form->BBrowse->geometry(), QRect(284, 92, 97, 21));
}

// No event is processed between the click and the checks, so the busy state is seen before the
// search can get on. The wait at the end lets the search finish before cleanup destroys the
// window.
void SearchFormTest::searchingState()
{
    Form->EPath->setText(Tree);
    Form->BSearchClick();
    // The worker waits for its first step until the event loop runs.
    QVERIFY(Form->Searching);
    QCOMPARE(Form->BSearch->text(), u"&Stop"_qs);
    QVERIFY(!Form->BAccept->isEnabled());
    QVERIFY(!Form->BCancel->isEnabled());
    QCOMPARE(Form->Info->text(), u"noch keine Suchergebnisse"_qs);
    QTRY_VERIFY(!Form->Searching);
}

void SearchFormTest::idleStatesAfterTheFinalReport_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("info");
    QTest::addColumn<int>("rows");
    const QString tree = Dir.path() + u"/tree"_qs;
    // The four folders are the tree itself, sub, sub/deep and other. At the start of a name and
    // without regard to case, a_ fits A_1.JPG and a_0.jpg, hence 2 files.
    QTest::newRow("complete") << tree << u"a_"_qs << true << u"Neu &suchen"_qs
                              << u"4 Ordner durchsucht; 2 Datei(en) gefunden"_qs << 2;
    // Four pictures have an underscore somewhere in the name; x.jpg and notes.txt have none.
    QTest::newRow("anywhere") << tree << u"_"_qs << false << u"Neu &suchen"_qs
                              << u"4 Ordner durchsucht; 4 Datei(en) gefunden"_qs << 4;
    // An empty name fits all pictures and leaves out only notes.txt, hence 5. The separator at the
    // end of the folder must not show up as a double slash in the rows.
    QTest::newRow("trailing separator") << tree + u'/' << u""_qs << true << u"Neu &suchen"_qs
                                        << u"4 Ordner durchsucht; 5 Datei(en) gefunden"_qs << 5;
    // A folder that does not exist and an empty text both end like a stopped search: no rows, and
    // the first caption again instead of the one for a new search.
    QTest::newRow("missing folder") << tree + u"/gone"_qs << u""_qs << true << u"&Suchen"_qs
                                    << u"Suchvorgang abgebrochen"_qs << 0;
    QTest::newRow("empty folder text") << u""_qs << u""_qs << true << u"&Suchen"_qs << u"Suchvorgang abgebrochen"_qs
                                       << 0;
}

void SearchFormTest::idleStatesAfterTheFinalReport()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, atStart);
    QFETCH(QString, caption);
    QFETCH(QString, info);
    QFETCH(int, rows);
    Search(name, folder, atStart);
    QCOMPARE(Form->BSearch->text(), caption);
    QCOMPARE(Form->Info->text(), info);
    // Both buttons come back after each kind of end, also without a single row, because an empty
    // result can be taken over too.
    QVERIFY(Form->BAccept->isEnabled());
    QVERIFY(Form->BCancel->isEnabled());
    QCOMPARE(Form->FileList->count(), rows);
    for (const QString& row : Rows(Form->FileList))
        QVERIFY2(row.startsWith(Tree + u'/') && !row.contains(u"//"_qs), qPrintable(row));
}

void SearchFormTest::escStopsASearchAndLeavesTheWindowOpen()
{
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form));
    Form->EPath->setText(Tree);
    Form->BSearchClick();
    // Esc has two meanings. While Searching is true it asks the search to stop and the window
    // stays; when idle it closes the window, as the next case checks.
    QTest::keyClick(Form->EName, Qt::Key_Escape);
    QVERIFY(Form->isVisible());
    QTRY_VERIFY(!Form->Searching);
    QVERIFY(Form->isVisible());
    QCOMPARE(Form->Info->text(), u"Suchvorgang abgebrochen"_qs);
    QCOMPARE(Form->BSearch->text(), u"&Suchen"_qs);
    // The first entry of the start folder was in hand when the stop came.
    QVERIFY(Form->FileList->count() <= 1);
}

void SearchFormTest::escWhenIdleClosesTheWindow()
{
    // auto makes a copy of the entries, so the comparison at the end is with the list as it was
    // before the window opened.
    const auto imagesBefore = Main->List.Entries();
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form));
    QTest::keyClick(Form->FileList, Qt::Key_Escape);
    QVERIFY(!Form->isVisible());
    QCOMPARE(Form->result(), int(QDialog::Rejected));
    QCOMPARE(Main->List.Entries(), imagesBefore);
}

void SearchFormTest::stoppedSearchKeepsItsRowsForTheTakeover()
{
    // The walk waits until the window has shown its start folder; a stop asked for before
    // that ends it at its first entry, here a photo: exactly that one row stays.
    const QString photos = Dir.path() + u"/photos"_qs;
    Make(photos, {u"p_1.jpg"_qs, u"p_2.jpg"_qs, u"p_3.jpg"_qs});
    Form->EName->setText(QString());
    Form->EPath->setText(photos);
    Form->CPFirst->setChecked(true);
    Form->BSearchClick();
    // The second click falls while Searching is true and so acts as the stop. No event has run
    // since the first click, so the walk cannot have got further than its start.
    Form->BSearchClick();
    QTRY_VERIFY(!Form->Searching);
    QCOMPARE(Form->Info->text(), u"Suchvorgang abgebrochen"_qs);
    QCOMPARE(Form->FileList->count(), 1);
    QVERIFY(Form->BAccept->isEnabled());
    const QString row = Form->FileList->item(0)->text();
    // Which of the three photos comes first is left to the folder listing, so only their common
    // prefix is checked.
    QVERIFY2(row.startsWith(photos + u"/p_"_qs), qPrintable(row));
    Form->BAcceptClick();
    QCOMPARE(Main->List.Count(), 1);
    QCOMPARE(Main->List.At(0).FullPath(), row);
    QCOMPARE(Main->List.CurrentIndex(), 0);
    QCOMPARE(Form->result(), int(QDialog::Accepted));
}

void SearchFormTest::manyRowsArriveInBatchesInTheWalksOrder()
{
    // More rows than one hand-over carries: they come in several batches, while the search
    // runs, and end up exactly as the walk found them.
    const QString many = Dir.path() + u"/many"_qs;
    QStringList files;
    for (int folder = 0; folder < 21; ++folder) {
        // 21 folders with a twentieth of the limit each go just beyond one hand-over: a limit of
        // 200, for example, would give 21 x 10 = 210 files. The division truncates, so the limit
        // must be large enough, or a multiple of 20, for the sum to exceed it.
        for (int file = 0; file < search::HandOverMaxRows / 20; ++file)
            files << QStringLiteral("f%1/IMG_%2.jpg").arg(folder).arg(file);
    }
    Make(many, files);
    // The same walk run directly in this thread, without window or worker, supplies the expected
    // order and totals.
    search::WalkHooks hooks;
    hooks.FolderExists = search::FolderExistsOnDisk;
    hooks.ListFolder = [](const QString& path) { return search::ListFolderOnDisk(path); };
    hooks.FolderEntered = [](const QString&) {};
    QStringList walked;
    hooks.FileFound = [&](const QString& path) { walked << path; };
    hooks.StopRequested = [] { return false; };
    const search::WalkResult walk = search::Walk({many, u"IMG"_qs, true, true}, hooks);

    int batches = 0;
    // The model sends one signal for each insertion, however many rows it holds. A search that put
    // in all its rows at once at the end would leave the count at 1 and fail.
    connect(Form->FileList->model(), &QAbstractItemModel::rowsInserted, Form, [&] { ++batches; });
    // The window gets img where the direct walk got IMG, so equal rows also show that case does
    // not matter to the match.
    Search(u"img"_qs, many);
    QVERIFY2(batches >= 2, qPrintable(QString::number(batches)));
    QCOMPARE(Rows(Form->FileList), walked);
    QCOMPARE(
        Form->Info->text(),
        QStringLiteral("%1 Ordner durchsucht; %2 Datei(en) gefunden").arg(walk.FoldersSearched).arg(walk.FilesFound));
    QCOMPARE(walk.FilesFound, files.size());
}

void SearchFormTest::rowsShowNamesReadablyAndKeepTheirBytes()
{
    // Among many plain names (one batch after the other): a Latin-1 umlaut, which shows as
    // "\xE9", valid UTF-8 umlauts, a valid U+FFFD that looks like the Latin-1 one in Qt's own
    // decoding, and a line break. Each row shows its name readably, and the list it becomes
    // holds each file by its exact bytes, in the walk's order.
    const QByteArray root = QFile::encodeName(Dir.path()) + "/bytes/";
    // The literal is split after \x9f because a hex escape takes in all hex digits that follow,
    // and the e of the name would be read as one of them.
    const QByteArrayList odd{"caf\xe9.jpg",
                             "Gr\xc3\xb6\xc3\x9f"
                             "e.jpg",
                             "a\xef\xbf\xbd.jpg", "new\nline.jpg"};
    QByteArrayList files;
    // Ten plain names more than the limit, so that one hand-over cannot hold them all.
    for (int i = 0; i < search::HandOverMaxRows + 10; ++i)
        files << "IMG_" + QByteArray::number(i) + ".jpg";
    // Puts the odd names at a half, a third, a quarter and a fifth of the growing list, so they
    // are created in the midst of the plain ones and not all at one end.
    for (int i = 0; i < odd.size(); ++i)
        files.insert(files.size() / (i + 2), odd[i]);
    QVERIFY(QDir().mkpath(QFile::decodeName(root)));
    for (const QByteArray& name : files)
        QVERIFY(testsupport::WriteBytes(root + name, {}));
    QStringList walked;
    search::WalkHooks hooks;
    hooks.FolderExists = search::FolderExistsOnDisk;
    hooks.ListFolder = [](const QString& path) { return search::ListFolderOnDisk(path); };
    hooks.FolderEntered = [](const QString&) {};
    hooks.FileFound = [&](const QString& path) { walked << path; };
    hooks.StopRequested = [] { return false; };
    // chopped(1) drops the slash at the end of root, as the prefix below adds its own.
    // NameFromDisk, unlike Qt's decoding, gives a name that NameToDisk can turn back into the same
    // bytes.
    const QString folder = base::NameFromDisk(root.chopped(1));
    (void)search::Walk({folder, QString(), true, true}, hooks);
    QCOMPARE(walked.size(), files.size());

    Search(QString(), folder);
    QStringList shown;
    for (const QString& path : walked)
        shown << base::ShownName(path);
    QCOMPARE(Rows(Form->FileList), shown);
    const QString prefix = base::ShownName(folder) + u'/';
    QVERIFY(shown.contains(prefix + u"caf\\xE9.jpg"_qs));
    QVERIFY(shown.contains(prefix + u"Größe.jpg"_qs));
    QVERIFY(shown.contains(prefix + u"a\uFFFD.jpg"_qs));
    QVERIFY(shown.contains(prefix + u"new\\x0Aline.jpg"_qs));
    std::vector<imagelist::ImageEntry> entries;
    // The entries must lead back to the bytes of each file although the row text does not: the
    // single byte E9 is shown as four characters, a backslash, x, E and 9.
    Form->FillEntries(entries);
    QCOMPARE(int(entries.size()), walked.size());
    for (int i = 0; i < walked.size(); ++i)
        QCOMPARE(base::NameToDisk(entries[size_t(i)].FullPath()), base::NameToDisk(walked[i]));
    QByteArrayList found;
    for (const imagelist::ImageEntry& entry : entries)
        found << base::NameToDisk(entry.Name);
    // The order was compared above. Sorting both sides here leaves only the question whether each
    // file is present exactly once.
    std::sort(found.begin(), found.end());
    std::sort(files.begin(), files.end());
    QCOMPARE(found, files);
    // Qt's own removal would look for the Latin-1 name under its U+FFFD spelling.
    for (const QByteArray& name : files)
        QCOMPARE(::unlink((root + name).constData()), 0);
}

// No name starts with NOTHING, yet the search runs to its end, so this is a complete search with
// an empty result and not a stopped one. Accepting it replaces the images in the main window by an
// empty list instead of keeping the old ones.
void SearchFormTest::acceptingNoResultsEmptiesTheList()
{
    Search(u"NOTHING"_qs, Tree);
    QCOMPARE(Form->FileList->count(), 0);
    QVERIFY(Form->BAccept->isEnabled());
    Form->BAcceptClick();
    QCOMPARE(Main->List.Count(), 0);
    QCOMPARE(Main->List.CountText(), imagelist::CountText(0));
    QCOMPARE(Form->result(), int(QDialog::Accepted));
}

void SearchFormTest::acceptMakesTheSelectedRowCurrent_data()
{
    QTest::addColumn<bool>("sort");
    QTest::addColumn<int>("selectedRow");  // -1: none
    // Two orders times four selections make eight rows of data; row 4 is the last of the five
    // results.
    for (bool sort : {true, false}) {
        for (int row : {-1, 0, 2, 4}) {
            const QByteArray name = QByteArray(sort ? "sorted" : "unsorted") + " row " + QByteArray::number(row);
            QTest::newRow(name.constData()) << sort << row;
        }
    }
}

void SearchFormTest::acceptMakesTheSelectedRowCurrent()
{
    QFETCH(bool, sort);
    QFETCH(int, selectedRow);
    Search(u""_qs, Tree);
    const QStringList rows = Rows(Form->FileList);
    QCOMPARE(rows.size(), 5);
    if (selectedRow >= 0)
        Form->FileList->item(selectedRow)->setSelected(true);
    // The selected row number refers to the walk's order, while the sorting shows only in the list
    // taken over. The chosen file must therefore be found again by its path, not by its position.
    Form->CSort->setChecked(sort);
    Form->BAcceptClick();

    QCOMPARE(Main->List.Count(), 5);
    QCOMPARE(Main->List.CountText(), imagelist::CountText(5));
    QStringList paths;
    for (const auto& entry : Main->List.Entries()) {
        QVERIFY(!entry.Selected);
        paths << entry.FullPath();
    }
    if (sort) {
        // Names are compared in upper case: A_0.JPG, A_1.JPG, B_2.JPG, C_3.JPG, X.JPG is in order,
        // although on disk a_0.jpg and A_1.JPG differ in case. The folders play no part in it.
        QStringList names;
        for (const auto& entry : Main->List.Entries())
            names << base::AsciiUpper(entry.Name);
        QVERIFY2(std::is_sorted(names.begin(), names.end()), qPrintable(names.join(u' ')));
    } else {
        QCOMPARE(paths, rows);  // the walk's order
    }
    // Without a selection the first entry of the new list becomes current. After sorting that is
    // sub/deep/a_0.jpg, which need not be the first row the window showed.
    const QString wantCurrent = selectedRow >= 0 ? rows[selectedRow] : paths[0];
    QCOMPARE(Main->List.At(Main->List.CurrentIndex()).FullPath(), wantCurrent);
    QCOMPARE(Main->CurrentFile, wantCurrent);
}

void SearchFormTest::proposesTheStartFolder_data()
{
    QTest::addColumn<QString>("imageFolder");  // empty: the list is empty
    QTest::addColumn<QString>("targetFolder");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("want");
    // The folder of the current image goes before the target folder, which serves only when the
    // list is empty, and a text already typed goes before both. The slash at the end is dropped,
    // except for the root, where it is the whole path.
    QTest::newRow("current image") << u"/bilder/urlaub/"_qs << u"/ziel/"_qs << u""_qs << u"/bilder/urlaub"_qs;
    QTest::newRow("image in the root") << u"/"_qs << u"/ziel/"_qs << u""_qs << u"/"_qs;
    QTest::newRow("empty list") << u""_qs << u"/ziel/"_qs << u""_qs << u"/ziel"_qs;
    QTest::newRow("target root") << u""_qs << u"/"_qs << u""_qs << u"/"_qs;
    QTest::newRow("already filled") << u"/bilder/"_qs << u"/ziel/"_qs << u"/eigen"_qs << u"/eigen"_qs;
}

void SearchFormTest::proposesTheStartFolder()
{
    QFETCH(QString, imageFolder);
    QFETCH(QString, targetFolder);
    QFETCH(QString, typed);
    QFETCH(QString, want);
    const auto savedImages = Main->List.Entries();
    const int savedIndex = Main->List.CurrentIndex();
    const QString savedTarget = Main->TargetFolder;
    // The image in imageFolder is put second and made current, behind one from another folder, so
    // proposing the folder of the first entry would fail the case.
    if (imageFolder.isEmpty())
        Main->List.ReplaceList({}, 0);
    else
        Main->List.ReplaceList({{u"/elsewhere/"_qs, u"a.jpg"_qs, false}, {imageFolder, u"b.jpg"_qs, false}}, 1);
    Main->TargetFolder = targetFolder;
    Form->EPath->setText(typed);

    Form->show();
    QCOMPARE(Form->EPath->text(), want);
    Form->hide();
    // Once filled, the start folder stays at the next opening.
    Main->TargetFolder = u"/anders/"_qs;
    Main->List.ReplaceList({}, 0);
    Form->show();
    QCOMPARE(Form->EPath->text(), want);
    Form->hide();

    Main->List.ReplaceList(savedImages, savedIndex);
    Main->TargetFolder = savedTarget;
}

void SearchFormTest::browseKeepsTheFolderOfTheChoice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("want");
    const QString tree = Dir.path() + u"/tree"_qs;
    // Only the folder part of the choice is kept. In the root that part is the slash alone, which
    // must stay and not become an empty text.
    QTest::newRow("subfolder") << tree + u"/sub/Dateiname ist egal"_qs << tree + u"/sub"_qs;
    QTest::newRow("root") << u"/Dateiname ist egal"_qs << u"/"_qs;
}

void SearchFormTest::browseKeepsTheFolderOfTheChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QString, want);
    Form->EPath->setText(Tree);
    QString title;
    QString presetName;
    // The handler has to be in place before BBrowseClick, which does not return until the dialog
    // is closed. It acts for the user, and what it reads is compared afterwards.
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        auto* nameEdit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
        QVERIFY(nameEdit);
        presetName = nameEdit->text();
        nameEdit->setText(chosen);
        // accept is protected in QFileDialog but public in QDialog; as it is virtual, the call
        // still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    Form->BBrowseClick();
    QCOMPARE(title, u"Ordner auswählen"_qs);
    QCOMPARE(presetName, u"Dateiname ist egal"_qs);
    QCOMPARE(Form->EPath->text(), want);
}

void SearchFormTest::destroyingTheWindowEndsARunningSearch()
{
    Form->EPath->setText(Tree);
    Form->BSearchClick();
    // A QPointer turns null when its object is deleted, so it can still be asked about the thread
    // after the window is gone.
    QPointer<TSearchThread> thread = Form->SearchThread;
    QVERIFY(thread);
    QVERIFY(thread->isRunning());
    Form = nullptr;
    Main.reset();  // the worker waits in its first step, which never runs now
    // Nobody waited for it: it sees the stop and frees itself.
    QTRY_VERIFY(!thread);
}

void SearchFormTest::aStuckWalkLetsTheWindowGo_data()
{
    QTest::addColumn<bool>("closeAll");
    QTest::newRow("stop, then a new search") << false;
    QTest::newRow("windows closed") << true;
}

void SearchFormTest::aStuckWalkLetsTheWindowGo()
{
    QFETCH(bool, closeAll);
    // A subfolder that never answers, as on a share whose server went away, until the end.
    struct Gate {
        std::mutex Lock;
        std::condition_variable Opened;
        bool Open = false;
        // Set by the worker and read by the test's thread without the lock, hence atomic.
        std::atomic<bool> Reached = false;
    };
    // Shared ownership keeps the gate alive while the worker is still in the hook, which can be
    // after the window has been destroyed.
    const auto gate = std::make_shared<Gate>();
    // Runs in the worker thread, so the wait holds up the walk but not the event loop. The other
    // folders are listed as usual.
    Form->ListFolder = [gate](const QString& path) {
        if (path.endsWith(u"/sub"_qs)) {
            gate->Reached = true;
            std::unique_lock lock(gate->Lock);
            // The predicate is also checked before the first wait, so a gate already open lets the
            // worker through, and a wake-up without cause does not.
            gate->Opened.wait(lock, [&] { return gate->Open; });
        }
        return search::ListFolderOnDisk(path);
    };
    const auto open = [gate] {
        const std::lock_guard lock(gate->Lock);
        gate->Open = true;
        gate->Opened.notify_all();
    };
    Form->EName->setText(u"a_"_qs);
    Form->EPath->setText(Tree);
    Form->BSearchClick();
    QPointer<TSearchThread> thread = Form->SearchThread;
    // The worker must be inside the gate before the clock starts; otherwise the stop could end the
    // walk in the ordinary way and the case would prove nothing.
    QTRY_VERIFY(gate->Reached);

    QElapsedTimer clock;
    clock.start();
    if (closeAll) {
        // The walk is still blocked here, so destroying the windows within 200 ms is possible only
        // if they do not wait for the thread to end.
        Form = nullptr;
        Main.reset();
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
    } else {
        Form->show();
        QTest::keyClick(Form->EName, Qt::Key_Escape);
        // Esc does not end the search at once, as the worker cannot answer; Searching turns false
        // only when the window lets go of it. The 2000 ms merely limit the waiting, while the
        // check of 1500 ms below is the bound the window has to keep.
        QVERIFY(Form->Searching);
        QTRY_VERIFY_WITH_TIMEOUT(!Form->Searching, 2000);
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(Form->Info->text(), u"Suchvorgang abgebrochen"_qs);
        QCOMPARE(Form->BSearch->text(), u"&Suchen"_qs);
        QVERIFY(Form->BAccept->isEnabled());
        // The window is free for the next search, and hears nothing of the stuck one.
        Form->ListFolder = {};
        Search(u"a_"_qs, Tree);
        QCOMPARE(Form->Info->text(), u"4 Ordner durchsucht; 2 Datei(en) gefunden"_qs);
    }
    // From here the stuck walk can go on and end. Its thread must free itself, and whatever it
    // still reports must not change the 2 rows and the text of the newer search.
    open();
    QTRY_VERIFY(!thread);
    if (!closeAll) {
        QCoreApplication::processEvents();
        QCOMPARE(Form->FileList->count(), 2);
        QCOMPARE(Form->Info->text(), u"4 Ordner durchsucht; 2 Datei(en) gefunden"_qs);
    }
}

void SearchFormTest::quitDuringASearchEndsTheThreadAndNoStepRunsAfter()
{
    // A tree large enough that the walk cannot end on its own before the quit.
    const QString big = Dir.path() + u"/big"_qs;
    QStringList files;
    for (int folder = 0; folder < 100; ++folder) {
        for (int file = 0; file < 20; ++file)
            files << QStringLiteral("f%1/IMG_%2.jpg").arg(folder).arg(file);
    }
    Make(big, files);

    Form->EPath->setText(big);
    Form->EName->setText(u"IMG"_qs);
    // Quit as the first rows arrive: the walk is ahead of the window or waits for its final
    // report, which must not run any more.
    connect(Form->FileList->model(), &QAbstractItemModel::rowsInserted, Form, [&] { QCoreApplication::quit(); });
    // Put off until the event loop runs, so that the worker's steps are carried out inside exec
    // and the quit they cause has a loop to end.
    QTimer::singleShot(0, Form, [&] { Form->BSearchClick(); });
    QCoreApplication::exec();  // returns only once aboutToQuit has ended the worker

    // At least one row is there, because its arrival caused the quit; 100 x 20 = 2000 files are
    // the most there can be.
    const int rowsAtEnd = Form->FileList->count();
    QVERIFY2(rowsAtEnd >= 1 && rowsAtEnd <= files.size(), qPrintable(QString::number(rowsAtEnd)));
    QVERIFY(!Form->SearchThread);
    QVERIFY(!Form->Searching);
    // A step still queued by the worker would run now and change the number of rows.
    QCoreApplication::processEvents();
    QCOMPARE(Form->FileList->count(), rowsAtEnd);
    // Not even the final report ran.
    QVERIFY(Form->Info->text() != u"Suchvorgang abgebrochen"_qs);
}

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<SearchFormTest>(argc, argv);
}
#include "SearchFormTest.moc"
