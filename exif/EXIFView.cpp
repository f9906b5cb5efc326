#include "exif/EXIFView.h"

#include "exif/ExifSummary.h"
#include "imagelist/ImageHost.h"
#include "widgets/Font.h"
#include "widgets/FormScale.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowFrame.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace {

constexpr int ClientWidth = 233;
constexpr int ClientHeight = 271;
constexpr int InfoTop = 43;
constexpr int LabelLeft = 28;
constexpr int HeaderRightGap = 3;  // room right of the longest header line
constexpr int DesignLineHeight = 13;
constexpr int MaxValueLength = 255;
// The longest header lines of ordinary photos, which the designed width holds in the 11-px
// font it was laid out for: a camera's file name with the date, and a full set of settings.
constexpr const char16_t* WidestHeaders[] = {u"IMG_0001.JPG: 24.12.2004 18:30:05",
                                             u"F2.8, 1/250 s, 18.0 mm, ISO 1600, Auto-Blitz"};

// Hands the drawing of each line back to the form.
class TInfoDelegate : public QStyledItemDelegate {
public:
    explicit TInfoDelegate(TEXIFForm* form) : QStyledItemDelegate(form), Form(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        Form->InfoDrawItem(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Lines have a fixed height, and no width that would call for a horizontal scroll bar.
        return {0, std::max(widgets::Scaled(DesignLineHeight, Form->LayoutScale), option.fontMetrics.height())};
    }

private:
    TEXIFForm* Form;
};

QLabel* MakeLabel(QWidget* parent, int top)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // texts come from files and must not be read as markup
    label->move(LabelLeft, top);
    return label;
}

}  // namespace

// A tool window on top whose only border icon is the close box.
TEXIFForm::TEXIFForm(QWidget* parent, const TImageHost& host) : widgets::TToolWindow(parent), Host(host)
{
    Reader = std::make_unique<base::THandBack<exif::ExifSummary>>(this);
    setWindowTitle(QStringLiteral("EXIF-Informationen"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void TEXIFForm::BuildControls()
{
    resize(ClientWidth, ClientHeight);

    BMenu = new QToolButton(this);
    BMenu->setAutoRaise(true);
    BMenu->setGeometry(0, 0, 25, 41);
    BMenu->setFocusPolicy(Qt::NoFocus);

    LDateTime = MakeLabel(this, 0);
    LCamera = MakeLabel(this, 14);
    LSettings = MakeLabel(this, 28);

    Info = new QListWidget(this);
    Info->setGeometry(0, InfoTop, ClientWidth, ClientHeight - InfoTop);
    Info->setFrameShape(QFrame::NoFrame);
    Info->setUniformItemSizes(true);
    Info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Info->setItemDelegate(new TInfoDelegate(this));

    Popup = new QMenu(this);
    MHideUnknownTags = Popup->addAction(QStringLiteral("Unbekannte Felder &ausblenden"));
    MHideUnknownTags->setCheckable(true);
    MSortTags = Popup->addAction(QStringLiteral("Felder &sortieren"));
    MSortTags->setCheckable(true);

    connect(BMenu, &QToolButton::clicked, this, &TEXIFForm::BMenuClick);
    connect(Popup, &QMenu::aboutToShow, this, &TEXIFForm::PopupPopup);
    connect(MHideUnknownTags, &QAction::triggered, this, &TEXIFForm::MHideUnknownTagsClick);
    connect(MSortTags, &QAction::triggered, this, &TEXIFForm::MSortTagsClick);

    // The form sees keys before its controls: the list would take E for its type-ahead search.
    KeysFirst(Info);
    KeysFirst(BMenu);
    // The keys the window gets go to its list.
    setFocusProxy(Info);

    FormCreate();
}

void TEXIFForm::FormCreate()
{
    widgets::TakeParentFont(*this);
    // Everything was placed for an 11-px font; with a larger one the window and its columns
    // grow by one factor, so the header lines keep their spacing and the values their room.
    // Wider, too, where the header lines of an ordinary photo would not fit the designed width.
    const QFontMetrics metrics(font());
    std::vector<widgets::CaptionRoom> rooms;
    for (const char16_t* header : WidestHeaders)
        rooms.push_back({metrics.horizontalAdvance(QString::fromUtf16(header)), ClientWidth - LabelLeft});
    LayoutScale = widgets::FormScale(rooms, metrics.height());
    const auto at = [this](int designed) { return widgets::Scaled(designed, LayoutScale); };
    BMenu->setGeometry(widgets::Scaled(QRect(0, 0, 25, 41), LayoutScale));
    for (QLabel* label : {LDateTime, LCamera, LSettings})
        label->move(at(LabelLeft), at(label->y()));
    resize(at(ClientWidth), at(ClientHeight));
    // A hidden window gets no resize event; the list must stand in place before it is shown.
    Info->setGeometry(0, at(InfoTop), width(), height() - at(InfoTop));
    PlaceOnScreen();

    const QPixmap glyph(QStringLiteral(":/EXIFLOGO.png"));
    if (!glyph.isNull()) {
        BMenu->setIcon(glyph);
        BMenu->setIconSize(glyph.size());
    }
    HideUnknown = true;
    UpdateInfo();
}

void TEXIFForm::PlaceOnScreen()
{
    const QWidget* main = parentWidget();
    const QScreen* screen = main ? main->screen() : this->screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QMargins frame = widgets::WindowFrame(this);
    // A screen too low for the window with a large font keeps its bottom edge in sight.
    if (frame.top() + height() + frame.bottom() > area.height())
        resize(width(), std::max(widgets::Scaled(InfoTop, LayoutScale), area.height() - frame.top() - frame.bottom()));
    const int outerWidth = frame.left() + width() + frame.right();
    move({area.right() + 1 - outerWidth, area.top()});
}

void TEXIFForm::FitTheHeader()
{
    // A phone's file names are long: the window grows to show its header lines whole, as far
    // as the screen allows, keeping its right edge where it is. It never shrinks on its own.
    const QWidget* main = parentWidget();
    const QScreen* screen = main ? main->screen() : this->screen();
    int needed = 0;
    for (const QLabel* label : {LDateTime, LCamera, LSettings})
        needed = std::max(needed, label->x() + label->width() + widgets::Scaled(HeaderRightGap, LayoutScale));
    if (!screen || needed <= width())
        return;
    const QRect area = screen->geometry();
    const QMargins frame = widgets::WindowFrame(this);
    const int widest = area.width() - frame.left() - frame.right();
    const int grown = std::min(needed, widest);
    if (grown <= width())
        return;
    const int left = std::max(area.left(), pos().x() - (grown - width()));
    resize(grown, height());
    move(left, pos().y());
}

void TEXIFForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (InfoStale)
        ReadFileShown();
}

void TEXIFForm::UpdateInfo()
{
    FileShown = Host.RenderedFile();
    ReadFileShown();
}

void TEXIFForm::ListChanged()
{
    // Deleting the marked files erases row after row, and the main window then shows its next
    // picture: one look at the list once they are through, not one through the whole list per row.
    if (ListLookDue)
        return;
    ListLookDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            ListLookDue = false;
            FollowList();
        },
        Qt::QueuedConnection);
}

