/*
 * Shows the map's drawing controls and starts the menu, delete and share flows. The toolbar keeps
 * no drawing state of its own: buttons call the drawing holder, its change signal leads to
 * refresh(), and refresh() shows either the menu button or the mode panel. The share flows copy
 * the drawings and keep the link when a sheet opens, and a tapped row hands both to
 * DrawingSharing. Dialog and sheet answers arrive later, so their callbacks hold guarded pointers
 * or copies instead of references.
 */
#include "widgets/map/drawing_toolbar.h"

#include "core/logging.h"
#include "core/scope_lookup.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icon_view.h"
#include "ui/icons.h"
#include "ui/list_tile.h"
#include "ui/painting.h"
#include "ui/typography.h"
#include "utils/toast_logger.h"
#include "widgets/map/drawing_menu.h"
#include "widgets/map/drawing_painting.h"
#include "widgets/map/drawing_share_sheet.h"
#include "widgets/map/drawing_summary.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>

using namespace bw::ui;
using bw::logDebug;

namespace {

const QString clearValue = QStringLiteral("clear");
const QString deleteValue = QStringLiteral("delete");

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Finds a holder in the scope above `from`. The result is null when there is no scope or the scope
// cannot supply the holder, so callers have to test it; the pointer gives no ownership.
template <class Holder>
Holder *holderOf(const QObject *from)
{
    bw::DependencyScope *scope = bw::findScope(from);
    if (!scope)
        return nullptr;
    try {
        return &scope->read<Holder>();
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("❌ [DrawingToolbar] Holder not available: ") + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

// There is no `default`, so a compiler can warn when a mode is added without an icon; `none` ends
// at the edit icon below.
QString modeIcon(DrawingMode mode)
{
    switch (mode) {
    case DrawingMode::line:
        return QStringLiteral("show_chart");
    case DrawingMode::rectangle:
        return QStringLiteral("crop_square");
    case DrawingMode::none:
        break;
    }
    return QStringLiteral("edit");
}

// The floating card of the drawing modes: the theme's surface, radius 12, a soft shadow.
class DrawingPanel : public QWidget {
public:
    // Space in pixels around the card for its shadow. With blur 8 the shadow reaches 4 px past the
    // card and sits 2 px lower, so it needs 4 at the sides, 2 above and 6 below; the card leaves
    // 6, 4 and 8, and nothing is cut off. The toolbar's constructor builds its margins from the
    // same numbers, so change both together.
    static constexpr int shadowRoom = 6;

    explicit DrawingPanel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("drawingPanel"));
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(shadowRoom, shadowRoom - 2, -shadowRoom, -shadowRoom - 2);
        paintDropShadow(painter, card, 12, QColor(0, 0, 0, 51), 8, QPointF(0, 2));
        painter.setPen(Qt::NoPen);
        // Read from the theme at each paint, so a repaint is enough to show a new theme.
        painter.setBrush(scheme().surface);
        painter.drawRoundedRect(card, 12, 12);
    }
};

// One colour of the palette: a 24 px circle; the selected one with a white ring, a glow in its
// own colour and a white check mark, the others with a thin light grey ring.
class ColorSwatch : public QAbstractButton {
public:
    static constexpr int side = 28; // the circle and 2 px around it for the glow
    static constexpr qreal diameter = 24;

    ColorSwatch(QRgb color, QWidget *parent) : QAbstractButton(parent), m_color(color)
    {
        setObjectName(QStringLiteral("drawingColorSwatch"));
        setAccessibleName(DrawingColors::colorToName(color));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(side, side);
    }

