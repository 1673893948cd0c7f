/*
 * Shows the packets that the BLE service has logged as a list of cards that can be filtered,
 * searched, exported and cleared, with a details dialog for a tapped card. The widgets are made
 * once in buildPage(); after that build() is the one place that brings them in line with the
 * state. That state is the direction filter, the search text and the auto-scroll flag: a control
 * changes its field and then calls build(), which reads the service again, refills the model and
 * picks the list or the empty view. Export takes its packets through the same filter as the list,
 * so it holds what the filters let through. Exporting and clearing are coroutines that check that
 * the page is still shown before they touch it after a wait.
 */
#include "screens/packet_log_screen.h"
#include "core/logging.h"

#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "services/brimwave_ble_service.h"
#include "share/share_service.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icon_view.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/popup_menu.h"
#include "ui/scaffold.h"
#include "ui/scroll_body.h"
#include "ui/text_field.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "utils/packet_log_export.h"

#include <QAbstractListModel>
#include <QAction>
#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <stdexcept>

using namespace bw::ui;

namespace {

const QColor kRxTint(0x4C, 0xAF, 0x50); // #4CAF50
const QColor kTxTint(0x21, 0x96, 0xF3); // #2196F3
// The card is 4 px smaller at top and bottom and its content another 8 px, so 88 leaves 88 - 8 -
// 16 = 64 px. The three text lines start at 0, 24 and 46, and the last is 18 px high, so it ends
// exactly at 64. Taller text or a further line needs a larger value here.
constexpr int kCardHeight = 88;
// Used for the neutral notices; the export failure bar leaves the time to showBar's default.
constexpr qint64 kBarMs = 4000;

// The menu carries these as int values, and the handler in buildPage() casts them back, so both
// sides have to use this enum.
enum class FilterChoice { all, rx, tx };

// No direction means no filter, which has an icon of its own; the menu entries and the button
// share this choice.
QString filterIcon(const std::optional<PacketDirection> &direction)
{
    if (!direction)
        return QStringLiteral("filter_list");
    return *direction == PacketDirection::rx ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward");
}

// The size is in pixels, not points, because the card's text lines have fixed pixel heights.
QFont monospaceFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

// One entry as a card: the direction's tint, the opcode and time on top, code, size and summary,
// then the first bytes of the frame.
class LogDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height must stay the same for all rows, since the list is set to uniform item sizes
        // and does not measure each one.
        return {option.rect.width(), kCardHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The model hands out the address of its own entry rather than a copy. An index outside
        // the list yields an empty variant, which reads as a null pointer here and paints nothing.
        const auto *log = static_cast<const BlePacketLog *>(index.data(Qt::UserRole).value<const void *>());
        if (!log)
            return;
        const bw::ColorScheme &s = scheme();
        // The view uses one painter for all its rows, so the font, pen and render hint set below
        // have to be undone by the restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // For a row 400 px wide the card is 384 by 80 px, and the inner area below it 360 by 64
        // px.
        const QRectF card = QRectF(option.rect).adjusted(8, 4, -8, -4);
        const bool rx = log->direction == PacketDirection::rx;
        QPainterPath shape;
        shape.addRoundedRect(card, 12, 12);
        // The order of the fills matters: the opaque-looking base first, then the direction's tint
        // at 0.2 so that the theme's surface shows through, then the hover layer on top.
        painter->fillPath(shape, s.surfaceContainerLow);
        painter->fillPath(shape, withOpacity(rx ? kRxTint : kTxTint, 0.2));
        if (option.state & QStyle::State_MouseOver)
            painter->fillPath(shape, stateLayer(s.onSurface, true, false));

        const QRectF inner = card.adjusted(12, 8, -12, -8);
        const QColor arrowColor = rx ? material::green(700) : material::blue(700);
        IconSet::instance().paint(painter, QRectF(inner.left(), inner.top() + 1, 18, 18),
                                  rx ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), arrowColor);

