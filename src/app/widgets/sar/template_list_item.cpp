/*
 * Shows a template as a row that can be tapped, or swiped toward its start edge to uncover a red
 * delete background. The mouse handlers tell tap from drag, and setOffset places the content for
 * drags, animations and resizes alike. A long enough swipe slides the content out and then reports
 * through m_onSwiped; the row removes nothing itself. Until slideBack is called, a dismissed row
 * takes no new press.
 */
#include "widgets/sar/template_list_item.h"

#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/motion.h"
#include "ui/surface.h"
#include "ui/typography.h"
#include "widgets/common/coordinate_widgets.h"
#include "widgets/sar/sar_widgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

// Movement below this is still a tap.
constexpr int kDragThreshold = 8;

// The template's emoji on a filled circle of its colour with a soft glow of the same colour.
class TemplateAvatar : public QWidget {
public:
    static constexpr int side = 56;

    TemplateAvatar(const SarTemplate &sarTemplate, QWidget *parent)
        : QWidget(parent), m_color(sarTemplate.hasValidColor() ? sarTemplate.color() : material::grey())
    {
        setFixedSize(side, side);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        PlainLabel *emoji = makeLabel(sarTemplate.emoji, TextStyle::titleLarge, this);
        emoji->setAlignment(Qt::AlignCenter);
        layout->addWidget(emoji);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // The glow has radius 28 and starts to fade at 0.6, about 17 pixels out, which the disc of
        // radius 20 drawn afterwards covers. At the disc's edge (20 / 28, about 0.71) roughly 0.32
        // of opacity is left, falling to 0 at the rim.
        QRadialGradient glow(centre, side / 2.0);
        glow.setColorAt(0.6, withOpacity(m_color, 0.45));
        glow.setColorAt(1.0, withOpacity(m_color, 0.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, side / 2.0, side / 2.0);
        painter.setBrush(m_color);
        painter.drawEllipse(centre, 20, 20);
    }

private:
    QColor m_color;
};

} // namespace

TemplateListItem::TemplateListItem(SarTemplate sarTemplate, std::function<void()> onTap, std::function<void()> onDelete,
                                   std::function<void(TemplateListItem *)> onSwiped, QWidget *parent)
    : QWidget(parent), m_template(std::move(sarTemplate)), m_onTap(std::move(onTap)), m_onDelete(std::move(onDelete)),
      m_onSwiped(std::move(onSwiped))
{
    setObjectName(QStringLiteral("templateListItem"));
    setCursor(Qt::PointingHandCursor);
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);

    // Created before the content, so it lies beneath it: Qt stacks later siblings on top.
    auto *background = new Surface(this);
    background->setObjectName(QStringLiteral("templateRowBackground"));
    background->setFill(material::red());
    auto *backgroundRow = new QHBoxLayout(background);
    backgroundRow->setContentsMargins(24, 0, 24, 0);
    backgroundRow->addStretch(1);
    backgroundRow->addWidget(new IconView(QStringLiteral("delete"), 28, Qt::white, background));
    m_background = background;
    m_background->hide();

    auto *content = new Surface(this);
    content->setObjectName(QStringLiteral("templateRowContent"));
    content->setFill([] { return scheme().surface; });
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 8, 4, 8);
    row->setSpacing(12);
    row->addWidget(new TemplateAvatar(m_template, content), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = makeLabel(m_template.getLocalizedName(&l10n), TextStyle::titleMedium, content);
    QFont semibold = m_title->font();
    semibold.setWeight(QFont::DemiBold);
    m_title->setFont(semibold);
    m_title->setElided(true);
    titleRow->addWidget(m_title, 0);
    if (m_template.isDefault) {
        m_badge = makeSarBadge(QStringLiteral("DEFAULT"), material::blue(), content);
        m_badge->setObjectName(QStringLiteral("templateDefaultBadge"));
        titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (!m_template.description.isEmpty()) {
        m_subtitle = makeLabel(m_template.description, TextStyle::bodyMedium, content);
    } else {
        // Without a description the row shows the template's message text, or an empty line when
        // its colour is not valid. The label is created either way, so subtitle() can rely on it.
        m_subtitle = makeLabel(m_template.hasValidColor() ? m_template.toSarMessage() : QString(),
                               TextStyle::bodySmall, content);
        m_subtitle->setFont(coordinateFont(TextStyle::bodySmall, 400));
    }
    m_subtitle->setElided(true);
    m_subtitle->setTextColor(scheme().onSurfaceVariant);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    m_delete = new IconButton(QStringLiteral("delete_outline"), l10n.delete_(), content);
    m_delete->setObjectName(QStringLiteral("templateRowDelete"));
    m_delete->setIconColor(material::red());
    // The button takes its own mouse presses, so a click on it does not also count as a tap on the
    // row.
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (m_onDelete)
            m_onDelete();
    });
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
    m_content = content;

    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOffset(value.toInt()); });
}

