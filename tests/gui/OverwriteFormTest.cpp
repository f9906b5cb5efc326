/*
 * Drives the dialog that asks what to do when a file to be copied meets one of the same name, and
 * compares its texts, results and geometry with expected values. Before each case the windows are
 * built anew and two files of known size are written to a source and a target folder. A helper
 * then hands the dialog its folders, name and file details and opens it, after which the case
 * clicks and types like a user. Random draws are replaced by fixed ones, so generated names can be
 * compared as exact text. The windows must exist before a conflict is opened, and conflicts opened
 * within one case meet the same dialog with its earlier choices.
 */
#include "fileops/Overwrite.h"

#include "app/Windows.h"

#include "fileops/FileSystem.h"
#include "support/ClippedCaptions.h"
#include "support/GuiTestMain.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"
#include "widgets/FormScale.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Draws 4, 7, 4, 7, ...: with the start settings "bild.jpg" becomes "bild-47.jpg".
fileops::RandomIndex FixedDraws()
{
    // The counter is shared because the returned function may be copied; with a counter of their
    // own, copies would each start again at 4. The remainder keeps a draw below `bound`: for ten
    // digits 4 and 7 stay as they are, for a bound of 5 the 7 would become 2.
    auto next = std::make_shared<int>(0);
    return [next](int bound) { return ((*next)++ % 2 == 0 ? 4 : 7) % bound; };
}

// The client width of a view with the given designed outer width, at the form's scale.
int ClientWidth(const TOverwriteForm& form, int outerWidth)
{
    // The frame is taken off before scaling, so only the client part grows with the font.
    return widgets::Scaled(outerWidth - TOverwriteForm::FrameWidth, form.LayoutScale);
}

}  // namespace

class OverwriteFormTest : public QObject {
    Q_OBJECT

private:
    // Both folders are declared before the windows and so outlive them, as members are destroyed
    // in reverse order.
    QTemporaryDir Target;
    QTemporaryDir Source;
    std::unique_ptr<TMainForm> Main;
    // Not owned: it is valid only as long as Main lives, so both are always cleared and set
    // together.
    TOverwriteForm* Form = nullptr;  // the dialog of Main's set

    // Makes the windows anew, the main window with a font of `pixelSize` (0: the usual one).
    void Recreate(int pixelSize)
    {
        // Cleared before the windows go, so that no dangling pointer is left while the new set is
        // being built.
        Form = nullptr;
        Main.reset();
        // The main window takes the menu font, and the dialog the main window's.
        const QFont saved = QApplication::font("QMenu");
        if (pixelSize > 0) {
            QFont font = saved;
            font.setPixelSize(pixelSize);
            QApplication::setFont(font, "QMenu");
        }
        const Windows windows = CreateWindows(Source.path());
        // The font for QMenu is application-wide, so it is put back as soon as the windows have
        // taken it. Otherwise a later call would read the changed font as the usual one.
        QApplication::setFont(saved, "QMenu");
        Main = windows.Owner();
        Form = windows.Overwrite;
        // Must be set before a conflict is opened, because opening already draws a name. The new
        // function also starts its count at 4 for each set of windows.
        Form->RandomIndex = FixedDraws();
        // The cases look at the controls before the first conflict shows the dialog.
        Form->EnsureControls();
    }

    // Shows the dialog for a conflict about `name`, as the copy does, without blocking.
    void Open(const QString& name)
    {
        Form->SourceFolder = Source.path() + u'/';
        Form->TargetFolder = Target.path() + u'/';
        // Set again for each conflict, since confirming the dialog writes the resulting name back
        // into this same field.
        Form->FileName = name;
        // The details as the copy's worker reads them.
        Form->DestInfo = fileops::FileInfoText(Target.filePath(name));
        Form->SourceInfo = fileops::FileInfoText(Source.filePath(name));
        Form->open();
        QVERIFY(Form->isVisible());
    }

private slots:
    void init()
    {
        // The sizes differ so that the two detail labels can't be mixed up unnoticed, and 1234 is
        // large enough to show the thousands separator.
        QVERIFY(testsupport::WriteFile(Target.filePath(QStringLiteral("bild.jpg")), QByteArray(1234, 'x')));
        QVERIFY(testsupport::WriteFile(Source.filePath(QStringLiteral("bild.jpg")), QByteArray(999, 'y')));
        Recreate(0);
    }