    QRgb color() const { return m_color; }
    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        setProperty("selected", selected);
        update();
    }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((side - diameter) / 2, (side - diameter) / 2, diameter, diameter);
        const QColor color = QColor::fromRgb(m_color);
        if (m_selected) {
            QColor glow = color;
            glow.setAlphaF(0.5f);
            // The glow starts from the circle grown to 26 px, so its radius has to be 13, half the
            // side, to stay round. The zero offset spreads it evenly.
            paintDropShadow(painter, circle.adjusted(-1, -1, 1, 1), diameter / 2 + 1, glow, 4, QPointF());
        }
        painter.setBrush(color);
        painter.setPen(m_selected ? QPen(Qt::white, 2) : QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        // Half the pen width, so that the ring ends on the circle's edge: a 2 px ring is drawn on
        // a 22 px path and its outer edge is 24 px wide.
        const qreal inset = m_selected ? 1 : 0.5;
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
        if (m_selected)
            IconSet::instance().paint(&painter, QRectF(circle.center() - QPointF(6, 6), QSizeF(12, 12)),
                                      QStringLiteral("check"), Qt::white);
    }

private:
    QRgb m_color;
    bool m_selected = false;
};

// An invalid `color`, as `{}` gives, leaves the button its own icon colour.
IconButton *actionButton(const QString &icon, const QString &toolTip, const QColor &color, QWidget *parent)
{
    auto *button = new IconButton(icon, toolTip, parent);
    button->setIconSizePx(20);
    button->setFixedSize(28, 28);
    if (color.isValid())
        button->setIconColor(color);
    return button;
}

// A share pass started from the share-all sheet: the tapped row stays disabled while it runs, so
// a second tap sends nothing; the sheet closes when it is over.
QCoro::Task<> runSheetPass(QPointer<DrawingShareSheet> sheet, QPointer<ListTile> row, QList<MapDrawing> drawings,
                           QPointer<ConnectionProvider> connection, QString senderName, std::optional<Contact> room)
{
    if (row)
        row->setEnabled(false);
    // The sheet serves as context because it stays open during the pass. share() needs it only at
    // the start, so closing the sheet halfway does not stop the sending.
    const QPointer<QObject> context(sheet.data());
    // Named: g++ 12 mishandles temporaries inside a co_await.
    QCoro::Task<DrawingSharing::Outcome> pass =
        room ? DrawingToolbar::_shareDrawingsToRoom(context, drawings, connection, senderName, *room)
             : DrawingToolbar::_shareDrawingsToChannel(context, drawings, connection, senderName);
    co_await std::move(pass);
    // Row and sheet may have gone during the wait, and the user may have begun closing the sheet,
    // so each is tested before use.
    if (row)
        row->setEnabled(true);
    if (sheet) {
        if (BottomSheet *open = BottomSheet::of(sheet); open && !open->isClosing())
            open->closeWith();
    }
}

} // namespace

