#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class TMainForm;

// The main window's popup menu: its items, their keys, their enabled and checked states and
// the access letters the open menu keeps for itself. Each item's key works while the main
// window or the menu has the focus, also while the menu is closed; each item runs the main
// window's handler of the same name (MNextImage -> MNextImageClick).
class TMainMenu : public QObject {
    Q_OBJECT

public:
    explicit TMainMenu(TMainForm& window);

    // Refreshes the items' enabled and checked states from the window: before the menu opens
    // and before a key is matched to an item, so that a disabled item's key does nothing.
    void PopupPopup();

    QMenu* Popup = nullptr;
    QAction* MPrevImage = nullptr;
    QAction* MNextImage = nullptr;
    QAction* MList = nullptr;
    QAction* MShowEXIF = nullptr;
    QAction* N5 = nullptr;
    QAction* MReOpen = nullptr;
    QAction* MSearch = nullptr;
    QAction* N2 = nullptr;
    QAction* MSelect = nullptr;
    QAction* MRemove = nullptr;
    QMenu* MSelectModify = nullptr;
    QAction* MSelectAll = nullptr;
    QAction* MSelectNone = nullptr;
    QAction* MSelectInvert = nullptr;
    QMenu* MOperations = nullptr;
    QAction* MSelDelete = nullptr;
    QAction* MSelCopy = nullptr;
    QAction* MSelMove = nullptr;
    QAction* N4 = nullptr;
    QAction* MSetFolder = nullptr;
    QAction* MSelSave = nullptr;
    QAction* N1 = nullptr;
    QAction* MZoom = nullptr;
    QAction* MShowStatus = nullptr;
    QAction* MNiceText = nullptr;
    QAction* MFullPath = nullptr;
    QAction* MSelectedOnly = nullptr;
    QAction* MQuality = nullptr;
    QAction* MRedraw = nullptr;
    QAction* N3 = nullptr;
    QAction* MQuit = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QAction* AddItem(QMenu* menu, const QString& caption, const QString& shownKey, const QList<QKeySequence>& keys,
                     void (TMainForm::*onClick)());

    TMainForm& Window;
};