    void cleanup()
    {
        // Dropping the windows after each case keeps a chosen mode, an extended width or an
        // altered suffix from reaching the next one.
        Form = nullptr;
        Main.reset();
    }

    void firstConflictShowsAGeneratedName()
    {
        QCOMPARE(Form->width(), ClientWidth(*Form, 285));
        // Only the width has a frame part taken off; the designed height of 274 is compared as it
        // is.
        QCOMPARE(Form->height(), widgets::Scaled(274, Form->LayoutScale));
        Open(QStringLiteral("bild.jpg"));
        QCOMPARE(Form->windowTitle(), QStringLiteral("bild.jpg"));
        QVERIFY(Form->MCreateSuffix->isChecked());
        // The name field is locked while a suffix is generated, but still shows the result.
        QVERIFY(!Form->ENewName->isEnabled());
        QCOMPARE(Form->ENewName->text(), QStringLiteral("bild-47.jpg"));
        // The position counts from 1: in "bild.jpg" the dot is the fifth character.
        QCOMPARE(Form->DotPos, 5);
        QCOMPARE(Form->LDestName->text(), Target.filePath(QStringLiteral("bild.jpg")));
        QCOMPARE(Form->LDestInfo->text(), QStringLiteral("(1.234 Bytes)"));
        QCOMPARE(Form->LSourceName->text(), Source.filePath(QStringLiteral("bild.jpg")));
        QCOMPARE(Form->LSourceInfo->text(), QStringLiteral("(999 Bytes)"));
        QVERIFY(Form->LDestName->font().bold());
        QVERIFY(Form->SettingsBox->font().bold());
        QVERIFY(Form->LCharacterType->font().bold());
        // Bold belongs to headings such as the box title and must not pass down to the controls
        // beneath them.
        QVERIFY(!Form->GNumbers->font().bold());
        QVERIFY(!Form->BGenerate->font().bold());
        QTest::keyClick(Form->BOK, Qt::Key_Return);
        QCOMPARE(Form->result(), int(OverwriteResult::Yes));
        QVERIFY(!Form->isVisible());
        // The caller gets the new name through FileName, while the result only says whether to go
        // on.
        QCOMPARE(Form->FileName, QStringLiteral("bild-47.jpg"));
    }

    void switchingModesKeepsOrResetsTheName()
    {
        Open(QStringLiteral("bild.jpg"));
        // Renaming by hand starts from the generated name, whereas overwriting below goes back to
        // the original one.
        Form->MRename->click();
        QVERIFY(Form->ENewName->isEnabled());
        QCOMPARE(Form->ENewName->text(), QStringLiteral("bild-47.jpg"));
        Form->MOverwrite->click();
        QVERIFY(!Form->ENewName->isEnabled());
        QCOMPARE(Form->ENewName->text(), QStringLiteral("bild.jpg"));
        // The panel changes nothing while another way on is chosen.
        Form->GAll->click();
        Form->ESuffixStart->setText(QStringLiteral("_"));
        QCOMPARE(Form->ENewName->text(), QStringLiteral("bild.jpg"));
        Form->MCreateSuffix->click();
        // The settings changed above take effect only now. The first name used two draws, so the
        // next pair is again 4 and 7; an odd number of draws in between would give "74".
        QCOMPARE(Form->ENewName->text(), QStringLiteral("bild_47.jpg"));
        Form->BOK->click();
        QCOMPARE(Form->result(), int(OverwriteResult::Yes));
    }

    void generatorSettingsDrawNewNames()
    {
        Form->RandomIndex = [](int bound) { return bound - 1; };  // always the last character
        Open(QStringLiteral("a.b.jpg"));
        // Only the last dot separates the extension, so the suffix goes behind "a.b". The largest
        // digit index, 9, is drawn twice.
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b-99.jpg"));
        Form->GHex->click();
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b-FF.jpg"));
        Form->GCapitals->click();
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b-ff.jpg"));
        Form->GLetters->click();
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b-zz.jpg"));
        Form->ESuffixEnd->setText(QStringLiteral("!"));
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b-zz!.jpg"));
        Form->GAll->click();
        Form->GCapitals->click();
        // More steps than needed: from 2 the length reaches 16 after 14 presses, and the other six
        // must leave it there.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(Form->CSuffixLength, Qt::Key_Up);
        QCOMPARE(Form->ESuffixLength->text(), QStringLiteral("16"));
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b-ZZZZZZZZZZZZZZZZ!.jpg"));
        Form->ESuffixStart->clear();
        Form->ESuffixEnd->clear();
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(Form->CSuffixLength, Qt::Key_Down);
        QCOMPARE(Form->ESuffixLength->text(), QStringLiteral("0"));
        // With length 0 and both fixed parts empty nothing is inserted, so the name equals the
        // original.
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b.jpg"));
        Form->reject();
    }

