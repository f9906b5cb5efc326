#pragma once

#include "base/HandBack.h"
#include "exif/ExifSummary.h"
#include "widgets/ToolWindow.h"

#include <QWidget>

#include <memory>

class QAction;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QToolButton;
class TImageHost;

// The EXIF tool window: the date, camera and exposure settings of the photo the main window
// rendered last, and the list of its EXIF entries as a name column and a value column.
class TEXIFForm : public widgets::TToolWindow {
    Q_OBJECT

public:
    // `host` is the main window whose rendered file is shown; CreateWindows hands it over.
    TEXIFForm(QWidget* parent, const TImageHost& host);
    ~TEXIFForm() override;

    // Rebuilds the headers and the list from the main window's rendered file; runs at every
    // render. The file is read on a worker, and only while the window is shown (a hidden one
    // reads it when it is shown): a file on a slow or dead share must not hold the keys.
    void UpdateInfo();
    // The image list changed (replaced, a row erased). A file that is no longer in the list
    // under the path the window shows (a move gave it a new place, another list came) gives
    // way to the list's current entry, which the main window shows.
    void ListChanged();

    // Draws one line of Info: the name at the left, the value behind the widest name.
    void InfoDrawItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // The controls, made when the window is first shown.
    QToolButton* BMenu = nullptr;
    QLabel* LDateTime = nullptr;
    QLabel* LCamera = nullptr;
    QLabel* LSettings = nullptr;
    QListWidget* Info = nullptr;
    QMenu* Popup = nullptr;
    QAction* MHideUnknownTags = nullptr;
    QAction* MSortTags = nullptr;

    // How much larger than designed the window is drawn, for the font it takes over from the
    // main window; 1 for the 11-px font it was laid out for. Set once, with the controls.
    double LayoutScale = 1.0;

    bool HideUnknown = true;
    bool SortTags = false;    // whether Info keeps its lines ordered by name
    int NameColumnWidth = 0;  // pixel width of the widest listed name

    void BMenuClick();
    void PopupPopup();
    void MHideUnknownTagsClick();
    void MSortTagsClick();
    // Toggles the window for the key E; true when the key was used.
    bool FormKeyPress(const QString& text);

protected:
    void BuildControls() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    // FormKeyPress or Esc (both hide the window); true when one of them took it. Every other
    // key is the list's.
    bool HandleKey(const QKeyEvent& event);
    // Puts the window, its frame included, into the top right corner of the screen.
    void PlaceOnScreen() override;
    // Widens the window to the header lines it shows, within the screen.
    void FitTheHeader();

    // Puts what was read from a file into the labels and the list.
    void ShowInfo(const exif::ExifSummary& summary);

    // Reads FileShown on a worker and shows what it holds; only while the window is shown.
    void ReadFileShown();
    // What ListChanged does, once the changes of a burst are through.
    void FollowList();
    bool ListLookDue = false;

    QString FileShown;      // the file the window shows, or reads once shown
    bool InfoStale = true;  // the file changed while the window was hidden
    std::unique_ptr<base::THandBack<exif::ExifSummary>> Reader;

    const TImageHost& Host;
};
