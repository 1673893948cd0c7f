#pragma once

#include <QString>
#include <QWidget>

namespace bw::ui {
class IconButton;
class PlainLabel;
class TextField;
} // namespace bw::ui

// The composer bar at the foot of the messages tab: the SAR marker button, the destination button
// and the text field with its send button and counter. It holds no destination and sends nothing
// itself: the tab reacts to its signals. The text may hold at most `maxCharacters` user-perceived
// characters (an emoji counts as one); typing and pasting stop there.
class MessageComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxCharacters = 160;
    static constexpr int counterFrom = 150;
    static constexpr int counterOrangeAbove = 144;

    explicit MessageComposer(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // Empties the field and takes the focus away from it.
    void clearAndUnfocus();
    // The length the counter counts (user-perceived characters).
    int characterCount() const;

    void setDestinationLook(const QString &iconName, const QString &toolTip, const QColor &container,
                            const QColor &content);

    bw::ui::TextField *field() const { return m_field; }
    bw::ui::IconButton *sarButton() const { return m_sarButton; }
    bw::ui::IconButton *destinationButton() const { return m_destinationButton; }
    bw::ui::IconButton *sendButton() const { return m_sendButton; }
    QString counterText() const;

signals:
    void textChanged(const QString &text);
    void sarPressed();
    void destinationPressed();
    // The send button, or Enter in the field (Shift+Enter starts a new line).
    void sendRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class FieldFrame;
    void onTextChanged(const QString &text);
    void applyTheme();
    // What follows the text: the send button, the counter.
    void refresh();

    bw::ui::IconButton *m_sarButton;
    bw::ui::IconButton *m_destinationButton;
    FieldFrame *m_fieldFrame;
    bw::ui::TextField *m_field;
    bw::ui::IconButton *m_sendButton;
    bw::ui::PlainLabel *m_counter;
    QString m_last;
    bool m_limiting = false;
};