    void ignoreAndOkGivesNo()
    {
        Open(QStringLiteral("bild.jpg"));
        Form->MIgnore->click();
        // Return is sent to the radio button, not to the OK button, and must still confirm the
        // dialog.
        QTest::keyClick(Form->MIgnore, Qt::Key_Return);
        QCOMPARE(Form->result(), int(OverwriteResult::No));
        // The generated name is written back even though the answer is No, so the result has to be
        // looked at before the name is used.
        QCOMPARE(Form->FileName, QStringLiteral("bild-47.jpg"));
    }

    void escapeCancelsFromAnyControl()
    {
        Open(QStringLiteral("bild.jpg"));
        Form->MRename->click();
        QTest::keyClicks(Form->ENewName, QStringLiteral("neu"));
        QTest::keyClick(Form->ENewName, Qt::Key_Escape);
        QCOMPARE(Form->result(), int(OverwriteResult::Cancel));
        QVERIFY(!Form->isVisible());
        // The same dialog is opened again after a cancel; the key now goes to a field of the
        // generator settings.
        Open(QStringLiteral("bild.jpg"));
        QTest::keyClick(Form->ESuffixStart, Qt::Key_Escape);
        QCOMPARE(Form->result(), int(OverwriteResult::Cancel));
    }

    void extendTwiceGoesBack()
    {
        Open(QStringLiteral("bild.jpg"));
        Form->BExtend->click();
        QCOMPARE(Form->width(), ClientWidth(*Form, 501));
        // The caption names what the next click does, so it changes together with the width.
        QCOMPARE(Form->BExtend->text(), QStringLiteral("Standard &<<"));
        Form->BExtend->click();
        QCOMPARE(Form->width(), ClientWidth(*Form, 285));
        QCOMPARE(Form->BExtend->text(), QStringLiteral("Erweitert &>>"));
        Form->reject();
    }

    void stateCarriesToTheNextConflict()
    {
        Open(QStringLiteral("bild.jpg"));
        Form->BExtend->click();
        Form->MIgnore->click();
        Form->BOK->click();
        Open(QStringLiteral("other.jpg"));
        QCOMPARE(Form->windowTitle(), QStringLiteral("other.jpg"));
        QCOMPARE(Form->width(), ClientWidth(*Form, 501));
        QVERIFY(Form->MIgnore->isChecked());
        // No suffix is added on opening, because the mode carried over is not the generating one.
        QCOMPARE(Form->ENewName->text(), QStringLiteral("other.jpg"));
        Form->BOK->click();
        QCOMPARE(Form->result(), int(OverwriteResult::No));
    }

    void captionsFitTheFont_data()
    {
        // QtTest runs the case below once per row, with init and cleanup around each run; 0 keeps
        // the usual font.
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("main window font") << 0;
        QTest::newRow("15 px") << 15;
        QTest::newRow("20 px") << 20;
    }

    void captionsFitTheFont()
    {
        QFETCH(int, pixelSize);
        Recreate(pixelSize);
        const double scale = Form->LayoutScale;
        // The scale must at least follow the font's line height: a height of 26 needs a factor of
        // 2.0 or more. A label designed 13 high then still holds a full line.
        QVERIFY2(scale >= QFontMetrics(Form->font()).height() / 13.0, qPrintable(QString::number(scale)));
        // The whole design grows by the one factor.
        QCOMPARE(Form->MCreateSuffix->geometry(), widgets::Scaled(QRect(4, 152, 181, 17), scale));
        QCOMPARE(Form->BExtend->geometry(), widgets::Scaled(QRect(188, 150, 75, 21), scale));
        QCOMPARE(Form->BShowDest->geometry(), widgets::Scaled(QRect(216, 28, 59, 17), scale));
        QCOMPARE(Form->LDestName->geometry(), widgets::Scaled(QRect(10, 16, 267, 13), scale));
        QCOMPARE(Form->SettingsBox->geometry(), widgets::Scaled(QRect(284, 0, 209, 245), scale));
        QCOMPARE(Form->CSuffixLength->geometry(), widgets::Scaled(QRect(69, 80, 15, 21), scale));
        QCOMPARE(Form->BGenerate->geometry(), widgets::Scaled(QRect(8, 216, 193, 21), scale));
        QVERIFY(Form->LDestName->height() >= QFontMetrics(Form->LDestName->font()).height());

        Open(QStringLiteral("bild.jpg"));
        // The two path labels cut a long path at their right edge on purpose.
        const QList<const QWidget*> paths = {Form->LDestName, Form->LSourceName};
        QString clipped = testsupport::ClippedCaptions(Form, paths).join(u"; ");
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        Form->BExtend->click();
        // Checked a second time because the extended form brings the generator settings into view.
        clipped = testsupport::ClippedCaptions(Form, paths).join(u"; ");
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        Form->reject();
    }

