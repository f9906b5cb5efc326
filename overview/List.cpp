#include "overview/List.h"

#include "base/DiskNames.h"
#include "imagelist/ImageHost.h"
#include "imagelist/ImageList.h"
#include "overview/RowText.h"
#include "widgets/Font.h"
#include "widgets/FormScale.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowFrame.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int DesignedWidth = 185;
constexpr int DesignedHeight = 430;
// The columns of a row as designed for the 11-px font.
constexpr int NumberRight = 21;
constexpr int MarkLeft = 23;
constexpr int TextLeft = 30;
constexpr int DesignedRowHeight = 16;
// The main window's status line starts this far from the top of the screen, its message
// line ends this far from the bottom.
constexpr int StatusTop = 3;
constexpr int MessageBottom = 5;
// Between the window and the main window's texts.
constexpr int TextGap = 4;

// The width of the widest of many names. Shaping every name costs about 10 microseconds, a
// second for 100,000 names, so most names are estimated from cached advances instead: for
// Latin, Greek and Cyrillic text without combining marks a name is as wide as its characters
// plus the kerning of each neighbouring pair, give or take rounding and the odd ligature.
// Only the names that come close to the widest estimate are then measured for real.
class WidestNameFinder {
public:
    explicit WidestNameFinder(const QFont& font) : Exact(font), Metrics(font) { Advances.fill(-1); }

    [[nodiscard]] int Widest(const std::vector<imagelist::ImageEntry>& images)
    {
        int widest = 0;
        std::vector<std::pair<qreal, std::size_t>> estimates;
        estimates.reserve(images.size());
        qreal top = 0;
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (const std::optional<qreal> estimate = Estimate(base::ShownName(images[i].Name))) {
                estimates.emplace_back(*estimate, i);
                top = std::max(top, *estimate);
            } else {
                widest = std::max(widest, Exact.horizontalAdvance(base::ShownName(images[i].Name)));
            }
        }
        std::erase_if(estimates, [top](const auto& estimate) { return estimate.first < top - Tolerance; });
        if (estimates.size() > MeasuredCandidates) {
            std::nth_element(estimates.begin(), estimates.begin() + MeasuredCandidates, estimates.end(),
                             std::greater<>());
            estimates.resize(MeasuredCandidates);
        }
        for (const auto& [estimate, i] : estimates)
            widest = std::max(widest, Exact.horizontalAdvance(base::ShownName(images[i].Name)));
        return widest;
    }

private:
    static constexpr char16_t SimpleEnd = 0x0590;  // Latin, Greek, Cyrillic, Armenian
    static constexpr qreal Tolerance = 2.0;
    static constexpr std::size_t MeasuredCandidates = 64;

    [[nodiscard]] static bool IsSimple(char16_t c)
    {
        return c >= 0x20 && c < SimpleEnd && !(c >= 0x0300 && c < 0x0370);  // no combining marks
    }

    [[nodiscard]] std::optional<qreal> Estimate(const QString& name)
    {
        qreal width = 0;
        char16_t previous = 0;
        for (const QChar ch : name) {
            const char16_t c = ch.unicode();
            if (!IsSimple(c))
                return std::nullopt;
            width += Advance(c);
            if (previous != 0)
                width += Kerning(previous, c);
            previous = c;
        }
        return width;
    }

    [[nodiscard]] qreal Advance(char16_t c)
    {
        qreal& advance = Advances[c];
        if (advance < 0)
            advance = Metrics.horizontalAdvance(QString(QChar(c)));
        return advance;
    }

    [[nodiscard]] qreal Kerning(char16_t a, char16_t b)
    {
        const quint32 key = (quint32(a) << 16) | b;
        auto found = Kernings.constFind(key);
        if (found == Kernings.constEnd()) {
            const QChar pair[2] = {QChar(a), QChar(b)};
            found = Kernings.insert(key, Metrics.horizontalAdvance(QString(pair, 2)) - Advance(a) - Advance(b));
        }
        return *found;
    }

    QFontMetrics Exact;
    QFontMetricsF Metrics;
    std::array<qreal, SimpleEnd> Advances{};
    QHash<quint32, qreal> Kernings;
};

}  // namespace

