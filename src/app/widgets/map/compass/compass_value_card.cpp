/*
 * Builds a centred column of icon, value and label once, in the constructor. After that only the
 * value's text changes, through setValue(); the icon, the label and their styling stay as they
 * were built.
 */
#include "widgets/map/compass/compass_value_card.h"

#include "ui/colors.h"
#include "ui/icon_view.h"

#include <QVBoxLayout>

using namespace bw::ui;

CompassValueCard::CompassValueCard(const QString &iconName, const QString &label, Look look, QWidget *parent)
    : QWidget(parent)
{
    // The scheme is read once, here. The same colour serves the icon and, with look.colourValue,
    // the value, so the two match.
    const QColor color = look.color.isValid() ? look.color : scheme().primary;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new IconView(iconName, 20, color, this), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    m_value = makeLabel(QString(), look.valueStyle, this, true);
    m_value->setAlignment(Qt::AlignHCenter);
    if (look.colourValue)
        m_value->setTextColor(color);
    column->addWidget(m_value);
    m_label = makeLabel(label, look.labelStyle, this);
    m_label->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_label);
}

void CompassValueCard::setValue(const QString &value) { setPlainText(m_value, value); }

QString CompassValueCard::value() const { return m_value->text(); }

QString CompassValueCard::label() const { return m_label->text(); }
