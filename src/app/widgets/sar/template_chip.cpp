/*
 * Draws a selectable card on QAbstractButton, painting the frame itself and leaving the content to
 * child labels and an icon. A click runs the stored callback and leaves the selection alone; the
 * owner changes that through setSelected. applySelection then brings the property, label colour,
 * check mark and frame in line with m_isSelected.
 */
#include "widgets/sar/template_chip.h"

#include "l10n/localization_scope.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace bw::ui;

TemplateChip::TemplateChip(SarTemplate sarTemplate, bool isSelected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_template(std::move(sarTemplate)), m_isSelected(isSelected), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("templateChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto *emoji = makeLabel(m_template.emoji, TextStyle::headlineSmall, this);
    QFont large = emoji->font();
    large.setPixelSize(32);
    emoji->setFont(large);
    row->addWidget(emoji, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_label = makeLabel(label(), TextStyle::titleMedium, this, true);
    m_label->setElided(true);
    texts->addWidget(m_label);
    if (!m_template.description.isEmpty()) {
        auto *description = makeLabel(m_template.description, TextStyle::bodySmall, this);
        description->setElided(true);
        description->setTextColor(scheme().onSurfaceVariant);
        texts->addWidget(description);
    }
    row->addLayout(texts, 1);
    m_check = new IconView(QStringLiteral("check_circle"), 24, accent(), this);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    // Must come after m_label and m_check are created, since it dereferences both.
    applySelection();
}

QString TemplateChip::label() const { return m_template.getLocalizedName(&LocalizationScope::catalogueOf(this)); }

void TemplateChip::setSelected(bool selected)
{
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    applySelection();
}

QColor TemplateChip::accent() const { return m_template.hasValidColor() ? m_template.color() : material::grey(); }

void TemplateChip::applySelection()
{
    setProperty("selected", m_isSelected);
    m_label->setTextColor(m_isSelected ? accent() : QColor());
    // A hidden widget takes no room in a layout, so an unselected card gives the check mark's
    // width to the texts.
    m_check->setVisible(m_isSelected);
    update();
}

QSize TemplateChip::sizeHint() const { return layout()->sizeHint(); }

// Width 0 lets a layout narrow the card below its text width, which the elided labels allow for;
// the height still comes from the content.
QSize TemplateChip::minimumSizeHint() const { return {0, layout()->minimumSize().height()}; }

void TemplateChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_isSelected ? 2.0 : 1.0;
    // A pen is centred on its path, so the frame moves in by half the border. In a 300-pixel card
    // with border 2 it runs from 1 to 299 and the stroke covers 0 to 2 and 298 to 300; without the
    // inset the outer half would be clipped.
    const QRectF frame = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(frame, 12, 12);
    painter.fillPath(path, m_isSelected ? withOpacity(accent(), 0.08) : scheme().surface);
    painter.setPen(QPen(m_isSelected ? accent() : scheme().outlineVariant, border));
    painter.drawPath(path);
    // This paintEvent replaces the button's own drawing, so keyboard focus has to be shown here,
    // as a dashed ring inside the border.
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(scheme().primary, 0.5), 1, Qt::DashLine));
        painter.drawRoundedRect(frame.adjusted(3, 3, -3, -3), 10, 10);
    }
}