// ---- Model ----

int TListModel::ImageCount() const
{
    return Host.ImageList().Count();
}

int TListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Rows;
}

QVariant TListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= ImageCount())
        return {};
    return base::ShownName(Host.ImageList().At(index.row()).FullPath());
}

void TListModel::Reset()
{
    beginResetModel();
    Rows = ImageCount();
    endResetModel();
}

void TListModel::RowRemoved(int row)
{
    // The entry is gone already; the view asks nothing of the vanishing row but its place.
    beginRemoveRows({}, row, row);
    --Rows;
    endRemoveRows();
}

// ---- Delegate ----

TListDelegate::TListDelegate(TListForm* form) : QStyledItemDelegate(form), Form(form) {}

void TListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Form->ListBoxDrawItem(painter, index.row(), option.rect, option.state.testFlag(QStyle::State_Selected));
}

QSize TListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The width does not matter: a top-to-bottom list stretches every row to the viewport.
    return {1, Form->RowHeight};
}

// ---- Form ----

TListForm::TListForm(QWidget* parent, TImageHost& host) : widgets::TToolWindow(parent), Host(host)
{
    setWindowTitle(QStringLiteral("Bildübersicht"));
}

TListForm::~TListForm() = default;

void TListForm::BuildControls()
{
    // As wide as designed, or as the title needs to be shown whole.
    OuterWidth = std::max(DesignedWidth, widgets::TitleBarWidth(windowTitle()));
    resize(OuterWidth, DesignedHeight);

    Model = new TListModel(this, Host);
    ListBox = new QListView(this);
    ListBox->setFrameShape(QFrame::NoFrame);
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One fixed row height lets the view place 100,000 rows without asking each one.
    ListBox->setUniformItemSizes(true);
    ListBox->setItemDelegate(new TListDelegate(this));
    ListBox->setModel(Model);
    KeysFirst(ListBox);
    // The keys the window gets go to its list.
    setFocusProxy(ListBox);
    connect(ListBox->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!SelectingRow && current.isValid())
                    ListBoxClick(current.row());
            });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox);

    FormCreate();
    // Placed before the window first appears: once it is on the screen, a position Qt gives
    // before the window manager has framed it counts as the window's own, not its frame's.
    PlaceOnScreen();
}

int TListForm::ImageCount() const
{
    return Host.ImageList().Count();
}

void TListForm::FormCreate()
{
    widgets::TakeParentFont(*this);
    // The columns were placed for an 11-px font; with a larger one they move apart by one
    // factor, so that a three-digit number and the mark keep their room.
    const QFontMetrics metrics(font());
    int widestNumber = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widestNumber = std::max(widestNumber, metrics.horizontalAdvance(QString(3, QChar(digit))));
    const widgets::CaptionRoom rooms[] = {{widestNumber, NumberRight},
                                          {metrics.horizontalAdvance(QStringLiteral("•")), TextLeft - MarkLeft}};
    LayoutScale = widgets::FormScale(rooms, metrics.height());
    RowHeight = widgets::Scaled(DesignedRowHeight, LayoutScale);
    FillList();
}

// Until the window is first shown there are no rows to follow the list: they are made from
// the list as it then stands.
void TListForm::FillList()
{
    if (!HasControls())
        return;
    const int widest = WidestNameFinder(font()).Widest(Host.ImageList().Entries());
    {
        const QScopedValueRollback quiet(SelectingRow, true);
        Model->Reset();
    }
    SelectRow(Host.ImageList().CurrentIndex());
    PathColumn = widest + widgets::Scaled(overview::PathColumnGap, LayoutScale);
}

void TListForm::SelectRow(int index)
{
    // The main window calls this after it has shown the image; a flag rather than blocking
    // the selection model's signals, because the view repaints the old and new row through
    // those same signals.
    if (!HasControls())
        return;
    const QScopedValueRollback quiet(SelectingRow, true);
    QItemSelectionModel* selection = ListBox->selectionModel();
    if (index < 0 || index >= Model->rowCount()) {
        selection->clear();
        return;
    }
    const QModelIndex row = Model->index(index);
    selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    ListBox->scrollTo(row);
}