// The drawing holder is looked up once, from `parent`, so `parent` must already be inside the
// page's scope. When no holder is found the toolbar still gets built: it shows the menu button,
// and its handlers do nothing.
DrawingToolbar::DrawingToolbar(QWidget *parent)
    : QWidget(parent), m_provider(holderOf<DrawingProvider>(parent)), m_l10n(LocalizationScope::catalogueOf(parent))
{
    setObjectName(QStringLiteral("drawingToolbar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_menuButton = new IconButton(QStringLiteral("edit"), QString(), this);
    m_menuButton->setVariant(IconButton::Variant::filled);
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] { _showDrawingMenu(); });
    column->addWidget(m_menuButton, 0, Qt::AlignRight);

    m_panel = new DrawingPanel(this);
    auto *inside = new QVBoxLayout(m_panel);
    const int room = DrawingPanel::shadowRoom;
    // Each margin is the gap DrawingPanel leaves around its card plus 8 px of padding: 14 at the
    // sides, 12 at the top and 16 at the bottom.
    inside->setContentsMargins(room + 8, room - 2 + 8, room + 8, room + 2 + 8);
    inside->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_modeIcon = new IconView(QStringLiteral("edit"), 20, {}, m_panel);
    header->addWidget(m_modeIcon);
    m_title = makeLabel(QString(), TextStyle::titleSmall, m_panel, true);
    header->addWidget(m_title, 1);
    auto *close = actionButton(QStringLiteral("close"), QString(), {}, m_panel);
    close->setObjectName(QStringLiteral("drawingPanelClose"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        // The holder may be missing or gone by the time of a click, hence this test in each
        // handler that calls it.
        if (m_provider)
            m_provider->exitDrawingMode();
    });
    header->addWidget(close);
    inside->addLayout(header);

    auto *palette = new QHBoxLayout;
    palette->setSpacing(0); // the swatches' glow room makes the 4 px between circles
    // A click only passes the colour to the holder. The ring moves in refresh(), which reads the
    // selected colour back, so the palette shows what the holder really uses.
    for (const DrawingColors::Entry &entry : DrawingColors::palette) {
        auto *swatch = new ColorSwatch(entry.argb, m_panel);
        connect(swatch, &QAbstractButton::clicked, this, [this, color = entry.argb] {
            if (m_provider)
                m_provider->setColor(color);
        });
        palette->addWidget(swatch);
        m_swatches.append(swatch);
    }
    palette->addStretch();
    inside->addLayout(palette);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    m_undo = actionButton(QStringLiteral("undo"), m_l10n.cancel(), {}, m_panel);
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        if (m_provider)
            m_provider->cancelCurrentDrawing();
    });
    m_complete = actionButton(QStringLiteral("check"), m_l10n.completeLine(), material::green(), m_panel);
    connect(m_complete, &QAbstractButton::clicked, this, [this] {
        if (m_provider)
            m_provider->completeLine();
    });
    m_clearAll = actionButton(QStringLiteral("delete_sweep"), m_l10n.clearAll(), material::red(), m_panel);
    connect(m_clearAll, &QAbstractButton::clicked, this, [this] { _showClearAllDialog(); });
    actions->addWidget(m_undo);
    actions->addWidget(m_complete);
    actions->addWidget(m_clearAll);
    actions->addStretch();
    inside->addLayout(actions);
    column->addWidget(m_panel);

    if (m_provider)
        connect(m_provider, &bw::ChangeNotifier::changed, this, [this] { refresh(); });
    // The first state has to be set by hand: up to here neither the menu button nor the panel has
    // been hidden, and the holder need not signal a change soon.
    refresh();
}

QString DrawingToolbar::_getTitleForMode(DrawingMode mode, const AppLocalizations &l10n)
{
    switch (mode) {
    case DrawingMode::line:
        return l10n.drawLine();
    case DrawingMode::rectangle:
        return l10n.drawRectangle();
    case DrawingMode::none:
        break;
    }
    return l10n.drawing();
}

void DrawingToolbar::refresh()
{
    const DrawingMode mode = m_provider ? m_provider->drawingMode() : DrawingMode::none;
    const bool drawing = mode != DrawingMode::none;
    m_menuButton->setVisible(!drawing);
    m_panel->setVisible(drawing);
    if (drawing) {
        m_modeIcon->setIconName(modeIcon(mode));
        m_modeIcon->setColor(scheme().primary);
        m_title->setText(_getTitleForMode(mode, m_l10n));
        // The holder is there: without one the mode is `none` and this branch is not entered.
        const QRgb selected = m_provider->selectedColor();
        for (QAbstractButton *button : std::as_const(m_swatches)) {
            // The constructor fills m_swatches with ColorSwatch objects alone, which is what makes
            // this unchecked cast valid. qobject_cast is no option, as ColorSwatch has no
            // Q_OBJECT.
            auto *swatch = static_cast<ColorSwatch *>(button);
            swatch->setSelected(swatch->color() == selected);
        }
        const qsizetype points = m_provider->currentLinePoints().size();
        // One line point shows undo alone, two show undo and complete, as a line needs two ends.
        // For a rectangle the start corner brings up undo.
        m_undo->setVisible(points > 0 || m_provider->rectangleStart().has_value());
        m_complete->setVisible(mode == DrawingMode::line && points > 1);
        m_clearAll->setVisible(!m_provider->drawings().isEmpty());
    }
    // Showing and hiding parts changes the size the toolbar needs: updateGeometry() tells a layout
    // around it, adjustSize() resizes the toolbar itself.
    updateGeometry();
    adjustSize();
}

// Looked up at each call, unlike the drawing holder, which is kept from construction; null when
// the scope has none.
ConnectionProvider *DrawingToolbar::connection() const { return holderOf<ConnectionProvider>(this); }

