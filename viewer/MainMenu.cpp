/*
 * Builds the popup menu once, in the constructor, and binds its items to handlers of the main
 * window. The same actions are added to the window, so one action serves both the click and the
 * key. The menu keeps no state of its own that counts: marks and the enabled state are copied from
 * the window's fields by PopupPopup, which runs just before the popup shows. An event filter on
 * the popup and its two submenus decides whether a typed letter picks an item of the open menu or
 * goes to the window's shortcuts.
 */
#include "viewer/MainMenu.h"

#include "viewer/Main.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

QAction* TMainMenu::AddItem(QMenu* menu, const QString& caption, const QString& shownKey,
                            const QList<QKeySequence>& keys, void (TMainForm::*onClick)())
{
    // The key column shows the German key names; the tab makes the style draw them there.
    QAction* item = menu->addAction(shownKey.isEmpty() ? caption : caption + u'\t' + shownKey);
    // These keys are what fires; the text after the tab is only shown. A changed key needs both
    // arguments changed.
    item->setShortcuts(keys);
    // Not Qt::WindowShortcut: Qt lets those fire while a tool window of ours is active, so
    // Esc there would end the program and F8 ask to delete a file.
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Connected to triggered, not toggled: setChecked in PopupPopup emits only toggled, so
    // refreshing the marks never runs a handler.
    connect(item, &QAction::triggered, &Window, onClick);
    Window.addAction(item);  // the key works while the menu is closed
    return item;
}

TMainMenu::TMainMenu(TMainForm& window) : QObject(&window), Window(window)
{
    Popup = new QMenu(&window);
    connect(Popup, &QMenu::aboutToShow, this, &TMainMenu::PopupPopup);
    MPrevImage = AddItem(Popup, QStringLiteral("&Vorheriges Bild"), QStringLiteral("BildAuf"), {Qt::Key_PageUp},
                         &TMainForm::MPrevImageClick);
    MNextImage = AddItem(Popup, QStringLiteral("&Nächstes Bild"), QStringLiteral("BildAb"), {Qt::Key_PageDown},
                         &TMainForm::MNextImageClick);
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter with
    // KeypadModifier, so the item needs both.
    MList = AddItem(Popup, QStringLiteral("Übersichts&fenster"), QStringLiteral("Enter"),
                    {Qt::Key_Return, QKeySequence(Qt::KeypadModifier | Qt::Key_Enter)}, &TMainForm::MListClick);
    MShowEXIF = AddItem(Popup, QStringLiteral("&EXIF-Informationen ..."), QStringLiteral("E"), {Qt::Key_E},
                        &TMainForm::MShowEXIFClick);
    N5 = Popup->addSeparator();
    MReOpen = AddItem(Popup, QStringLiteral("Bild oder Ordner &öffnen"), QStringLiteral("Rück"), {Qt::Key_Backspace},
                      &TMainForm::MReOpenClick);
    MSearch = AddItem(Popup, QStringLiteral("Bilddateien suchen ..."), QStringLiteral("Tab"), {Qt::Key_Tab},
                      &TMainForm::MSearchClick);
    N2 = Popup->addSeparator();
    MSelect = AddItem(Popup, QStringLiteral("Au&sgewählt"), QStringLiteral("Leerzeichen"), {Qt::Key_Space},
                      &TMainForm::MSelectClick);
    MSelect->setCheckable(true);
    // Takes entries out of the list only: its handler ends in RemoveSelected(false), while that of
    // MSelDelete passes true and deletes the files as well.
    MRemove = AddItem(Popup, QStringLiteral("Aus Liste &löschen"), QStringLiteral("Entf"), {Qt::Key_Delete},
                      &TMainForm::MRemoveClick);
    MSelectModify = Popup->addMenu(QStringLiteral("Auswahl &modifizieren"));
    MSelectAll = AddItem(MSelectModify, QStringLiteral("&Alle auswählen"), QStringLiteral("Strg+A"),
                         {QKeySequence(Qt::CTRL | Qt::Key_A)}, &TMainForm::MSelectAllClick);
    MSelectNone = AddItem(MSelectModify, QStringLiteral("&Nichts auswählen"), QStringLiteral("Strg+D"),
                          {QKeySequence(Qt::CTRL | Qt::Key_D)}, &TMainForm::MSelectNoneClick);
    MSelectInvert = AddItem(MSelectModify, QStringLiteral("Auswahl &umkehren"), QStringLiteral("Umsch+Strg+I"),
                            {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_I)}, &TMainForm::MSelectInvertClick);
    MOperations = Popup->addMenu(QStringLiteral("Auswahl-&Operationen"));
    MSelDelete = AddItem(MOperations, QStringLiteral("&Löschen"), QStringLiteral("F8"), {Qt::Key_F8},
                         &TMainForm::MSelDeleteClick);
    MSelCopy = AddItem(MOperations, QStringLiteral("In Ordner &kopieren"), QStringLiteral("F5"), {Qt::Key_F5},
                       &TMainForm::MSelCopyClick);
    MSelMove = AddItem(MOperations, QStringLiteral("In Ordner &verschieben"), QStringLiteral("F6"), {Qt::Key_F6},
                       &TMainForm::MSelMoveClick);
    N4 = MOperations->addSeparator();
    MSetFolder = AddItem(MOperations, QStringLiteral("&Ordner auswählen ..."), QStringLiteral("F7"), {Qt::Key_F7},
                         &TMainForm::MSetFolderClick);
    MSelSave = AddItem(MOperations, QStringLiteral("Als Liste &speichern .."), QStringLiteral("F2"), {Qt::Key_F2},
                       &TMainForm::MSelSaveClick);
    N1 = Popup->addSeparator();
    MZoom = AddItem(Popup, QStringLiteral("Auf Bildschirm &zoomen"), QStringLiteral("Z"), {Qt::Key_Z},
                    &TMainForm::MZoomClick);
    MShowStatus = AddItem(Popup, QStringLiteral("S&tatus anzeigen"), QStringLiteral("S"), {Qt::Key_S},
                          &TMainForm::MShowStatusClick);
    MNiceText = AddItem(Popup, QStringLiteral("Status t&ransparent anzeigen"), QStringLiteral("T"), {Qt::Key_T},
                        &TMainForm::MNiceTextClick);
    MFullPath = AddItem(Popup, QStringLiteral("Vollständigen &Pfad anzeigen"), QStringLiteral("P"), {Qt::Key_P},
                        &TMainForm::MFullPathClick);
    MSelectedOnly = AddItem(Popup, QStringLiteral("Nur &ausgewählte Bilder anzeigen"), QStringLiteral("O"), {Qt::Key_O},
                            &TMainForm::MSelectedOnlyClick);
    MQuality =
        AddItem(Popup, QStringLiteral("Hohe &Qualität"), QStringLiteral("Q"), {Qt::Key_Q}, &TMainForm::MQualityClick);
    MRedraw =
        AddItem(Popup, QStringLiteral("Neu&zeichnen"), QStringLiteral("R"), {Qt::Key_R}, &TMainForm::MRedrawClick);
    N3 = Popup->addSeparator();
    MQuit = AddItem(Popup, QStringLiteral("&Beenden"), QStringLiteral("Esc"), {Qt::Key_Escape}, &TMainForm::MQuitClick);
    // With MSelect above, these are the items PopupPopup sets a mark on. One added there must be
    // made checkable too, or its mark never shows.
    for (QAction* item : {MList, MShowEXIF, MZoom, MShowStatus, MNiceText, MFullPath, MSelectedOnly, MQuality})
        item->setCheckable(true);
    // An open submenu receives the keys itself, so a filter on Popup alone would miss the access
    // letters of the submenus.
    for (QMenu* menu : {Popup, MSelectModify, MOperations})
        menu->installEventFilter(this);
}

