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

constexpr int fieldRadius = 20;
constexpr int sendButtonRoom = 44;

QString hex(const QColor &color) { return color.name(QColor::HexArgb); }

} // namespace

MessageComposer::MessageComposer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messageComposer"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *row = new QHBoxLayout(this);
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
    m_fieldFrame = new QWidget(this);
    auto *grid = new QGridLayout(m_fieldFrame);
    grid->setContentsMargins(0, 0, 0, 0);
    m_field = new TextField(m_fieldFrame, TextField::Mode::multiLine);
    m_field->setPlaceholder(l10n.typeYourMessage());
    m_field->setMaxVisibleLines(4);
    QPlainTextEdit *input = m_field->textEdit();
    input->setObjectName(QStringLiteral("composerInput"));
    QFont font = textFont(TextStyle::bodyMedium);
    font.setPixelSize(14);
    input->setFont(font);
    input->installEventFilter(this);
    grid->addWidget(m_field, 0, 0);
    m_sendButton = new IconButton(QStringLiteral("send"), QStringLiteral("Send"), m_fieldFrame);
    m_sendButton->setObjectName(QStringLiteral("composerSendButton"));
    m_sendButton->setIconSizePx(22);
    connect(m_sendButton, &QAbstractButton::clicked, this, &MessageComposer::sendRequested);
    grid->addWidget(m_sendButton, 0, 0, Qt::AlignRight | Qt::AlignBottom);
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
    connect(&bw::ThemeState::instance(), &bw::ThemeState::changed, this, &MessageComposer::refresh);
    refresh();
}

QString MessageComposer::text() const { return m_field->text(); }

void MessageComposer::setText(const QString &text) { m_field->setText(text); }

void MessageComposer::clearAndUnfocus()
{
    m_field->setText(QString());
    m_field->textEdit()->clearFocus();
}

int MessageComposer::characterCount() const { return bw::graphemeCount(m_field->text()); }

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
    if (!m_limiting && bw::graphemeCount(text) > maxCharacters) {
        // The field refuses what goes past the limit, as the kit's counted fields do.
        const GraphemeEdit kept = limitGraphemes(m_last, text, m_field->textEdit()->textCursor().position(),
                                                 maxCharacters);
        m_limiting = true;
        m_field->setText(kept.text);
        QTextCursor cursor = m_field->textEdit()->textCursor();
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

void MessageComposer::refresh()
{
    const bw::ColorScheme &s = scheme();
    m_sarButton->setColors(s.primaryContainer.isValid() ? s.primaryContainer : s.primary,
                           s.primaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary);
    const bool canSend = !m_last.trimmed().isEmpty();
    m_sendButton->setEnabled(canSend);
    m_sendButton->setIconColor(canSend ? s.primary : withOpacity(s.onSurface, 0.38));
    const QString counter = counterText();
    m_counter->setText(counter);
    m_counter->setVisible(!counter.isEmpty());
    const QColor orange(0xFF, 0x98, 0x00);
    m_counter->setTextColor(characterCount() > counterOrangeAbove ? readableText(orange, {s.surface})
                                                                    : s.onSurfaceVariant);
    m_field->textEdit()->setStyleSheet(
        QStringLiteral("QPlainTextEdit#composerInput { border: 1px solid %1; border-radius: %2px;"
                       " padding: 6px %3px 6px 12px; background: transparent; color: %4; }"
                       "QPlainTextEdit#composerInput:focus { border: 2px solid %5; padding: 5px %6px 5px 11px; }")
            .arg(hex(s.outline))
            .arg(fieldRadius)
            .arg(sendButtonRoom)
            .arg(hex(s.onSurface))
            .arg(hex(s.primary))
            .arg(sendButtonRoom - 1));
}

bool MessageComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->textEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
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