QString TemplateListItem::title() const { return m_title->text(); }

QString TemplateListItem::subtitle() const { return m_subtitle->text(); }

// The row has no layout of its own: its size comes from the content, and resizeEvent and setOffset
// place the two children by hand.
QSize TemplateListItem::sizeHint() const { return m_content->sizeHint(); }

QSize TemplateListItem::minimumSizeHint() const { return {0, m_content->minimumSizeHint().height()}; }

void TemplateListItem::resizeEvent(QResizeEvent *)
{
    m_background->setGeometry(rect());
    // Applies the offset again to fit the new width: an offset of 350 becomes 300 when the row
    // shrinks to 300 pixels.
    setOffset(m_offset);
}

void TemplateListItem::setOffset(int offset)
{
    // A drag toward the end edge gives a negative offset, which becomes 0, so the content cannot
    // leave its place in that direction.
    m_offset = std::clamp(offset, 0, width());
    m_background->setVisible(m_offset > 0);
    // Moves the content without resizing it, so its layout stays the same during a swipe.
    m_content->setGeometry(QRect(QPoint(-startwards() * m_offset, 0), size()));
}

void TemplateListItem::animateTo(int offset, std::function<void()> done)
{
    m_animation.stop();
    // With no animation to wait for, done runs before animateTo returns, so callers must have
    // their state set beforehand.
    if (!animationsEnabled() || !isVisible()) {
        setOffset(offset);
        if (done)
            done();
        return;
    }
    m_animation.setStartValue(m_offset);
    m_animation.setEndValue(offset);
    m_animation.setDuration(200);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // An animation stopped midway does not emit finished, so its single-shot connection is still
    // waiting. Left in place, the done of an interrupted slide-out would fire at the end of the
    // slide back and report a swipe that was undone.
    disconnect(&m_animation, &QVariantAnimation::finished, this, nullptr);
    if (done)
        connect(&m_animation, &QVariantAnimation::finished, this, [done] { done(); }, Qt::SingleShotConnection);
    m_animation.start();
}

void TemplateListItem::slideBack()
{
    m_dismissed = false;
    animateTo(0);
}

void TemplateListItem::mousePressEvent(QMouseEvent *event)
{
    // Leaves m_pressed false, so the move and release that follow are ignored as well.
    if (event->button() != Qt::LeftButton || m_dismissed) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPosition = event->position().toPoint();
    event->accept();
}

void TemplateListItem::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint moved = event->position().toPoint() - m_pressPosition;
    // Positive toward the start edge. With startwards() at 1, a press at x 200 moved to 170 gives
    // moved.x() = -30 and towardStart = 30.
    const int towardStart = -startwards() * moved.x();
    // A drag must pass the threshold and be more horizontal than vertical: (-30, 10) starts one,
    // (-30, 40) does not. Once started it lasts until release, so moving back does not turn it
    // into a tap.
    if (!m_dragging && towardStart > kDragThreshold && std::abs(moved.x()) > std::abs(moved.y()))
        m_dragging = true;
    if (m_dragging)
        setOffset(towardStart);
}

void TemplateListItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!m_dragging) {
        // Releasing outside the row cancels the tap.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        return;
    }
    m_dragging = false;
    // Too short a swipe returns to 0; an offset exactly at the fraction already dismisses.
    if (m_offset < width() * dismissFraction) {
        animateTo(0);
        return;
    }
    // Set before animateTo, because without animation the swipe callback runs inside that call. If
    // the callback calls slideBack, the flag it clears must not be set again afterwards.
    m_dismissed = true;
    // Becomes null if the row is destroyed before done runs, and the callback is then skipped.
    QPointer<TemplateListItem> self(this);
    animateTo(width(), [self] {
        if (self && self->m_onSwiped)
            self->m_onSwiped(self);
    });
}