void DrawingToolbar::_afterMenuPause(std::function<void(DrawingToolbar &toolbar)> then)
{
    // The timer belongs to the toolbar: a toolbar that leaves the page drops the flow.
    m_menuPause.start(menuPauseMs, [this, then = std::move(then)] { then(*this); });
}

void DrawingToolbar::_showDrawingMenu()
{
    if (!m_provider)
        return;
    BottomSheet::open(this, new DrawingMenu(*m_provider, this, this), SheetOptions{.scrollable = true});
}

void DrawingToolbar::_showClearAllDialog()
{
    if (!m_provider)
        return;
    const int count = int(m_provider->drawings().size());
    Dialog::open(this,
                 DialogSpec{.title = m_l10n.clearAllDrawings(),
                            .text = m_l10n.deleteAllDrawingsConfirm(count, drawingPluralSuffix(count)),
                            .actions = {DialogAction{.text = m_l10n.cancel()},
                                        DialogAction{.text = m_l10n.clearAll(), .value = clearValue,
                                                     .style = ActionStyle::destructive}}},
                 [provider = m_provider](const QVariant &result) {
                     // Only the destructive button carries this value, so any other answer, Cancel
                     // included, changes nothing. The count in the question dates from the opening
                     // of the dialog, while the clearing acts on what the holder has by now.
                     if (result.toString() == clearValue && provider)
                         provider->clearAllDrawings();
                 });
}

void DrawingToolbar::_showDeleteSingleDrawingDialog(const MapDrawing &drawing)
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeLabel(m_l10n.deleteDrawingConfirm(), TextStyle::bodyMedium, content, false, true));
    column->addWidget(new DrawingSummaryCard(drawing, m_l10n, content));
    Dialog::open(this,
                 DialogSpec{.title = m_l10n.deleteDrawing(),
                            .content = content,
                            .actions = {DialogAction{.text = m_l10n.cancel()},
                                        DialogAction{.text = m_l10n.delete_(), .value = deleteValue,
                                                     .style = ActionStyle::destructive}}},
                 [self = QPointer<DrawingToolbar>(this), id = drawing.id](const QVariant &result) {
                     // Only the id is kept from the drawing, since `drawing` is a reference that
                     // need not outlast the call that opened the dialog. The toolbar is guarded as
                     // well because the toast and its text need it.
                     if (result.toString() != deleteValue || !self || !self->m_provider)
                         return;
                     self->m_provider->removeDrawing(id);
                     ToastLogger::success(self, self->m_l10n.drawingDeleted());
                 });
}

void DrawingToolbar::_showShareDrawingsDialog()
{
    logDebug(QStringLiteral("🎨 [DrawingToolbar] _showShareDrawingsDialog called"));
    const QPointer<ConnectionProvider> link = connection();
    const bool connected = link && DrawingSharing::isConnected(*link);
    logDebug(QStringLiteral("  Connection status: ") + boolText(connected));
    // Returning here lets the code below use `link` without a test. The link can still drop while
    // the sheet is open, so share() tests it again before each drawing.
    if (!connected) {
        logDebug(QStringLiteral("  ❌ Not connected - showing error toast"));
        ToastLogger::error(this, m_l10n.notConnectedToDevice());
        return;
    }
    if (!m_provider)
        return;
    const QString senderName = DrawingSharing::senderName(link->deviceInfo());
    // A copy from the moment of opening: drawings added while the sheet is open are not part of
    // its pass.
    const QList<MapDrawing> unshared = m_provider->getUnsharedDrawings();
    logDebug(QStringLiteral("  Unshared drawings count: ") + QString::number(unshared.size()));
    logDebug(QStringLiteral("  Total drawings count: ") + QString::number(m_provider->drawings().size()));
    if (unshared.isEmpty()) {
        logDebug(QStringLiteral("  ℹ️ No unshared drawings - showing info toast"));
        ToastLogger::info(this, QStringLiteral("All drawings have already been shared"));
        return;
    }
    ContactsProvider *contacts = holderOf<ContactsProvider>(this);
    // Without a contacts holder the sheet offers the public channel alone.
    const QList<Contact> rooms = contacts ? contacts->rooms() : QList<Contact>();
    logDebug(QStringLiteral("  Available rooms: ") + QString::number(rooms.size()));
    logDebug(QStringLiteral("  Showing modal bottom sheet..."));
    const int count = int(unshared.size());
    auto *sheet = new DrawingShareSheet(
        DrawingShareSheet::Kind::allUnshared, m_l10n.shareDrawingsCount(count, drawingPluralSuffix(count)), rooms,
        m_l10n,
        [unshared, link, senderName](DrawingShareSheet *sheet, ListTile *row, std::optional<Contact> room) {
            logDebug(room ? QStringLiteral("📤 [DrawingToolbar] Room ") + room->advName + QStringLiteral(" tapped")
                          : QStringLiteral("📤 [DrawingToolbar] Public Channel tapped"));
            // The task is not awaited: a QCoro coroutine starts at the call and runs on without
            // its task object. The log line above has to come first, as `room` is moved away here.
            runSheetPass(sheet, row, unshared, link, senderName, std::move(room));
        },
        this);
    BottomSheet::open(this, sheet, SheetOptions{.scrollable = true, .maxHeightFraction = 1.0});
}

