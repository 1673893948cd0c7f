/*
 * Shows a modal panel that slides up from the bottom edge and can be dragged down to close. Its
 * place comes from two values: m_progress, from 0 (below the edge) to 1 (open), and m_dragOffset,
 * the pixels it is pulled down; layoutPanel() turns both into geometry and scrim strength. The
 * animation drives the first, and mouse events passed on by the panel drive the second. When a
 * drag ends or the sheet closes, the offset is folded into the progress, so the next slide starts
 * where the panel stands.
 */
#include "ui/bottom_sheet.h"

#include "ui/colors.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/scroll_body.h"
#include "ui/surface.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace bw::ui {

namespace {

constexpr int kMaxWidth = 640;
constexpr int kCornerRadius = 28;
constexpr int kHandleAreaHeight = 28;
constexpr int kOpenMs = 250;
constexpr int kCloseMs = 200;
constexpr int kSettleMs = 150;
constexpr double kFlingVelocity = 700.0; // pixels per second
constexpr double kScrimOpacity = 0.54;

// The strip at the top of the panel with the 32 by 4 handle in its middle.
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("bwSheetDragHandle"));
        setFixedHeight(kHandleAreaHeight);
        auto *pill = new Surface(this);
        pill->setProperty("sheetHandle", true);
        pill->setFill([] { return withOpacity(scheme().onSurfaceVariant, 0.4); });
        pill->setCornerRadius(2);
        pill->setFixedSize(32, 4);
        m_pill = pill;
    }

protected:
    // A top of 12 centres the 4 high pill in the 28 high strip.
    void resizeEvent(QResizeEvent *) override { m_pill->move((width() - m_pill->width()) / 2, 12); }

private:
    QWidget *m_pill;
};

} // namespace

// The sheet's panel: a surface with rounded top corners that turns presses no child took into
// drags.
class SheetPanel : public Surface {
public:
    SheetPanel(BottomSheet *sheet) : Surface(sheet), m_sheet(sheet)
    {
        setObjectName(QStringLiteral("bwBottomSheetPanel"));
        setProperty("bottomSheet", true);
        setFill([] { return scheme().surfaceContainerLow; });
        setCornerRadius(kCornerRadius, true);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepting keeps the press from propagating to the overlay behind the panel, even when
        // dragging is off or another button was used.
        event->accept();
        // Global coordinates are needed because the panel moves under the pointer during the drag,
        // which would shift local ones.
        if (event->button() == Qt::LeftButton && m_sheet->options().enableDrag)
            m_sheet->dragStart(event->globalPosition().y(), static_cast<qint64>(event->timestamp()));
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        // No check of the option is needed here: dragMove() and dragEnd() do nothing unless
        // dragStart() began a drag.
        m_sheet->dragMove(event->globalPosition().y(), static_cast<qint64>(event->timestamp()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_sheet->dragEnd(event->globalPosition().y(), static_cast<qint64>(event->timestamp()));
    }

private:
    BottomSheet *m_sheet;
};

BottomSheet::BottomSheet(QWidget *context, QWidget *content, SheetOptions options)
    : Overlay(context, kScrimOpacity), m_options(options), m_content(content)
{
    setObjectName(QStringLiteral("bwBottomSheet"));
    setDismissible(options.dismissible);
    m_panel = new SheetPanel(this);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options.showDragHandle) {
        m_handle = new DragHandle(m_panel);
        layout->addWidget(m_handle);
    }
    if (content) {
        if (options.scrollable) {
            auto *body = new ScrollBody;
            auto *bodyLayout = new QVBoxLayout(body);
            bodyLayout->setContentsMargins(0, 0, 0, 0);
            bodyLayout->addWidget(content);
            m_scrollArea = makeScrollArea(body, m_panel, QStringLiteral("bwSheetScrollArea"));
            layout->addWidget(m_scrollArea, 1);
        } else {
            layout->addWidget(content, 1);
        }
        content->installEventFilter(this);
    }
    m_panel->installEventFilter(this);

    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        layoutPanel();
    });
    m_progress = animationsEnabled() ? 0.0 : 1.0;
    present();
    // Comes after present(), because animateTo() jumps straight to the end for a widget that is
    // not visible.
    animateTo(1.0, kOpenMs);
}

BottomSheet *BottomSheet::open(QWidget *context, QWidget *content, SheetOptions options, ResultCallback onResult)
{
    if (BottomSheet *previous = current(context); previous && !options.stackOnOpenSheet)
        previous->closeNow();
    auto *sheet = new BottomSheet(context, content, options);
    sheet->onResult(std::move(onResult));
    return sheet;
}

QCoro::Task<QVariant> BottomSheet::openAndWait(QWidget *context, QWidget *content, SheetOptions options)
{
    bw::Completion<QVariant> done;
    open(context, content, options, done.resolver());
    co_return co_await done;
}

BottomSheet *BottomSheet::current(const QWidget *context)
{
    // Searches from the end of the list, so of several stacked sheets the last one is returned.
    // The cast skips overlays of other kinds.
    const QList<Overlay *> open = openOn(hostFor(context));
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        if (auto *sheet = qobject_cast<BottomSheet *>(*it))
            return sheet;
    }
    return nullptr;
}

BottomSheet *BottomSheet::of(const QWidget *widget)
{
    // Starts at the widget itself, so passing a sheet returns that sheet.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<BottomSheet *>(const_cast<QWidget *>(w)))
            return sheet;
    }
    return nullptr;
}