namespace {

// Whether `key` is the access letter of an item of `menu` ("s" for "Au&sgewählt"), which the
// open menu answers itself: it picks the item and closes.
bool IsAccessLetter(const QMenu& menu, const QKeyEvent& key)
{
    // Chords stay shortcuts: Ctrl+A in the open selection submenu is not taken for the A of "&Alle
    // auswählen".
    const Qt::KeyboardModifiers chordKeys = Qt::ControlModifier | Qt::MetaModifier;
    // Function keys carry no text, and Space, Esc and Tab are neither letter nor digit, so they
    // remain shortcuts while the menu is open.
    if ((key.modifiers() & chordKeys) || key.text().size() != 1 || !key.text().at(0).isLetterOrNumber())
        return false;
    // Qt's key codes for letters are those of the capitals: a typed "ö" becomes "Ö", which equals
    // the key of "&öffnen".
    const QChar letter = key.text().at(0).toUpper();
    const QList<QAction*> items = menu.actions();
    return std::any_of(items.begin(), items.end(), [letter](const QAction* item) {
        // The mnemonic is Alt plus the letter, so only its key part is compared. Captions without
        // "&", such as the search item's, and separators give an empty sequence and are passed
        // over.
        const QKeySequence access = QKeySequence::mnemonic(item->text());
        return item->isVisible() && !access.isEmpty() && access[0].key() == Qt::Key(letter.unicode());
    });
}

}  // namespace

bool TMainMenu::eventFilter(QObject* watched, QEvent* e)
{
    // The window's keys work while its menu is open (its shortcuts count the menu as part of
    // the window), but a letter that picks an item of the open menu is the menu's: without
    // this, S there would switch the status line instead of picking "Au&sgewählt".
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && IsAccessLetter(*menu, *static_cast<QKeyEvent*>(e))) {
            // Accepting the override keeps Qt from matching shortcuts; the key then reaches the
            // menu as an ordinary press. T thus picks "S&tatus anzeigen" in the open popup, but
            // runs MNiceText while it is closed.
            e->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

void TMainMenu::PopupPopup()
{
    const TMainForm& w = Window;
    // The window pointers may be null, which counts as not visible.
    MList->setChecked(w.ListWindow && w.ListWindow->isVisible());
    MShowEXIF->setChecked(w.EXIFWindow && w.EXIFWindow->isVisible());
    const bool any = w.List.Count() > 0;
    MSelect->setEnabled(any);
    // The test of `any` must come first: an empty list has no current entry for At to return.
    MSelect->setChecked(any && w.List.At(w.List.CurrentIndex()).Selected);
    // Qt flips a checkable item's mark by itself when it is triggered; copying the flags here
    // brings the marks back in line with what the handlers really set.
    MZoom->setChecked(w.ZoomToScreen);
    MShowStatus->setChecked(w.ShowStatus);
    MNiceText->setChecked(w.NiceText);
    MFullPath->setChecked(w.FullPath);
    MSelectedOnly->setChecked(w.SelectedOnly);
    MQuality->setChecked(w.HighQuality);
}