void TListForm::RemoveRow(int row)
{
    if (!HasControls())
        return;
    // The view moves its selection off the vanishing row; that is no choice of the user.
    const QScopedValueRollback quiet(SelectingRow, true);
    Model->RowRemoved(row);
}

void TListForm::RepaintList()
{
    if (HasControls())
        ListBox->viewport()->update();
}

void TListForm::ListBoxClick(int row)
{
    Host.GoToImage(row);
}

void TListForm::ListBoxDrawItem(QPainter* painter, int index, const QRect& rect, bool selected)
{
    EnsureControls();
    const QPalette& palette = ListBox->palette();
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    if (index < 0 || index >= ImageCount()) {
        painter->restore();
        return;
    }

    const imagelist::ImageEntry& entry = Host.ImageList().At(index);
    const QFontMetrics metrics(painter->font());
    const int baseline = rect.top() + 1 + metrics.ascent();
    const auto drawAt = [&](int x, const QString& text) { painter->drawText(rect.left() + x, baseline, text); };

    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString number = overview::RowNumberText(index);
    const auto at = [this](int designed) { return widgets::Scaled(designed, LayoutScale); };
    drawAt(at(NumberRight) - metrics.horizontalAdvance(number), number);
    if (entry.Selected)
        drawAt(at(MarkLeft), QStringLiteral("•"));
    if (Host.ShowsFullPath()) {
        drawAt(at(TextLeft), base::ShownName(entry.FullPath()));
    } else {
        drawAt(at(TextLeft), base::ShownName(entry.Name));
        painter->setPen(selected ? palette.color(QPalette::Light) : palette.color(QPalette::Disabled, QPalette::Text));
        drawAt(PathColumn, base::ShownName(entry.FullPath()));
    }
    painter->restore();
}

bool TListForm::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        hide();
        return true;
    case Qt::Key_Space:
        Host.MSelectClick();
        return true;
    case Qt::Key_Delete:
        RemoveCurrent();
        return true;
    case Qt::Key_P:
        Host.MFullPathClick();
        return true;
    default:
        return false;
    }
}

void TListForm::RemoveCurrent()
{
    if (ImageCount() < 1)
        return;
    const int removed = Host.ImageList().CurrentIndex();
    if (removed < 0 || removed >= ImageCount())
        return;

    // The rows follow through RemoveRow, which the list's RowErased calls.
    Host.EraseEntry(removed);
    Host.GoToImage(Host.ImageList().CurrentIndex());
    SelectRow(Host.ImageList().CurrentIndex());
}

bool TListForm::HandleKey(const QKeyEvent& event)
{
    // Every other key is the list's own navigation, and the main window follows its row.
    return FormKeyDown(event.key());
}

void TListForm::PlaceOnScreen()
{
    const QWidget* main = parentWidget();
    const QScreen* screen = main ? main->screen() : this->screen();
    if (!screen)
        return;
    // The main window writes its status line along the top and its messages along the bottom,
    // both from the left, in the font this window took over; the EXIF window stands in the top
    // right corner. The overview goes to the left edge, just below the status line, and ends
    // above the message line on a screen too low for its designed height.
    const QRect area = screen->geometry();
    const int line = QFontMetrics(font()).height();
    const QMargins frame = widgets::WindowFrame(this);
    const int outerTop = area.top() + StatusTop + line + TextGap;
    const int messageTop = area.bottom() + 1 - line - MessageBottom;
    const int outerHeight = std::max(line * 4, std::min(DesignedHeight, messageTop - TextGap - outerTop));
    // The designed size is the outer size.
    resize(OuterWidth - frame.left() - frame.right(), outerHeight - frame.top() - frame.bottom());
    move({area.left(), outerTop});
}

void TListForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Scrolling to a row while hidden may not have taken effect.
    if (const QModelIndex current = ListBox->currentIndex(); current.isValid())
        ListBox->scrollTo(current);
}
