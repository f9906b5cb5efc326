#pragma once

#include "base/HandBack.h"
#include "imagelist/ImageEntry.h"
#include "search/SThread.h"
#include "widgets/BuiltOnShow.h"
#include "widgets/KeysFirst.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TImageHost;

// The modal search window: walks a folder tree for JPEG files by name on a worker thread
// and takes the results over as the main window's image list.
class TSearchForm : public widgets::TKeysFirst<widgets::TBuiltOnShow<QDialog>>, public TSearchView {
    Q_OBJECT

public:
    // `host` is the main window that takes the results over; CreateWindows hands it over.
    TSearchForm(QWidget* parent, TImageHost& host);
    ~TSearchForm() override;

    // The controls, made when the window is first shown.
    QLabel* LName = nullptr;
    QLineEdit* EName = nullptr;
    QRadioButton* CPFirst = nullptr;
    QRadioButton* CPAny = nullptr;
    QLabel* LPath = nullptr;
    QLineEdit* EPath = nullptr;
    QPushButton* BBrowse = nullptr;
    QCheckBox* CSubFolders = nullptr;
    QPushButton* BSearch = nullptr;
    QPushButton* BAccept = nullptr;
    QCheckBox* CSort = nullptr;
    QPushButton* BCancel = nullptr;
    QLabel* Info = nullptr;
    QListWidget* FileList = nullptr;
    QFileDialog* SetFolderDlg = nullptr;  // made at the first BBrowseClick, then kept
    // The folder picked there, by its own name (a name Qt shows with U+FFFD lists its folder).
    std::unique_ptr<base::THandBack<std::optional<QString>>> PickedFolder;

    // How much larger than designed the window is drawn, so that its captions fit the font it
    // takes over from the main window; 1 for the 11-px font it was laid out for. Set once.
    double LayoutScale = 1.0;

    // True from the start of a search until its thread's final report.
    bool Searching = false;
    // The running search; used for stop requests only while Searching is set. Guarded,
    // because the thread frees itself once it ends.
    QPointer<TSearchThread> SearchThread;
    // The folder listing of the next search; empty for the file system (a test stands in).
    std::function<std::vector<imagelist::FolderEntry>(const QString& path)> ListFolder;
    // How long a stopped search may take to end before the window gives up on it: a walk
    // stuck in a folder of a share that never answers cannot see the stop.
    static constexpr int AbandonSearchAfterMs = 500;

    void BSearchClick();
    void BAcceptClick();
    void BBrowseClick();
    // Handles Esc, seen before any control: stops a running search, otherwise closes the
    // window; and Enter on a focused button, which presses it. True when the key was used.
    bool FormKeyPress(int key);
    // One entry per row of FileList, in row order: the folder up to and including the last
    // separator, the name after it, both whole, unmarked.
    void FillEntries(std::vector<imagelist::ImageEntry>& entries) const;

    // Asks the running search to stop; one that has not ended AbandonSearchAfterMs later is
    // given up (SearchEnded as for a stop), and the window is free for the next search.
    void StopSearch();
    // Lets a running search go at once, without waiting for its thread and without letting
    // any more of its steps run. For the end of the program and of the window.
    void EndSearchNow();

    // The search's reports.
    void ShowSearchFolder(const QString& folder) override;
    void AddSearchResults(const QStringList& rows, const QStringList& shown) override;
    void SearchEnded(const QString& info, const QString& searchCaption) override;

protected:
    void BuildControls() override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool HandleKey(const QKeyEvent& e) override { return FormKeyPress(e.key()); }

private:
    void FormCreate();
    void FormResize();
    void FormShow();
    // Keeps every control at its distance to its anchored edges, then runs FormResize.
    void PlaceControls();
    // EPath shows a folder readably; PathFieldFolder gives that folder back while the text is
    // as shown, or the text as typed.
    void SetPathField(const QString& folder);
    [[nodiscard]] QString PathFieldFolder() const;
    void TakePickedFolder(const std::optional<QString>& folder);

    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    // Places a control at its design rectangle and keeps its distance to the anchored edges.
    template <typename Control>
    Control* Place(Control* control, QRect design, int anchors);
    struct Anchored {
        QWidget* Control;
        QRect Design;
        int Anchors;
    };
    // The window gives up on the search of `link` if it still runs.
    void AbandonSearch(const std::shared_ptr<TSearchLink>& link);

    TImageHost& Host;
    std::shared_ptr<TSearchLink> Link;  // the running search's, while Searching is set
    QString PathBehindField;
    std::vector<Anchored> Layout;  // design rectangles at LayoutScale
    QSize ScaledDesign;            // the designed client size at LayoutScale
};