        QFont title = textFont(TextStyle::titleSmall);
        title.setBold(true);
        painter->setFont(title);
        painter->setPen(s.onSurface);
        // Starts 24 px in to clear the arrow: 18 px of icon and a gap of 6.
        const QRectF firstLine(inner.left() + 24, inner.top(), inner.width() - 24, 20);
        // Cuts the first 11 characters, the length of a yyyy-MM-dd date and one separator, so that
        // the card shows the time alone. A change to the format of timeText() has to be matched
        // here.
        const QString time = PacketLogExport::timeText(log->timestamp).mid(11);
        const QFontMetrics titleMetrics(title);
        const QFont small = textFont(TextStyle::bodySmall);
        const QFontMetrics smallMetrics(small);
        // The time is never shortened; the heading gives way to it. With an inner width of 360 the
        // line is 336 px, so a time 60 px wide reserves 68 with its gap and leaves 268 for the
        // heading before it is elided.
        const qreal timeWidth = smallMetrics.horizontalAdvance(time) + 8;
        const QString heading = PacketLogExport::directionText(log->direction) + QStringLiteral("  ") + log->opcodeName;
        painter->drawText(firstLine.adjusted(0, 0, -timeWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(heading, Qt::ElideRight, int(firstLine.width() - timeWidth)));
        painter->setFont(small);
        painter->setPen(s.onSurfaceVariant);
        painter->drawText(firstLine, Qt::AlignRight | Qt::AlignVCenter, time);

        // The code and the description are optional, and each brings its own separator. An entry
        // with neither reads just "12 bytes", with no stray dot.
        QString summary = PacketLogExport::codeText(log->responseCode);
        if (!summary.isEmpty())
            summary += QStringLiteral(" · ");
        summary += QString::number(log->data.size()) + QStringLiteral(" bytes");
        if (!log->description.isEmpty())
            summary += QStringLiteral(" · ") + log->description;
        const QRectF secondLine(inner.left(), inner.top() + 24, inner.width(), 18);
        painter->setPen(s.onSurface);
        painter->drawText(secondLine, Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(summary, Qt::ElideRight, int(secondLine.width())));

        const QFont mono = monospaceFont(11);
        painter->setFont(mono);
        painter->setPen(s.onSurfaceVariant);
        const QRectF thirdLine(inner.left(), inner.top() + 46, inner.width(), 18);
        // A frame is at most 520 bytes; only what fits one line is laid out.
        const QString hex = PacketLogExport::hexText(log->data.left(96));
        painter->drawText(thirdLine, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(mono).elidedText(hex, Qt::ElideRight, int(thirdLine.width())));
        painter->restore();
    }
};

} // namespace

// The filtered entries of the latest build.
class PacketLogScreen::LogModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The reset tells the view to drop its indexes. The entry pointers given out under
    // Qt::UserRole die with the old list, so nobody may keep one across this call.
    void setLogs(QList<BlePacketLog> logs)
    {
        beginResetModel();
        m_logs = std::move(logs);
        endResetModel();
    }
    const QList<BlePacketLog> &logs() const { return m_logs; }

    // A flat list: only the invisible root has rows, so a valid parent reports none.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_logs.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_logs.size())
            return {};
        const BlePacketLog &log = m_logs[index.row()];
        switch (role) {
        // One line of plain text for the whole entry, which also serves accessibility tools. The
        // delegate paints from the entry itself and does not draw this text.
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return PacketLogExport::directionText(log.direction) + QLatin1Char(' ') + log.opcodeName + QLatin1Char(' ') +
                   PacketLogExport::codeText(log.responseCode) + QLatin1Char(' ') + log.description + QLatin1Char(' ') +
                   PacketLogExport::hexText(log.data);
        case Qt::UserRole:
            // Points into m_logs, so it is valid only until the next setLogs(); the delegate uses
            // it within a single paint call.
            return QVariant::fromValue(static_cast<const void *>(&log));
        default:
            return {};
        }
    }

private:
    QList<BlePacketLog> m_logs;
};

PacketLogScreen::PacketLogScreen(BrimwaveBleService &bleService, QWidget *parent)
    : ScopedPage(parent), m_bleService(&bleService)
{
    // With a parent the page is built at once; without one the widgets are not made here.
    if (parent)
        ensureBuilt();
}

PacketLogScreen::~PacketLogScreen() = default;

