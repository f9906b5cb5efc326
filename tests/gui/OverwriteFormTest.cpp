#include "fileops/Overwrite.h"

#include "support/TestJpeg.h"
#include "viewer/Main.h"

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
    auto next = std::make_shared<int>(0);
    return [next](int bound) { return ((*next)++ % 2 == 0 ? 4 : 7) % bound; };
}

}  // namespace

class OverwriteFormTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir Target;
    QTemporaryDir Source;
    std::unique_ptr<TMainForm> Main;
    std::unique_ptr<TOverwriteForm> Form;

    // Shows the dialog for a conflict about `name`, as the copy does, without blocking.
    void Open(const QString& name)
    {
        Form->SourceFolder = Source.path() + u'/';
        Form->FileName = name;
        Form->open();
        QVERIFY(Form->isVisible());
    }

private slots:
    void init()
    {
        QVERIFY(testsupport::WriteFile(Target.filePath(QStringLiteral("bild.jpg")), QByteArray(1234, 'x')));
        QVERIFY(testsupport::WriteFile(Source.filePath(QStringLiteral("bild.jpg")), QByteArray(999, 'y')));
        Main = std::make_unique<TMainForm>(Source.path());
        Main->TargetFolder = Target.path() + u'/';
        Form = std::make_unique<TOverwriteForm>();
        Form->RandomIndex = FixedDraws();
    }

    void cleanup()
    {
        Form.reset();
        Main.reset();
    }

    void firstConflictShowsAGeneratedName()
    {
        QCOMPARE(OverwriteForm, Form.get());
        QCOMPARE(Form->OuterWidth(), 285);
        QCOMPARE(Form->height(), 274);
        Open(QStringLiteral("bild.jpg"));
        QCOMPARE(Form->windowTitle(), QStringLiteral("bild.jpg"));
        QVERIFY(Form->MCreateSuffix->isChecked());
        QVERIFY(!Form->ENewName->isEnabled());
        QCOMPARE(Form->ENewName->text(), QStringLiteral("bild-47.jpg"));
        QCOMPARE(Form->DotPos, 5);
        QCOMPARE(Form->LDestName->text(), Target.filePath(QStringLiteral("bild.jpg")));
        QCOMPARE(Form->LDestInfo->text(), QStringLiteral("(1.234 Bytes)"));
        QCOMPARE(Form->LSourceName->text(), Source.filePath(QStringLiteral("bild.jpg")));
        QCOMPARE(Form->LSourceInfo->text(), QStringLiteral("(999 Bytes)"));
        QVERIFY(Form->LDestName->font().bold());
        QVERIFY(Form->SettingsBox->font().bold());
        QVERIFY(Form->LCharacterType->font().bold());
        QVERIFY(!Form->GNumbers->font().bold());
        QVERIFY(!Form->BGenerate->font().bold());
        QTest::keyClick(Form->BOK, Qt::Key_Return);
        QCOMPARE(Form->result(), int(OverwriteResult::Yes));
        QVERIFY(!Form->isVisible());
        QCOMPARE(Form->FileName, QStringLiteral("bild-47.jpg"));
    }

    void switchingModesKeepsOrResetsTheName()
    {
        Open(QStringLiteral("bild.jpg"));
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
        QCOMPARE(Form->ENewName->text(), QStringLiteral("bild_47.jpg"));
        Form->BOK->click();
        QCOMPARE(Form->result(), int(OverwriteResult::Yes));
    }

    void generatorSettingsDrawNewNames()
    {
        Form->RandomIndex = [](int bound) { return bound - 1; };  // always the last character
        Open(QStringLiteral("a.b.jpg"));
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
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(Form->CSuffixLength, Qt::Key_Up);
        QCOMPARE(Form->ESuffixLength->text(), QStringLiteral("16"));
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b-ZZZZZZZZZZZZZZZZ!.jpg"));
        Form->ESuffixStart->clear();
        Form->ESuffixEnd->clear();
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(Form->CSuffixLength, Qt::Key_Down);
        QCOMPARE(Form->ESuffixLength->text(), QStringLiteral("0"));
        QCOMPARE(Form->ENewName->text(), QStringLiteral("a.b.jpg"));
        Form->reject();
    }

    void ignoreAndOkGivesNo()
    {
        Open(QStringLiteral("bild.jpg"));
        Form->MIgnore->click();
        QTest::keyClick(Form->MIgnore, Qt::Key_Return);
        QCOMPARE(Form->result(), int(OverwriteResult::No));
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
        Open(QStringLiteral("bild.jpg"));
        QTest::keyClick(Form->ESuffixStart, Qt::Key_Escape);
        QCOMPARE(Form->result(), int(OverwriteResult::Cancel));
    }

    void extendTwiceGoesBack()
    {
        Open(QStringLiteral("bild.jpg"));
        Form->BExtend->click();
        QCOMPARE(Form->OuterWidth(), 501);
        QCOMPARE(Form->BExtend->text(), QStringLiteral("Standard &<<"));
        Form->BExtend->click();
        QCOMPARE(Form->OuterWidth(), 285);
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
        QCOMPARE(Form->OuterWidth(), 501);
        QVERIFY(Form->MIgnore->isChecked());
        QCOMPARE(Form->ENewName->text(), QStringLiteral("other.jpg"));
        Form->BOK->click();
        QCOMPARE(Form->result(), int(OverwriteResult::No));
    }

    void tabOrderFollowsTheChoices()
    {
        const QList<QWidget*> want = {Form->MOverwrite, Form->MCreateSuffix, Form->MRename,      Form->MIgnore,
                                      Form->ENewName,   Form->BExtend,       Form->BOK,          Form->ESuffixStart,
                                      Form->ESuffixLength, Form->ESuffixEnd, Form->CSuffixLength, Form->GNumbers,
                                      Form->GHex,       Form->GLetters,      Form->GAll,         Form->BGenerate,
                                      Form->GCapitals,  Form->BShowDest};
        QList<QWidget*> chain;
        QWidget* w = Form->MOverwrite;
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
        QCOMPARE(Form->ENewName->text(), QStringLiteral("gone-47.jpg"));
        Form->reject();
        QCOMPARE(Form->result(), int(OverwriteResult::Cancel));
    }
};

QTEST_MAIN(OverwriteFormTest)
#include "OverwriteFormTest.moc"
