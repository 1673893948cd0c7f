/*
 * Builds a list row from one horizontal layout: an optional leading widget, a stretching column
 * with title and subtitle, and an optional trailing widget. Both side places are filled through
 * setSlot, which retires the previous occupant. setTrailingWidget also notes whether the new
 * widget is a Switch, and the click handler connected in the constructor passes the row's clicks
 * on to it. The preferred height depends on whether the subtitle is hidden, which setSubtitle
 * decides from its text.
 */
#include "ui/list_tile.h"

#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/painting.h"
#include "ui/switch.h"
#include "ui/typography.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace bw::ui {

ListTile::ListTile(const QString &title, const QString &subtitle, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("bwListTile"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 8, 24, 8);
    m_row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = makeLabel(title, TextStyle::bodyLarge, this, false, true);
    m_title->setObjectName(QStringLiteral("bwListTileTitle"));
    m_subtitle = makeLabel(QString(), TextStyle::bodyMedium, this, false, true);
    m_subtitle->setObjectName(QStringLiteral("bwListTileSubtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);
    setSubtitle(subtitle);
    setSubtitleColor({});
    // Applies the stored colour again on a theme change, so that an invalid one picks up the new
    // scheme's onSurfaceVariant.
    connect(&ThemeState::instance(), &ThemeState::changed, this, [this] { setSubtitleColor(m_subtitleColor); });
    // Connected before any caller can connect, so a caller's directly connected clicked() handler
    // runs after the switch has been clicked.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_switch && m_switch->isEnabled())
            m_switch->click();
    });
    followTheme(this);
}

void ListTile::setTitle(const QString &title) { m_title->setText(title); }
QString ListTile::title() const { return m_title->text(); }

void ListTile::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString ListTile::subtitle() const { return m_subtitle->text(); }

void ListTile::setSubtitleColor(const QColor &color)
{
    m_subtitleColor = color;
    m_subtitle->setTextColor(color.isValid() ? color : scheme().onSurfaceVariant);
}

void ListTile::setSlot(QPointer<QWidget> &slot, QWidget *widget, bool leading)
{
    // Setting the same widget again must stop here, or the code below would delete the widget it
    // is about to insert.
    if (slot == widget)
        return;
    if (slot) {
        m_row->removeWidget(slot);
        // Deletion waits for the event loop, so a widget can be replaced from its own signal
        // handler. Until then it is still a child of the tile and has to be hidden.
        slot->hide();
        slot->deleteLater();
    }
    slot = widget;
    if (!widget)
        return;
    if (leading)
        m_row->insertWidget(0, widget, 0, Qt::AlignVCenter);
    else
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
    widget->show();
}

void ListTile::setLeadingIcon(const QString &iconName, const QColor &color)
{
    setLeadingWidget(iconName.isEmpty() ? nullptr : new IconView(iconName, 24, color, this));
}

void ListTile::setLeadingWidget(QWidget *widget) { setSlot(m_leading, widget, true); }

void ListTile::setTrailingIcon(const QString &iconName, const QColor &color)
{
    setTrailingWidget(iconName.isEmpty() ? nullptr : new IconView(iconName, 24, color, this));
}

void ListTile::setTrailingWidget(QWidget *widget)
{
    setSlot(m_trailing, widget, false);
    // The cast gives null for another kind of widget or for none, which ends the forwarding of
    // clicks.
    m_switch = qobject_cast<Switch *>(widget);
}

Switch *ListTile::useSwitch()
{
    auto *toggle = new Switch(this);
    setTrailingWidget(toggle);
    return toggle;
}

void ListTile::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

QSize ListTile::sizeHint() const
{
    QSize size = layout()->sizeHint();
    // isHidden() looks at the subtitle's own flag. isVisible() would also be false while the tile
    // is not yet shown, and a two-line tile would then ask for 56 instead of 72.
    size.setHeight(std::max(size.height(), m_subtitle->isHidden() ? 56 : 72));
    return size;
}

QSize ListTile::minimumSizeHint() const
{
    QSize size = layout()->minimumSize();
    size.setHeight(std::max(size.height(), 48));
    return size;
}

int ListTile::heightForWidth(int width) const
{
    // A wrapping label makes the layout's height depend on the width; the same minimum of 56 or 72
    // applies as in sizeHint.
    const int h = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
    return std::max(h, m_subtitle->isHidden() ? 56 : 72);
}

void ListTile::mousePressEvent(QMouseEvent *event)
{
    // The ignored press goes on to the parent widget, and since the base class does not see it,
    // the tile does not go down or emit clicked() from the mouse.
    if (!m_clickable) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void ListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    clipToRoundedSurface(painter, this);
    // A style sheet's background takes the place of the hover and press layer, so the two are not
    // drawn over each other.
    if (styledBySheet(this)) {
        drawStyleSheetBackground(this, painter, isDown() ? QStyle::State_Sunken : QStyle::State_None);
        return;
    }
    if (m_clickable && isEnabled())
        painter.fillRect(rect(), stateLayer(scheme().onSurface, underMouse(), isDown()));
}

} // namespace bw::ui
