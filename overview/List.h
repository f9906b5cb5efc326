#pragma once

#include "widgets/ToolWindow.h"
#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <QWidget>

class QKeyEvent;
class QListView;
class QPainter;
class TImageHost;
class TListForm;

// The rows of the overview, read straight from the main window's list: row i is
// Host.ImageList().At(i). Holds no copy, so a rebuilt list needs Reset().
class TListModel : public QAbstractListModel {
    Q_OBJECT

public:
    TListModel(QObject* parent, const TImageHost& host) : QAbstractListModel(parent), Host(host) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // The display text of a row is the entry's full path.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // Tells the view that the whole list was replaced.
    void Reset();
    // Tells the view that the entry at `row` has left the list.
    void RowRemoved(int row);

private:
    [[nodiscard]] int ImageCount() const;

    const TImageHost& Host;
    // The number of rows the view was told about; it follows the list at every reset.
    int Rows = 0;
};

// Draws every row through the form's ListBoxDrawItem, at the form's fixed row height.
class TListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TListDelegate(TListForm* form);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TListForm* Form;
};

// The overview tool window: one row per image of the main window's list, with its number,
// its mark and its name (or full path). Choosing a row shows that image.
class TListForm : public widgets::TToolWindow {
    Q_OBJECT

public:
    // `host` is the main window whose list the rows show; CreateWindows hands it over.
    TListForm(QWidget* parent, TImageHost& host);
    ~TListForm() override;

    // How much wider than designed the columns stand, so that the numbers and marks fit the
    // font taken over from the main window; 1 for the 11-px font. Set once, with the controls.
    double LayoutScale = 1.0;
    int RowHeight = 16;  // 16 at LayoutScale 1

    QListView* ListBox = nullptr;  // both made with the controls
    TListModel* Model = nullptr;
    // Where the grey full path starts in name mode: the widest name plus 38 (at LayoutScale 1).
    int PathColumn = 38;

    // Rebuilds every row from the main window's list and selects the current one.
    void FillList();
    // Selects row `index` (none when outside the list) without showing that image again.
    void SelectRow(int index);
    // Drops row `row` after its entry left the list.
    void RemoveRow(int row);
    // Repaints the rows after marks or the path display changed.
    void RepaintList();

    // Shows the image of the row the user chose.
    void ListBoxClick(int row);
    // Draws row `index` into `rect`; `selected` is the highlighted row.
    void ListBoxDrawItem(QPainter* painter, int index, const QRect& rect, bool selected);
    // The window's keys: Enter and Esc hide it, Space marks, Delete removes, P switches the
    // path display. True when the key was one of them; modifiers are not looked at.
    bool FormKeyDown(int key);
    // Drops the current entry from the list (the file stays on disk).
    void RemoveCurrent();

protected:
    void BuildControls() override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    [[nodiscard]] int ImageCount() const;
    // FormKeyDown; true when it took the key. Every other key is the list's navigation.
    bool HandleKey(const QKeyEvent& event) override;

    TImageHost& Host;
    // Set while the program itself moves the selection, so that only the user's choices
    // show an image.
    bool SelectingRow = false;
    // The outer width: as designed, or wider where the window manager's title bar needs it.
    int OuterWidth = 185;
    // Sizes the window to its outer size and puts it where it covers neither the main
    // window's status line nor its message line.
    void PlaceOnScreen() override;
};
