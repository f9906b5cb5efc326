#pragma once

#include "fileops/Suffix.h"
#include "widgets/BuiltOnShow.h"
#include "widgets/KeysFirst.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TPreviewForm;

// How the name-conflict dialog ended.
enum class OverwriteResult {
    Cancel = 0,  // stop the whole run (Escape); also what a plain reject() gives
    Yes = 1,     // go on with FileName
    No = 2,      // skip this file
};

// A small up-down control that steps a number within a range, without wrapping around; it
// shows no number itself but drives the edit field it is bound to.
class TUpDown : public QWidget {
    Q_OBJECT

public:
    TUpDown(int min, int max, int position, QWidget* parent = nullptr);

    [[nodiscard]] int Position() const { return Pos; }
    void SetPosition(int position);

signals:
    void PositionChanged(int position);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int Min;
    int Max;
    int Pos;
    QToolButton* Up;
    QToolButton* Down;
};

// The name-conflict dialog: a file of the same name exists in the target folder. Offers to
// overwrite it, to use a generated or a typed name, or to skip the file; Escape cancels.
// Created once and only hidden between conflicts, so every choice lasts the run.
class TOverwriteForm : public widgets::TKeysFirst<widgets::TBuiltOnShow<QDialog>> {
    Q_OBJECT

public:
    // `parent` is the main window, whose font the dialog takes.
    explicit TOverwriteForm(QWidget* parent);
    ~TOverwriteForm() override;

    // The preview that "Zeigen" opens; handed over by CreateWindows, null for none.
    TPreviewForm* PreviewWindow = nullptr;

    // The designed outer widths of the two views; the window's frame takes FrameWidth of
    // them. The client area, and everything in it, is drawn at LayoutScale times its design.
    static constexpr int StandardWidth = 285;
    static constexpr int ExtendedWidth = 501;
    static constexpr int FrameWidth = 8;
    static constexpr int ClientHeight = 274;

    // How much larger than designed the dialog is drawn, so that its captions fit the font it
    // takes over from the main window; 1 for the 11-px font it was laid out for. Set once,
    // with the controls.
    double LayoutScale = 1.0;

    int DotPos = 0;        // position of the last "." in FileName, counted from 1; 0 for none
    QString SourceFolder;  // set by the caller: the source file's folder
    QString TargetFolder;  // set by the caller: the folder the file is to go into
    QString FileName;      // set by the caller: the conflicting name; afterwards the name to use
    // The source file's own name, when FileName is another name that conflicts as well;
    // empty means FileName.
    QString SourceName;
    // Set by the caller: what LDestInfo and LSourceInfo show of the two files, read away
    // from the GUI thread ("(1.234 Bytes)").
    QString DestInfo;
    QString SourceInfo;
    // The target file shown in LDestName, and the name the edit field shows unless typed over.
    QString DestPath;
    QString NameBehindField;

    // Where the random characters come from; a test may put a fixed sequence here.
    fileops::RandomIndex RandomIndex;

    [[nodiscard]] int OuterWidth() const { return width() + FrameWidth; }

    // The controls, made when the dialog is first shown.
    QLabel* Label1 = nullptr;
    QLabel* LDestName = nullptr;
    QLabel* LDestInfo = nullptr;
    QPushButton* BShowDest = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* LSourceName = nullptr;
    QLabel* LSourceInfo = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* DestBevel1 = nullptr;
    QFrame* DestBevel2 = nullptr;
    QFrame* SourceBevel1 = nullptr;
    QFrame* SourceBevel2 = nullptr;
    QFrame* ActionBevel = nullptr;
    QRadioButton* MOverwrite = nullptr;
    QRadioButton* MCreateSuffix = nullptr;
    QPushButton* BExtend = nullptr;
    QRadioButton* MRename = nullptr;
    QLineEdit* ENewName = nullptr;
    QRadioButton* MIgnore = nullptr;
    QPushButton* BOK = nullptr;
    QGroupBox* SettingsBox = nullptr;
    QLabel* LSuffixStart = nullptr;
    QLineEdit* ESuffixStart = nullptr;
    QLabel* LSuffixEnd = nullptr;
    QLineEdit* ESuffixEnd = nullptr;
    QLabel* LSuffixLength = nullptr;
    QLineEdit* ESuffixLength = nullptr;
    TUpDown* CSuffixLength = nullptr;
    QLabel* LCharacterType = nullptr;
    QRadioButton* GNumbers = nullptr;
    QLabel* LNumbers = nullptr;
    QRadioButton* GHex = nullptr;
    QLabel* LHex = nullptr;
    QRadioButton* GLetters = nullptr;
    QLabel* LLetters = nullptr;
    QRadioButton* GAll = nullptr;
    QLabel* LAll = nullptr;
    QCheckBox* GCapitals = nullptr;
    QPushButton* BGenerate = nullptr;

    void ModeChange();
    void BGenerateClick();
    void GenerateSuffix();
    // Puts `name` into ENewName in its shown form.
    void SetNewName(const QString& name);
    void BExtendClick();
    void BOKClick();
    void BShowDestClick();

    void reject() override;

protected:
    void BuildControls() override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // Esc ends the dialog from whichever control holds the focus.
    bool HandleKey(const QKeyEvent& e) override;

private:
    void FormCreate();
    void FormShow();
    void FormHide();
    [[nodiscard]] fileops::SuffixKind Kind() const;
};
