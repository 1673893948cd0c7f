#pragma once

#include <QColor>
#include <QWidget>

namespace bw::ui {

// An icon from the icon font as a widget (a status icon, a list tile's leading icon, a large faint
// "nothing found" icon). An invalid colour follows the scheme's onSurfaceVariant.
//
// Style sheet names: objectName "bwIcon"; property "bwIconName".
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(const QString &name = {}, int size = 24, const QColor &color = {}, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    QString iconName() const { return m_name; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setIconSize(int size);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    QColor m_color;
};

} // namespace bw::ui
