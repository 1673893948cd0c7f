#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QToolButton>

namespace bw::ui {

class CircularProgress;

// A Material button with a plain-text label and an optional leading icon (an icon-font name).
// Variants: text (no container), filled (primary container colour), tonal (secondary container),
// outlined (outline border), elevated (the theme's raised button). setColor() replaces the
// accent: the label of text and outlined buttons, the container of filled and tonal ones (red
// for destructive actions, for example).
//
// It is a QPushButton, so the application style sheet styles it: property "variant" = "filled",
// "outlined", "text" or "tonal" (none for elevated, the theme's raised button); the style sheet
// then draws the container and gives the label colour, and the button draws its icon and label
// in that colour. A setColor() accent always wins. Without a style-sheet rule it paints itself
// from the colour scheme. Also: objectName "bwButton"; property "bwDestructive" = true for
// setColor(material red).
class Button : public QPushButton {
    Q_OBJECT
public:
    enum class Variant { text, filled, tonal, outlined, elevated };

    explicit Button(const QString &text = {}, Variant variant = Variant::text, QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);
    void setIconName(const QString &name);
    QString iconName() const { return m_iconName; }
    // The accent colour (see above); an invalid colour returns to the scheme's primary.
    void setColor(const QColor &color);
    // Shows a small spinner in place of the icon (a running action).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF iconRect() const;
    void placeSpinner();

    Variant m_variant;
    QString m_iconName;
    QColor m_color;
    bool m_busy = false;
    CircularProgress *m_spinner = nullptr;
};

// A round icon-only button (40 by 40, a 24 icon) with a tooltip. Filled and tonal variants have
// a container (filled: primary, or the icon colour given; tonal: secondaryContainer).
//
// It is a QToolButton, so the style sheet's tool-button rules (and those of the bar it sits in,
// such as the app bar's foreground) draw the standard variant's hover and pressed layers and give
// its icon colour; setIconColor() always wins. Style sheet names: objectName "bwIconButton";
// property "bwVariant" = "standard", "filled" or "tonal".
class IconButton : public QToolButton {
    Q_OBJECT
public:
    enum class Variant { standard, filled, tonal };

    explicit IconButton(const QString &iconName = {}, const QString &toolTip = {}, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    QString iconName() const { return m_iconName; }
    // Colour of the icon (standard variant) or of the container (filled); invalid = the scheme's.
    void setIconColor(const QColor &color);
    // A container of its own behind the icon (any variant): both colours given, both kept.
    void setColors(const QColor &container, const QColor &content);
    void setIconSizePx(int size);
    void setVariant(Variant variant);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    QColor m_color;
    QColor m_container;
    QColor m_content;
    int m_iconSize = 24;
    Variant m_variant = Variant::standard;
};

} // namespace bw::ui
