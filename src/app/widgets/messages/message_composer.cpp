/*
 * Lays out the composer bar and holds its text to the length limit. A change in the input reaches
 * onTextChanged, which cuts text that is too long and sets it back, or else remembers it in
 * m_last, updates the send button and counter, and passes it on. A theme change ends in the same
 * update. An event filter on the input turns Enter into a send request and repaints the frame
 * around it when the focus moves.
 */
#include "widgets/messages/message_composer.h"

#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "scheme/color_scheme.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/text_field.h"
#include "ui/typography.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

constexpr int fieldRadius = 24;

} // namespace

// The outlined, rounded field around the input and its send button; the outline turns primary
// while the input has the focus.
class MessageComposer::FieldFrame : public QWidget {
public:
    explicit FieldFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bw::ColorScheme &s = scheme();
        // focusWidget() still names the child that last took the focus after the focus has gone
        // elsewhere, so hasFocus() has to confirm it.
        const bool focused = focusWidget() && isAncestorOf(focusWidget()) && focusWidget()->hasFocus();
        const qreal width = focused ? 2 : 1;
        painter.setPen(QPen(focused ? s.primary : s.outline, width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path; insetting by half its width (1 when focused, otherwise
        // 0.5) keeps the stroke inside the widget.
        const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        // A low frame becomes a pill: a box 39 high gets a radius of 19.5, one of 48 or more the
        // full 24.
        const qreal radius = std::min<qreal>(fieldRadius, box.height() / 2);
        painter.drawRoundedRect(box, radius, radius);
    }
};


MessageComposer::MessageComposer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messageComposer"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *row = new QHBoxLayout(this);
    // The top margin is the 8 of the other sides plus the 1-pixel line that paintEvent draws along
    // the top edge.
    row->setContentsMargins(8, 9, 8, 8);
    row->setSpacing(4);

    m_sarButton = new IconButton(QStringLiteral("add_location_alt"), l10n.sendSarMarker(), this);
    m_sarButton->setObjectName(QStringLiteral("composerSarButton"));
    connect(m_sarButton, &QAbstractButton::clicked, this, &MessageComposer::sarPressed);
    row->addWidget(m_sarButton, 0, Qt::AlignBottom);

    m_destinationButton = new IconButton(QStringLiteral("public"), QString(), this);
    m_destinationButton->setObjectName(QStringLiteral("composerDestinationButton"));
    connect(m_destinationButton, &QAbstractButton::clicked, this, &MessageComposer::destinationPressed);
    row->addWidget(m_destinationButton, 0, Qt::AlignBottom);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_fieldFrame = new FieldFrame(this);
    auto *fieldRow = new QHBoxLayout(m_fieldFrame);
    fieldRow->setContentsMargins(14, 4, 4, 4);
    fieldRow->setSpacing(0);
    m_field = new TextField(m_fieldFrame, TextField::Mode::multiLine);
    m_field->setPlaceholder(l10n.typeYourMessage());
    m_field->setMaxVisibleLines(4);
    QPlainTextEdit *input = m_field->textEdit();
    input->setObjectName(QStringLiteral("composerInput"));
    QFont font = textFont(TextStyle::bodyMedium);
    font.setPixelSize(14);
    input->setFont(font);
    input->installEventFilter(this);
    fieldRow->addWidget(m_field, 1, Qt::AlignVCenter);
    m_sendButton = new IconButton(QStringLiteral("send"), QStringLiteral("Send"), m_fieldFrame);
    m_sendButton->setObjectName(QStringLiteral("composerSendButton"));
    m_sendButton->setIconSizePx(22);
    connect(m_sendButton, &QAbstractButton::clicked, this, &MessageComposer::sendRequested);
    fieldRow->addWidget(m_sendButton, 0, Qt::AlignBottom);
    column->addWidget(m_fieldFrame);
    m_counter = makeLabel(QString(), TextStyle::bodySmall, this);
    m_counter->setObjectName(QStringLiteral("composerCounter"));
    QFont counterFont = m_counter->font();
    counterFont.setPixelSize(10);
    m_counter->setFont(counterFont);
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->setContentsMargins(0, 0, 16, 0);
    column->addWidget(m_counter);
    row->addLayout(column, 1);

    connect(m_field, &TextField::textChanged, this, &MessageComposer::onTextChanged);
    connect(&bw::ThemeState::instance(), &bw::ThemeState::changed, this, &MessageComposer::applyTheme);
    // Runs last because it reaches the buttons and the counter. It also sets the starting state:
    // nothing to send and no counter while the text is empty.
    applyTheme();
}

QString MessageComposer::text() const { return m_field->text(); }

void MessageComposer::setText(const QString &text) { m_field->setText(text); }

void MessageComposer::clearAndUnfocus()
{
    m_field->setText(QString());
    m_field->textEdit()->clearFocus();
}

int MessageComposer::characterCount() const { return bw::graphemeCount(m_field->text()); }

// An empty result makes refresh hide the label: 149 characters give no text, 150 give "150/160".
QString MessageComposer::counterText() const
{
    const int count = characterCount();
    if (count < counterFrom)
        return {};
    return QString::number(count) + QLatin1Char('/') + QString::number(maxCharacters);
}

void MessageComposer::setDestinationLook(const QString &iconName, const QString &toolTip, const QColor &container,
                                         const QColor &content)
{
    m_destinationButton->setIconName(iconName);
    m_destinationButton->setToolTip(toolTip);
    m_destinationButton->setColors(container, content);
}

void MessageComposer::onTextChanged(const QString &text)
{
    // With 155 characters in the field, a paste of 10 makes 165 and is cut here; exactly 160
    // passes. m_last still holds the text from before the change, which limitGraphemes needs.
    if (!m_limiting && bw::graphemeCount(text) > maxCharacters) {
        // The field refuses what goes past the limit, as the kit's counted fields do.
        const GraphemeEdit kept = limitGraphemes(m_last, text, m_field->textEdit()->textCursor().position(),
                                                 maxCharacters);
        // Replacing the text can report a change again. The flag lets that nested call skip the
        // limit and go on to the comparison with m_last, while this outer call returns without
        // passing on the over-long text.
        m_limiting = true;
        m_field->setText(kept.text);
        QTextCursor cursor = m_field->textEdit()->textCursor();
        // setText replaced the content, so the cursor is placed again, held to the text's length
        // in UTF-16 units, in which QTextCursor counts.
        cursor.setPosition(std::min(kept.cursor, static_cast<int>(kept.text.size())));
        m_field->textEdit()->setTextCursor(cursor);
        m_limiting = false;
        return;
    }
    if (m_last == text)
        return;
    m_last = text;
    refresh();
    emit textChanged(text);
}

// The frame draws the outline; the input inside it has none of its own (a rule of the
// application's style sheet: a sheet of the input's own would polish it and its parts twice).
void MessageComposer::applyTheme()
{
    const bw::ColorScheme &s = scheme();
    m_sarButton->setColors(s.primaryContainer.isValid() ? s.primaryContainer : s.primary,
                           s.primaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary);
    refresh();
}

void MessageComposer::refresh()
{
    const bw::ColorScheme &s = scheme();
    // Text made of spaces and line breaks counts as empty. This reads m_last, so onTextChanged
    // must store the text before it calls refresh.
    const bool canSend = !m_last.trimmed().isEmpty();
    m_sendButton->setEnabled(canSend);
    m_sendButton->setIconColor(canSend ? s.primary : withOpacity(s.onSurface, 0.38));
    const QString counter = counterText();
    m_counter->setText(counter);
    m_counter->setVisible(!counter.isEmpty());
    const QColor orange(0xFF, 0x98, 0x00);
    m_counter->setTextColor(characterCount() > counterOrangeAbove ? readableText(orange, {s.surface})
                                                                    : s.onSurfaceVariant);
}

bool MessageComposer::eventFilter(QObject *watched, QEvent *event)
{
    // The input gets the focus but the frame draws the outline, so the frame has to be told to
    // repaint. The event still goes on to the input.
    if (watched == m_field->textEdit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_fieldFrame->update();
    if (watched == m_field->textEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift is the one modifier tested, so Ctrl+Enter sends too. Returning true keeps the key
        // from the input, which would otherwise add a line break, as it does with Shift.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            emit sendRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageComposer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bw::ColorScheme &s = scheme();
    painter.fillRect(rect(), s.surface);
    painter.fillRect(QRect(0, 0, width(), 1), s.outlineVariant);
}