// Creates and connects the widgets, then ends with build(), which uses nearly all of them without
// a null check. New widgets that build() touches must therefore be made before that last call.
void PacketLogScreen::buildPage()
{
    Scaffold *scaffold = makeScaffold(QStringLiteral("BLE Packet Logs"));
    m_appBar = static_cast<AppBar *>(scaffold->appBar());
    // Its entries are set in build(), not here, because the selected mark moves with the filter.
    // The export menu below never changes and gets its entries once.
    m_filterButton = new MenuButton(QStringLiteral("filter_list"), QStringLiteral("Filter by direction"));
    connect(m_filterButton, &MenuButton::chosen, this, [this](const QVariant &value) {
        switch (static_cast<FilterChoice>(value.toInt())) {
        case FilterChoice::all:
            setDirectionFilter(std::nullopt);
            break;
        case FilterChoice::rx:
            setDirectionFilter(PacketDirection::rx);
            break;
        case FilterChoice::tx:
            setDirectionFilter(PacketDirection::tx);
            break;
        }
    });
    m_autoScrollButton = new IconButton(QStringLiteral("vertical_align_bottom"), QStringLiteral("Disable auto-scroll"));
    // Goes through build() so that the icon and tooltip follow, and so that switching it on
    // scrolls to the newest entry straight away.
    connect(m_autoScrollButton, &QAbstractButton::clicked, this, [this] {
        m_autoScroll = !m_autoScroll;
        build();
    });
    auto *exportButton = new MenuButton(QStringLiteral("share"), QStringLiteral("Export logs"));
    exportButton->setEntries({
        {.value = QStringLiteral("csv"), .text = QStringLiteral("Export as CSV"), .iconName = QStringLiteral("table_chart")},
        {.value = QStringLiteral("text"), .text = QStringLiteral("Export as Text"),
         .iconName = QStringLiteral("text_snippet")},
    });
    // Every value other than "csv" exports as text, so a third format needs a branch of its own.
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    connect(exportButton, &MenuButton::chosen, this, [this](const QVariant &value) {
        if (value == QStringLiteral("csv"))
            _exportLogs();
        else
            _exportAsText();
    });
    auto *clearButton = new IconButton(QStringLiteral("delete_outline"), QStringLiteral("Clear logs"));
    connect(clearButton, &QAbstractButton::clicked, this, [this] { _clearLogs(); });
    m_appBar->addActionWidget(m_filterButton);
    m_appBar->addActionWidget(m_autoScrollButton);
    m_appBar->addActionWidget(exportButton);
    m_appBar->addActionWidget(clearButton);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_search = new TextField;
    m_search->setPlaceholder(QStringLiteral("Search logs..."));
    m_search->lineEdit()->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_clearSearch = m_search->lineEdit()->addAction(icon(QStringLiteral("close")), QLineEdit::TrailingPosition);
    m_clearSearch->setToolTip(QStringLiteral("Clear"));
    // Only empties the field; the textChanged handler below then updates the query and rebuilds.
    connect(m_clearSearch, &QAction::triggered, this, [this] { m_search->setText(QString()); });
    connect(m_search, &TextField::textChanged, this, [this](const QString &text) {
        m_searchQuery = text;
        build();
    });
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(8, 8, 8, 4);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_stack = new QStackedWidget;
    m_model = new LogModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("packetLogList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LogDelegate(m_list));
    // Lets the list measure one card and reuse the size, which holds because the delegate gives
    // all rows the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Cards cannot be selected, but clicked is still emitted and opens the details.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The entry is passed by reference into the model, so showDetails() reads all it needs from it
    // before it opens the dialog.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->logs().size())
            showDetails(m_model->logs()[index.row()]);
    });
    // The list becomes index 0 and the empty view, added further down, index 1; build() switches
    // by these numbers, so the order of the two addWidget calls must stay.
    m_stack->addWidget(m_list);

    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new IconView(QStringLiteral("list"), 64, material::grey()), 0, Qt::AlignHCenter);
    m_emptyText = makeLabel(QString(), TextStyle::bodyLarge);
    m_emptyText->setTextColor(greyText());
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    m_clearFilters = new Button(QStringLiteral("Clear filters"), Button::Variant::text);
    m_clearFilters->setIconName(QStringLiteral("clear_all"));
    connect(m_clearFilters, &QAbstractButton::clicked, this, [this] { clearFilters(); });
    emptyColumn->addWidget(m_clearFilters, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    column->addWidget(m_stack, 1);
    scaffold->setBody(body);

    build();
}

// Reads the service anew at each call and gives an empty list once the service is gone. Both
// build() and exportAs() use it, so they apply the same filters.
QList<BlePacketLog> PacketLogScreen::_filteredLogs() const
{
    if (!m_bleService)
        return {};
    return PacketLogExport::filter(m_bleService->packetLogs(), m_directionFilter, m_searchQuery);
}

