#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

class QHBoxLayout;
class QVBoxLayout;

namespace bw::ui {

class IconView;
class PlainLabel;
class Switch;

// A list row: a leading icon or widget, a plain-text title with an optional subtitle (wrapped,
// onSurfaceVariant unless coloured), and a trailing icon ("chevron_right") or widget. A tile is a
// button: clicked() fires on a tap unless setClickable(false) makes it an information row. With
// useSwitch() the trailing widget is a Switch that a tap on the row toggles (the switch rows of
// the settings page and the map options).
//
// Style sheet names: objectName "bwListTile"; the title "bwListTileTitle", the subtitle
// "bwListTileSubtitle".
class ListTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit ListTile(const QString &title = {}, const QString &subtitle = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    // Subtitle colour; invalid = onSurfaceVariant.
    void setSubtitleColor(const QColor &color);

    void setLeadingIcon(const QString &iconName, const QColor &color = {});
    void setLeadingWidget(QWidget *widget);
    void setTrailingIcon(const QString &iconName, const QColor &color = {});
    void setTrailingWidget(QWidget *widget);
    QWidget *trailingWidget() const { return m_trailing; }
    // Makes the trailing widget a switch and returns it.
    Switch *useSwitch();

    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

    PlainLabel *titleLabel() const { return m_title; }
    PlainLabel *subtitleLabel() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setSlot(QPointer<QWidget> &slot, QWidget *widget, bool leading);

    QHBoxLayout *m_row;
    PlainLabel *m_title;
    PlainLabel *m_subtitle;
    QColor m_subtitleColor;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
    QPointer<Switch> m_switch;
    bool m_clickable = true;
};

} // namespace bw::ui
