#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <array>

namespace bw::ui {

// The Material 3 type scale, in logical pixels. Pages name these ("the large title style, bold").
enum class TextStyle {
    headlineSmall, // 24
    titleLarge,    // 22
    titleMedium,   // 16, medium weight
    titleSmall,    // 14, medium weight
    bodyLarge,     // 16
    bodyMedium,    // 14
    bodySmall,     // 12
    labelLarge,    // 14, medium weight
    labelMedium,   // 12, medium weight
    labelSmall,    // 11, medium weight
};

// The application font at the size and weight of `style`.
QFont textFont(TextStyle style);

// A label that never interprets its text: text from peers, files and servers must not become rich
// text or a link. It draws with the WindowText colour even inside a button (a list row), where a
// plain QLabel would take the button's ButtonText. objectName "bwLabel" unless the caller sets another; the dynamic property
// "bwTextStyle" holds the style's name ("titleLarge", ...) for style sheets.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    explicit PlainLabel(const QString &text = {}, QWidget *parent = nullptr);
    PlainLabel(const QString &text, TextStyle style, QWidget *parent = nullptr);

    void setTextStyle(TextStyle style, bool bold = false);
    // Text colour through the label's palette (QPalette::WindowText), kept when a style sheet
    // polishes the label again; an invalid colour returns the label to the inherited palette.
    void setTextColor(const QColor &color);
    // One line, cut with an ellipsis at the end when it does not fit.
    void setElided(bool elided);

    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyColor();

    bool m_elided = false;
    QColor m_color;

    // Heights of the wrapped text at the widths last asked, valid for the text, font and box they
    // were measured with.
    struct WrapHeights {
        QString text;
        QFont font;
        QMargins box;
        int margin = 0;
        int indent = 0;
        int alignment = 0;
        std::array<QPoint, 4> heights{}; // x: width, y: height; width -1 marks a free slot
        int next = 0;
        bool valid = false;
    };
    mutable WrapHeights m_wrapHeights;
};

// Shorthand: a PlainLabel with `style`, optionally bold, optionally word-wrapped.
PlainLabel *makeLabel(const QString &text, TextStyle style = TextStyle::bodyMedium, QWidget *parent = nullptr,
                      bool bold = false, bool wordWrap = false);

// Sets plain text on any label (forcing Qt::PlainText first).
void setPlainText(QLabel *label, const QString &text);

} // namespace bw::ui
