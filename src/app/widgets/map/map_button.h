#pragma once

#include <QAbstractButton>

// The small round buttons over the map (centre on me, trail, layers, options, full screen): an
// icon in the primary colour on a surface-coloured circle with a shadow; greyed while disabled.
class MapButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 40;

    MapButton(const QString &iconName, const QString &toolTip, QWidget *parent = nullptr);
    void setIconName(const QString &name);
    QString iconName() const { return m_iconName; }
    QSize sizeHint() const override { return QSize(diameter + 4, diameter + 4); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
};