void DrawingToolbar::_showShareSingleDrawingDialog(const MapDrawing &drawing)
{
    logDebug(QStringLiteral("🎨 [DrawingToolbar] _showShareSingleDrawingDialog called for ") + drawing.id);
    const QPointer<ConnectionProvider> link = connection();
    if (!link || !DrawingSharing::isConnected(*link)) {
        logDebug(QStringLiteral("  ❌ Not connected - showing error toast"));
        ToastLogger::error(this, m_l10n.notConnectedToDevice());
        return;
    }
    const QString senderName = DrawingSharing::senderName(link->deviceInfo());
    ContactsProvider *contacts = holderOf<ContactsProvider>(this);
    const QList<Contact> rooms = contacts ? contacts->rooms() : QList<Contact>();
    logDebug(QStringLiteral("  Available rooms: ") + QString::number(rooms.size()));
    logDebug(QStringLiteral("  Showing modal bottom sheet..."));
    auto *sheet = new DrawingShareSheet(
        DrawingShareSheet::Kind::oneDrawing, m_l10n.shareDrawing(), rooms, m_l10n,
        [self = QPointer<DrawingToolbar>(this), drawing, link, senderName](DrawingShareSheet *sheet, ListTile *,
                                                                            std::optional<Contact> room) {
            // The sheet closes first; a second tap on the closing sheet sends nothing.
            BottomSheet *open = BottomSheet::of(sheet);
            if (!open || open->isClosing())
                return;
            open->closeWith();
            // The toolbar is the context here, as the sheet is on its way out. If the toolbar has
            // gone, the pointer is null and share() aborts without sending.
            const QPointer<QObject> context(self.data());
            if (room)
                _shareDrawingsToRoom(context, {drawing}, link, senderName, *room);
            else
                _shareDrawingsToChannel(context, {drawing}, link, senderName);
        },
        this);
    BottomSheet::open(this, sheet, SheetOptions{.scrollable = true, .maxHeightFraction = 1.0});
}

// A plain function that hands on the task of share(): the moved arguments end up in that
// coroutine's own frame, so nothing here has to outlive the call.
QCoro::Task<DrawingSharing::Outcome> DrawingToolbar::_shareDrawingsToChannel(QPointer<QObject> context,
                                                                             QList<MapDrawing> drawings,
                                                                             QPointer<ConnectionProvider> connection,
                                                                             QString senderName)
{
    return DrawingSharing::share(std::move(context), std::move(drawings), std::move(connection), std::move(senderName),
                                 std::nullopt);
}

// The room is required here; passing it on as a filled optional is what makes share() take the
// room path and not the public channel.
QCoro::Task<DrawingSharing::Outcome> DrawingToolbar::_shareDrawingsToRoom(QPointer<QObject> context,
                                                                          QList<MapDrawing> drawings,
                                                                          QPointer<ConnectionProvider> connection,
                                                                          QString senderName, Contact room)
{
    return DrawingSharing::share(std::move(context), std::move(drawings), std::move(connection), std::move(senderName),
                                 std::move(room));
}