void TEXIFForm::FollowList()
{
    if (FileShown.isEmpty())
        return;
    const imagelist::TImageList& list = Host.ImageList();
    const std::vector<imagelist::ImageEntry>& entries = list.Entries();
    const auto isShown = [this](const imagelist::ImageEntry& e) {
        return FileShown.size() == e.Folder.size() + e.Name.size() && FileShown.startsWith(e.Folder)
               && FileShown.endsWith(e.Name);
    };
    if (std::any_of(entries.begin(), entries.end(), isShown))
        return;
    FileShown = list.IsEmpty() ? QString() : list.At(std::clamp(list.CurrentIndex(), 0, list.Count() - 1)).FullPath();
    ReadFileShown();
}

void TEXIFForm::ReadFileShown()
{
    if (!isVisible()) {
        InfoStale = true;
        return;
    }
    InfoStale = false;
    // A local file is read long before this; one on a slow share comes when it is read.
    constexpr int WaitForFileMs = 8;
    std::optional<exif::ExifSummary> summary =
        Reader->Run([file = FileShown, hideUnknown = HideUnknown,
                     sortTags = SortTags] { return exif::SummarizeExif(file, hideUnknown, sortTags); },
                    [this](const exif::ExifSummary& read) { ShowInfo(read); }, WaitForFileMs);
    if (summary)
        ShowInfo(*summary);
}

void TEXIFForm::ShowInfo(const exif::ExifSummary& summary)
{

    for (auto [label, text] : {std::pair{LDateTime, &summary.DateTimeLine}, std::pair{LCamera, &summary.CameraLine},
                               std::pair{LSettings, &summary.SettingsLine}}) {
        label->setText(*text);
        label->adjustSize();
    }
    FitTheHeader();

    const QFontMetrics metrics(Info->font());
    NameColumnWidth = 0;
    QStringList lines;
    lines.reserve(qsizetype(summary.Lines.size()));
    for (const exif::ExifListLine& line : summary.Lines) {
        NameColumnWidth = std::max(NameColumnWidth, metrics.horizontalAdvance(line.Name));
        lines.append(line.Text);
    }
    Info->clear();
    Info->addItems(lines);
    repaint();
}

void TEXIFForm::InfoDrawItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const qsizetype split = text.indexOf(u'=');
    const QString name = split < 0 ? text : text.left(split);
    const QString value = split < 0 ? QString() : text.mid(split + 1, MaxValueLength);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QRect rect = option.rect;
    painter->save();
    painter->fillRect(rect, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    const int nameLeft = widgets::Scaled(2, LayoutScale);
    const int valueLeft = NameColumnWidth + widgets::Scaled(5, LayoutScale);
    painter->drawText(QRect(rect.left() + nameLeft, rect.top(), rect.width(), rect.height()), flags, name);
    painter->drawText(QRect(rect.left() + valueLeft, rect.top(), rect.width(), rect.height()), flags, value);
    painter->restore();
}

void TEXIFForm::BMenuClick()
{
    Popup->popup(mapToGlobal(QPoint(BMenu->width(), 0)));
}

void TEXIFForm::PopupPopup()
{
    MHideUnknownTags->setChecked(HideUnknown);
    MSortTags->setChecked(SortTags);
}

void TEXIFForm::MHideUnknownTagsClick()
{
    HideUnknown = !HideUnknown;
    ReadFileShown();
}

void TEXIFForm::MSortTagsClick()
{
    SortTags = !SortTags;
    ReadFileShown();
}

bool TEXIFForm::FormKeyPress(const QString& text)
{
    if (text.toUpper() != u"E")
        return false;
    setVisible(!isVisible());
    return true;
}

bool TEXIFForm::HandleKey(const QKeyEvent& event)
{
    if (FormKeyPress(event.text()))
        return true;
    switch (event.key()) {
    case Qt::Key_Escape:
        // The close box's key.
        close();
        return true;
    default:
        return false;  // the list's own scrolling and type-ahead
    }
}

void TEXIFForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!Info)
        return;
    // Info is anchored to all four sides.
    const int top = widgets::Scaled(InfoTop, LayoutScale);
    Info->setGeometry(0, top, width(), std::max(0, height() - top));
}

TEXIFForm::~TEXIFForm() = default;