    void smallFontKeepsTheDesignedLayout()
    {
        Recreate(8);
        // The factor doesn't drop below 1, so with a tiny font the designed numbers hold unscaled.
        QCOMPARE(Form->LayoutScale, 1.0);
        QCOMPARE(Form->OuterWidth(), 285);
        QCOMPARE(Form->height(), 274);
        // clang-format off
        const std::pair<QWidget*, QRect> design[] = {
            {Form->DestBevel2, {5, 16, 4, 29}},      {Form->LDestName, {10, 16, 267, 13}},
            {Form->BShowDest, {216, 28, 59, 17}},    {Form->ActionBevel, {2, 120, 275, 125}},
            {Form->MCreateSuffix, {4, 152, 181, 17}}, {Form->BExtend, {188, 150, 75, 21}},
            {Form->ENewName, {20, 192, 241, 21}},    {Form->MIgnore, {4, 220, 253, 17}},
            {Form->BOK, {201, 248, 75, 25}},         {Form->SettingsBox, {284, 0, 209, 245}},
            {Form->ESuffixLength, {48, 80, 21, 21}}, {Form->CSuffixLength, {69, 80, 15, 21}},
            {Form->GAll, {16, 175, 137, 17}},        {Form->LAll, {153, 176, 54, 13}},
            {Form->BGenerate, {8, 216, 193, 21}},
        };
        // clang-format on
        for (const auto& [control, rect] : design)
            QCOMPARE(control->geometry(), rect);
        QCOMPARE(Form->LSuffixStart->pos(), QPoint(8, 27));
        // No labels are excepted here, as no conflict has yet put long paths into this new dialog.
        const QString clipped = testsupport::ClippedCaptions(Form).join(u"; ");
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        Open(QStringLiteral("bild.jpg"));
        Form->BExtend->click();
        QCOMPARE(Form->OuterWidth(), 501);
        Form->BExtend->click();
        QCOMPARE(Form->OuterWidth(), 285);
        Form->reject();
    }

    void tabOrderFollowsTheChoices()
    {
        const QList<QWidget*> want = {Form->MOverwrite,    Form->MCreateSuffix, Form->MRename,       Form->MIgnore,
                                      Form->ENewName,      Form->BExtend,       Form->BOK,           Form->ESuffixStart,
                                      Form->ESuffixLength, Form->ESuffixEnd,    Form->CSuffixLength, Form->GNumbers,
                                      Form->GHex,          Form->GLetters,      Form->GAll,          Form->BGenerate,
                                      Form->GCapitals,     Form->BShowDest};
        QList<QWidget*> chain;
        QWidget* w = Form->MOverwrite;
        // The focus chain is a ring that also holds widgets outside the list, which are skipped.
        // The walk ends back at the start or once as many controls are found as wanted; a missing
        // one leaves the list short and fails the comparison.
        do {
            if (want.contains(w))
                chain << w;
            w = w->nextInFocusChain();
        } while (w != Form->MOverwrite && chain.size() < want.size());
        QCOMPARE(chain, want);
    }

    void missingFileShowsTheFailureText()
    {
        Open(QStringLiteral("gone.jpg"));
        QCOMPARE(Form->LDestInfo->text(), QStringLiteral("[Datei-Informationen können nicht abgerufen werden]"));
        // A name is generated from the text alone, so unreadable file details don't stop it.
        QCOMPARE(Form->ENewName->text(), QStringLiteral("gone-47.jpg"));
        Form->reject();
        QCOMPARE(Form->result(), int(OverwriteResult::Cancel));
    }
};

// The test class is declared in a source file, so its moc output is included at the end; QtTest
// finds the private slots through that meta-object data.
int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<OverwriteFormTest>(argc, argv);
}
#include "OverwriteFormTest.moc"