void PacketLogScreen::build()
{
    QList<BlePacketLog> logs = _filteredLogs();
    // Taken before the list is moved into the model, as the moved-from list can no longer be asked
    // for its size.
    const qsizetype count = logs.size();
    m_appBar->setSubtitle(QString::number(count) + QStringLiteral(" packets"));

    m_filterButton->setIconName(filterIcon(m_directionFilter));
    m_filterButton->setEntries({
        {.value = int(FilterChoice::all), .text = QStringLiteral("All"), .iconName = filterIcon(std::nullopt),
         .selected = !m_directionFilter},
        {.value = int(FilterChoice::rx), .text = QStringLiteral("RX (Received)"),
         .iconName = filterIcon(PacketDirection::rx), .selected = m_directionFilter == PacketDirection::rx},
        {.value = int(FilterChoice::tx), .text = QStringLiteral("TX (Sent)"), .iconName = filterIcon(PacketDirection::tx),
         .selected = m_directionFilter == PacketDirection::tx},
    });
    m_autoScrollButton->setIconName(m_autoScroll ? QStringLiteral("vertical_align_bottom")
                                                 : QStringLiteral("vertical_align_center"));
    m_autoScrollButton->setToolTip(m_autoScroll ? QStringLiteral("Disable auto-scroll")
                                                : QStringLiteral("Enable auto-scroll"));
    m_clearSearch->setVisible(!m_searchQuery.isEmpty());

    // Tells the two empty cases apart: filters that match nothing offer the button to clear them,
    // while a log without entries does not.
    const bool filtered = !m_searchQuery.isEmpty() || m_directionFilter.has_value();
    m_model->setLogs(std::move(logs));
    if (count == 0) {
        setPlainText(m_emptyText, filtered ? QStringLiteral("No matching packets found")
                                           : QStringLiteral("No packets logged yet"));
        m_clearFilters->setVisible(filtered);
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(0);
        if (m_autoScroll)
            followNewest();
    }
}

void PacketLogScreen::followNewest()
{
    // After the list has laid out its new rows, so that the largest offset is known.
    QPointer<PacketLogScreen> self(this);
    // The page is the context object, so Qt drops the queued call if the page is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [self] {
            // Auto-scroll may have been switched off between the queuing and this call.
            if (!self || !self->m_autoScroll)
                return;
            QScrollBar *bar = self->m_list->verticalScrollBar();
            // Builds can follow each other faster than the 200 ms of an animation; without the
            // stop, two of them would pull the bar to different offsets.
            if (self->m_scrollAnimation)
                self->m_scrollAnimation->stop();
            if (!animationsEnabled()) {
                bar->setValue(bar->maximum());
                return;
            }
            auto *animation = new QVariantAnimation(self);
            animation->setStartValue(bar->value());
            // The target is fixed at the start: from offset 300 with a maximum of 500 it runs from
            // 300 to 500. Rows that arrive meanwhile are followed by the call their own build()
            // queues.
            animation->setEndValue(bar->maximum());
            animation->setDuration(200);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            connect(animation, &QVariantAnimation::valueChanged, bar,
                    [bar](const QVariant &value) { bar->setValue(value.toInt()); });
            self->m_scrollAnimation = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        },
        Qt::QueuedConnection);
}

void PacketLogScreen::setDirectionFilter(std::optional<PacketDirection> direction)
{
    m_directionFilter = direction;
    build();
}

void PacketLogScreen::clearFilters()
{
    // The direction has to be reset first. Emptying the field rebuilds at once, and that build
    // would otherwise still filter by the old direction. If the field is already empty it reports
    // no change, hence the direct build() in the other branch.
    m_directionFilter.reset();
    if (!m_search->text().isEmpty())
        m_search->setText(QString()); // rebuilds through the field's change
    else
        build();
}

QCoro::Task<> PacketLogScreen::_exportLogs() { return exportAs(true); }

QCoro::Task<> PacketLogScreen::_exportAsText() { return exportAs(false); }