// A set heightFraction decides alone, ignoring the content and maxHeightFraction. Otherwise the
// handle and content heights are added and capped: on a host 800 high the default cap is 450, so
// content of 300 with the 28 high handle gives 328, while content of 600 gives 450. The result is
// at least the handle's height, or 1 without a handle.
int BottomSheet::panelHeight(int width) const
{
    const int hostHeight = height();
    if (m_options.heightFraction > 0)
        return qRound(hostHeight * std::min(m_options.heightFraction, 1.0));
    int wanted = m_handle ? m_handle->height() : 0;
    if (m_content) {
        // The -1 for content without height-for-width simply loses to the hint in the maximum
        // below.
        const int forWidth = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : -1;
        const int hinted = std::max(m_content->sizeHint().height(), m_content->minimumHeight());
        wanted += std::max(forWidth, hinted);
    }
    const int cap = qRound(hostHeight * std::clamp(m_options.maxHeightFraction, 0.0, 1.0));
    return std::max(m_handle ? m_handle->height() : 1, std::min(wanted, cap));
}

void BottomSheet::layoutPanel()
{
    if (!m_panel)
        return;
    const int w = std::min(width(), kMaxWidth);
    const int h = panelHeight(w);
    const int x = (width() - w) / 2;
    // Example on a host 800 high with a panel of 400: progress 0.5 puts the top at 600. Fully open
    // and pulled down by 100, the top is at 500 and the scrim is at 0.75 of its strength.
    const int y = height() - qRound(h * m_progress) + m_dragOffset;
    m_panel->setGeometry(x, y, w, h);
    const double pulled = h > 0 ? static_cast<double>(m_dragOffset) / h : 0.0;
    setScrimLevel(m_progress * (1.0 - pulled));
}

void BottomSheet::animateTo(double progress, int durationMs, std::function<void()> done)
{
    m_animation.stop();
    // Drops the completion handler of an earlier run, so that an interrupted slide cannot trigger
    // it at the end of this one. The valueChanged connection stays.
    disconnect(&m_animation, &QVariantAnimation::finished, this, nullptr);
    // Without a slide, done runs before this method returns, so callers must be ready for it at
    // once.
    if (!animationsEnabled() || !isVisible()) {
        m_progress = progress;
        layoutPanel();
        if (done)
            done();
        return;
    }
    // Starting from the current progress lets a slide that interrupts another carry on without a
    // jump.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(progress);
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    if (done)
        connect(&m_animation, &QVariantAnimation::finished, this, [done] { done(); });
    m_animation.start();
}

void BottomSheet::animateClose(std::function<void()> done)
{
    // Close from where the drag left the panel.
    const int h = m_panel ? m_panel->height() : 0;
    // Turns the pulled pixels into progress: a panel of 400 pulled down by 100 goes from 1.0 to
    // 0.75 with offset 0, which is the same place on screen.
    if (h > 0)
        m_progress = std::max(0.0, m_progress - static_cast<double>(m_dragOffset) / h);
    m_dragOffset = 0;
    m_dragging = false;
    animateTo(0.0, kCloseMs, std::move(done));
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Content that grows or shrinks asks for a layout, and the panel's height is then measured
    // again. The event is only observed and still goes on to the base class.
    if ((watched == m_panel || watched == m_content) && event->type() == QEvent::LayoutRequest && !isClosing())
        layoutPanel();
    return Overlay::eventFilter(watched, event);
}

void BottomSheet::dragStart(qreal globalY, qint64 timestamp)
{
    if (isClosing())
        return;
    m_dragging = true;
    // An offset already present is taken off, so the panel does not jump when it is grabbed.
    m_dragStartY = globalY - m_dragOffset;
    m_lastY = globalY;
    m_lastTime = timestamp;
    m_velocity = 0;
}

void BottomSheet::dragMove(qreal globalY, qint64 timestamp)
{
    if (!m_dragging || isClosing())
        return;
    const qint64 dt = timestamp - m_lastTime;
    // Two events with the same timestamp would divide by zero, so the earlier velocity stands.
    // Example: 14 pixels in 16 ms are 875 pixels per second, above the fling limit of 700.
    if (dt > 0)
        m_velocity = (globalY - m_lastY) * 1000.0 / static_cast<double>(dt);
    m_lastY = globalY;
    m_lastTime = timestamp;
    // Never below 0: the panel cannot be dragged above its open place.
    m_dragOffset = std::max(0, qRound(globalY - m_dragStartY));
    layoutPanel();
}

void BottomSheet::dragEnd(qreal globalY, qint64 timestamp)
{
    if (!m_dragging || isClosing())
        return;
    // Counts the release as a last move, so both the offset and the velocity include it.
    dragMove(globalY, timestamp);
    m_dragging = false;
    const int h = m_panel->height();
    // The velocity is that of the last stretch before lifting: a finger that rested first (a
    // release where the last move ended) does not fling.
    const bool flung = m_velocity > kFlingVelocity && m_dragOffset > 0;
    // A panel of 400 closes when pulled by more than 200, or by less with a fling. The offset is
    // left standing here, since animateClose() starts from it.
    if (m_dragOffset > h / 2 || flung) {
        closeWith();
        return;
    }
    // The same folding as in animateClose(), but the panel then slides back up to fully open.
    if (h > 0)
        m_progress = std::max(0.0, m_progress - static_cast<double>(m_dragOffset) / h);
    m_dragOffset = 0;
    animateTo(1.0, kSettleMs);
}

} // namespace bw::ui
