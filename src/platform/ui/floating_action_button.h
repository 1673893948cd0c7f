#pragma once

#include <QAbstractButton>
#include <QColor>

namespace bw::ui {

// The floating action button: a rounded square (56, radius 16; small 40, radius 12; large 96,
// radius 28) on primaryContainer with an icon in onPrimaryContainer, and a shadow. With a text it
// becomes the extended button (icon and label, 56 high). A Scaffold places it at the bottom right.
//
// Style sheet names: objectName "bwFab"; property "bwFabSize" = "small", "regular" or "large".
class FloatingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { small, regular, large };

    explicit FloatingActionButton(const QString &iconName = {}, const QString &toolTip = {},
                                  QWidget *parent = nullptr);

    void setIconName(const QString &name);
    QString iconName() const { return m_iconName; }
    void setFabSize(Size size);
    // Container and content colours; invalid ones follow the scheme.
    void setColors(const QColor &container, const QColor &content);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int side() const;
    qreal radius() const;

    QString m_iconName;
    Size m_size = Size::regular;
    QColor m_container;
    QColor m_content;
};

} // namespace bw::ui