// Writes the filtered packets to a file in the temporary folder and hands its path to the share
// service. Problems are gathered in one string, from exceptions as well as from the share status,
// and reported in one place at the end.
QCoro::Task<> PacketLogScreen::exportAs(bool csv)
{
    PageGuard guard(this);
    // A copy taken before the wait, so the file and the count in the share text describe the same
    // packets even if more are logged meanwhile.
    const QList<BlePacketLog> logs = _filteredLogs();
    if (logs.isEmpty()) {
        showBar(this, QStringLiteral("No logs to export"), BarKind::neutral, kBarMs);
        co_return;
    }
    QString failure;
    try {
        const qint64 nowMs = bw::Clock::instance().nowMs();
        const QString text = csv ? PacketLogExport::toCsv(logs) : PacketLogExport::toTextReport(logs, bw::Clock::instance().now());
        const QString folder = QDir::tempPath();
        // Thrown only to reach the catch below, so that this case is reported like a failed write.
        if (folder.isEmpty())
            throw std::runtime_error("No temporary folder");
        const QString path = QDir(folder)
                                 .filePath(PacketLogExport::fileName(nowMs, csv ? QStringLiteral(".csv") : QStringLiteral(".txt")));
        PacketLogExport::writeFile(path, text);
        const QStringList paths{path};
        const QString shareText = PacketLogExport::shareText(logs.size());
        const bw::ShareStatus status =
            co_await bw::ShareService::instance().shareFiles(paths, shareText, PacketLogExport::shareSubject);
        // The only status that counts as a failure; any other result ends without a message.
        if (status == bw::ShareStatus::unavailable)
            failure = QStringLiteral("Sharing is not available");
    } catch (const std::exception &error) {
        failure = bw::errorText(error);
    }
    // The user may have left the page while the share was open, and then the message is dropped.
    if (!failure.isEmpty() && guard.shown())
        showBar(this, QStringLiteral("Export failed: ") + failure);
}

// Asks first and clears only on an explicit yes. The whole log is cleared, not just the entries
// the current filters show.
QCoro::Task<> PacketLogScreen::_clearLogs()
{
    PageGuard guard(this);
    const AppLocalizations &l10n = localizations();
    DialogSpec spec{.title = l10n.clearAllData(),
                    .text = QStringLiteral("Are you sure you want to clear all packet logs? This cannot be undone.")};
    spec.actions.append(DialogAction{.text = l10n.cancel(), .value = false});
    spec.actions.append(DialogAction{.text = l10n.clear(), .value = true, .style = ActionStyle::destructive});
    const QVariant answer = co_await Dialog::openAndWait(this, std::move(spec));
    // Anything but true, including an empty answer, leaves the log alone; so does a page that is
    // no longer shown when the answer comes.
    if (answer != QVariant(true) || !guard.shown())
        co_return;
    if (m_bleService)
        m_bleService->clearPacketLogs();
    // Reads the service again to refresh the list, the count and the empty view. The filters stay
    // as they were.
    build();
    showBar(this, QStringLiteral("Packet logs cleared"), BarKind::neutral, kBarMs);
}

// Shows one entry in full. The text can be selected with the mouse for copying, which the painted
// cards do not allow.
void PacketLogScreen::showDetails(const BlePacketLog &log)
{
    auto *content = new ScrollBody;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Time"), PacketLogExport::timeText(log.timestamp)},
        {QStringLiteral("Direction"), PacketLogExport::directionText(log.direction)},
        {QStringLiteral("Code"), PacketLogExport::codeText(log.responseCode)},
        {QStringLiteral("Size"), QString::number(log.data.size()) + QStringLiteral(" bytes")},
        {QStringLiteral("Description"), log.description},
    };
    for (const auto &[label, value] : rows) {
        // Leaves out the whole row, label included, when an entry has no such value, for example
        // no description.
        if (value.isEmpty())
            continue;
        auto *line = makeLabel(label + QStringLiteral(": ") + value, TextStyle::bodyMedium, content, false, true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
    // The complete frame, whereas the card stops at the first 96 bytes and at the end of its line.
    auto *hex = makeLabel(PacketLogExport::hexText(log.data), TextStyle::bodySmall, content, false, true);
    hex->setFont(monospaceFont(12));
    hex->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(hex);
    Dialog::open(this, DialogSpec{.title = log.opcodeName.isEmpty() ? QStringLiteral("Packet") : log.opcodeName,
                                  .content = content,
                                  .actions = {DialogAction{.text = QStringLiteral("Close")}}});
}
