/*
 * Builds the form for one marker template and turns its fields into a SarTemplate. Edits in the
 * three text fields refresh the preview through textChanged, while a click on a colour circle goes
 * to selectColor, which keeps the hex text in _selectedColor and moves the mark. _save runs
 * _validate first and, when that leaves no error, builds the template, passes it to the callback
 * and closes the surrounding sheet. Preview, checks and saved values all work on trimmed text, so
 * spaces around an entry never matter.
 */
#include "widgets/sar/sar_template_edit_dialog.h"

#include "core/clock.h"
#include "l10n/localization_scope.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/icons.h"
#include "ui/scroll_body.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/typography.h"
#include "widgets/common/coordinate_widgets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

// These limits go to setMaxGraphemes and count graphemes, not QChars. A woman, a joiner and a fire
// engine make one firefighter emoji out of 2 + 1 + 2 = 5 UTF-16 units, so a limit on units would
// cut such emojis apart.
constexpr int kMaxEmojiGraphemes = 4;
constexpr int kMaxNameGraphemes = 30;
constexpr int kMaxDescriptionGraphemes = 100;

// Besides line feed and carriage return this finds the Unicode line separator, paragraph separator
// and next-line character. Looking at single QChars is enough, as none of the five is ever half of
// a surrogate pair.
bool hasLineBreak(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)
            || c == QChar(0x0085))
            return true;
    }
    return false;
}

} // namespace

// One colour choice: a filled circle; the chosen one has a thick primary border, a glow and a
// white check mark.
class TemplateColorCircle : public QAbstractButton {
public:
    // TemplateColorChoices uses this side for its row arithmetic too, so a new value changes the
    // wrapping as well as the circle.
    static constexpr int side = 48;

    TemplateColorCircle(QString colorHex, QWidget *parent) : QAbstractButton(parent), m_colorHex(std::move(colorHex))
    {
        setObjectName(QStringLiteral("templateColorOption"));
        // The circle has no text, so its hex value serves as the name for assistive tools.
        setAccessibleName(m_colorHex);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(side, side);
    }

    const QString &colorHex() const { return m_colorHex; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        setProperty("selected", chosen);
        // QAbstractButton knows nothing of m_chosen, so the repaint has to be requested here.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill(m_colorHex);
        // The inset of 5 leaves a circle of 48 - 10 = 38 pixels and room around it for the glow,
        // which reaches 4 pixels outwards. A smaller inset would clip the glow at the widget's
        // edge.
        const QRectF circle = QRectF(rect()).adjusted(5, 5, -5, -5);
        if (m_chosen) {
            // Draws the widest ring first, so the smaller ones lie on top. The opacity rises from
            // 0.08 * 1 = 0.08 for ring 4 to 0.08 * 4 = 0.32 for ring 1, and since the rings
            // overlap, the glow grows denser towards the circle.
            for (int ring = 4; ring >= 1; --ring) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(withOpacity(fill, 0.08 * (5 - ring)));
                painter.drawEllipse(circle.adjusted(-ring, -ring, ring, ring));
            }
        }
        painter.setPen(m_chosen ? QPen(scheme().primary, 3) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        if (m_chosen)
            IconSet::instance().paint(&painter, circle.adjusted(8, 8, -8, -8), QStringLiteral("check"), Qt::white);
    }

private:
    QString m_colorHex;
    bool m_chosen = false;
};

// The colour circles in rows that wrap to the width they are given.
class TemplateColorChoices : public QWidget {
public:
    static constexpr int spacing = 12;

    TemplateColorChoices(const QList<QString> &colors, std::function<void(const QString &)> onChosen, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("templateColors"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        for (const QString &color : colors) {
            auto *circle = new TemplateColorCircle(color, this);
            // A click only reports the colour; the mark moves when the owner answers with
            // showChosen. The lambda holds its own copy of the text and does not depend on the
            // list passed in.
            connect(circle, &QAbstractButton::clicked, this, [onChosen, color] { onChosen(color); });
            m_circles.append(circle);
        }
    }

    void showChosen(const QString &colorHex)
    {
        // Only the very same text is marked: "#4caf50" is not "#4CAF50" here.
        for (TemplateColorCircle *circle : m_circles)
            circle->setChosen(circle->colorHex() == colorHex);
    }
    const QList<TemplateColorCircle *> &circles() const { return m_circles; }

    bool hasHeightForWidth() const override { return true; }
    // Rounds the number of rows up. With eight circles and a width of 300, five fit in a row, (8 +
    // 4) / 5 gives 2 rows, and the height is 2 * 48 + 12 = 108.
    int heightForWidth(int width) const override
    {
        const int perRow = perRowFor(width);
        const int rows = int((m_circles.size() + perRow - 1) / perRow);
        return rows * TemplateColorCircle::side + std::max(0, rows - 1) * spacing;
    }
    QSize sizeHint() const override
    {
        // The preferred width puts the circles in a single row: for eight of them 8 * 60 - 12 =
        // 468, as the last one needs no gap after it.
        const int width = int(m_circles.size()) * (TemplateColorCircle::side + spacing) - spacing;
        return {width, TemplateColorCircle::side};
    }
    // The narrowest form is a single column. Eight circles then need 8 * 48 + 7 * 12 = 468 pixels
    // of height.
    QSize minimumSizeHint() const override { return {TemplateColorCircle::side, heightForWidth(TemplateColorCircle::side)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Must use the same perRowFor as heightForWidth, or the circles would not fit the height
        // the layout was told. With five per row, the circle at index 6 lands in row 1, column 1,
        // at (60, 60).
        const int perRow = perRowFor(width());
        for (qsizetype i = 0; i < m_circles.size(); ++i) {
            const int row = int(i / perRow);
            const int column = int(i % perRow);
            m_circles.at(i)->move(column * (TemplateColorCircle::side + spacing), row * (TemplateColorCircle::side + spacing));
        }
    }

private:
    // Adding one spacing to the width makes up for the gap that the last circle does not need: 108
    // pixels give 120 / 60 = 2 circles, 107 give 1. The lower bound of 1 keeps the divisions by
    // this value valid at any width below one circle.
    static int perRowFor(int width) { return std::max(1, (width + spacing) / (TemplateColorCircle::side + spacing)); }

    QList<TemplateColorCircle *> m_circles;
};

// The spelling matters, as showChosen compares these texts exactly with the selected colour.
const QList<QString> SarTemplateEditDialog::colorOptions = {
    QStringLiteral("#4CAF50"), QStringLiteral("#F44336"), QStringLiteral("#FF9800"), QStringLiteral("#9C27B0"),
    QStringLiteral("#2196F3"), QStringLiteral("#FFC107"), QStringLiteral("#795548"), QStringLiteral("#9E9E9E"),
};

// Must stay the same text as an entry of colorOptions, or a new template would open with no circle
// marked.
const QString SarTemplateEditDialog::defaultColor = QStringLiteral("#4CAF50");

namespace {

// The field with its icon in front, level with the input below the field's label.
QWidget *withLeadingIcon(const QString &iconName, TextField *field, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *iconColumn = new QVBoxLayout;
    // Measured from the label's font, so the offset follows the text size in force when the form
    // is built. With a line height of 16 the icon starts 16 + 4 + 14 = 34 pixels down.
    const int labelHeight = QFontMetrics(textFont(TextStyle::bodySmall)).height() + 4;
    iconColumn->setContentsMargins(0, labelHeight + 14, 0, 0);
    iconColumn->addWidget(new IconView(iconName, 24, scheme().onSurfaceVariant, holder));
    iconColumn->addStretch(1);
    row->addLayout(iconColumn);
    row->addWidget(field, 1);
    return holder;
}

} // namespace

// _selectedColor is initialised from the member _template, not from the argument, which has been
// moved from by then. This relies on _template being declared before _selectedColor.
SarTemplateEditDialog::SarTemplateEditDialog(std::optional<SarTemplate> sarTemplate, OnSave onSave, QWidget *parent)
    : QWidget(parent), _template(std::move(sarTemplate)), _onSave(std::move(onSave)),
      _selectedColor(_template ? _template->colorHex : defaultColor)
{
    setObjectName(QStringLiteral("sarTemplateEditDialog"));
    // The lookup starts at this widget during construction, so the parent has to be passed to the
    // constructor and not set later.
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *body = new ScrollBody;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(16);

    column->addWidget(makeLabel(_template ? l10n.editTemplate() : l10n.addTemplate(), TextStyle::headlineSmall, body));

    _emojiController = new TextField(body);
    _emojiController->setObjectName(QStringLiteral("templateEmojiField"));
    _emojiController->setLabel(l10n.templateEmoji());
    _emojiController->setPlaceholder(QStringLiteral("🧑"));
    _emojiController->setMaxGraphemes(kMaxEmojiGraphemes);
    _emojiController->lineEdit()->setAlignment(Qt::AlignCenter);
    QFont large = _emojiController->lineEdit()->font();
    large.setPixelSize(28);
    _emojiController->lineEdit()->setFont(large);
    column->addWidget(withLeadingIcon(QStringLiteral("emoji_emotions"), _emojiController, body));

    _nameController = new TextField(body);
    _nameController->setObjectName(QStringLiteral("templateNameField"));
    _nameController->setLabel(l10n.templateName());
    _nameController->setPlaceholder(l10n.templateNameHint());
    _nameController->setMaxGraphemes(kMaxNameGraphemes);
    column->addWidget(withLeadingIcon(QStringLiteral("label"), _nameController, body));

    _descriptionController = new TextField(body, TextField::Mode::multiLine);
    _descriptionController->setObjectName(QStringLiteral("templateDescriptionField"));
    _descriptionController->setLabel(l10n.templateDescription());
    _descriptionController->setPlaceholder(l10n.templateDescriptionHint());
    _descriptionController->setMaxGraphemes(kMaxDescriptionGraphemes);
    _descriptionController->setMaxVisibleLines(2);
    _descriptionController->setMinVisibleLines(2);
    column->addWidget(withLeadingIcon(QStringLiteral("description"), _descriptionController, body));

    // Filling the fields comes before textChanged is connected below. With the connections already
    // made, setText would call refreshPreview while m_preview is still null.
    if (_template) {
        _emojiController->setText(_template->emoji);
        _nameController->setText(_template->name);
        _descriptionController->setText(_template->description);
    }

    column->addWidget(makeLabel(l10n.templateColor(), TextStyle::titleSmall, body, true));
    m_colors = new TemplateColorChoices(colorOptions, [this](const QString &color) { selectColor(color); }, body);
    // A stored colour that is not among the options marks no circle, yet it stays in
    // _selectedColor and is saved unchanged unless another one is picked.
    m_colors->showChosen(_selectedColor);
    column->addWidget(m_colors);

    auto *preview = new Surface(body);
    preview->setObjectName(QStringLiteral("templatePreview"));
    preview->setFill([] { return scheme().surfaceContainerHighest; });
    preview->setCornerRadius(8);
    auto *previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(12, 12, 12, 12);
    previewColumn->setSpacing(4);
    PlainLabel *previewLabel = makeLabel(l10n.previewFormat(), TextStyle::labelMedium, preview);
    previewLabel->setTextColor(scheme().onSurfaceVariant);
    previewColumn->addWidget(previewLabel);
    m_preview = makeLabel(QString(), TextStyle::bodyMedium, preview, false, true);
    m_preview->setObjectName(QStringLiteral("templatePreviewText"));
    m_preview->setFont(coordinateFont(TextStyle::bodyMedium, 400));
    m_preview->setWordWrap(true);
    previewColumn->addWidget(m_preview);
    column->addWidget(preview);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto *cancel = new Button(l10n.cancel(), Button::Variant::text, body);
    cancel->setObjectName(QStringLiteral("templateCancel"));
    // Outside a bottom sheet the lookup gives null and the button does nothing.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (BottomSheet *sheet = BottomSheet::of(this))
            sheet->closeWith();
    });
    actions->addWidget(cancel);
    auto *save = new Button(l10n.save(), Button::Variant::filled, body);
    save->setObjectName(QStringLiteral("templateSave"));
    save->setIconName(QStringLiteral("save"));
    connect(save, &QAbstractButton::clicked, this, &SarTemplateEditDialog::_save);
    actions->addWidget(save);
    column->addLayout(actions);
    column->addStretch(1);
    outer->addWidget(makeScrollArea(body, this, QStringLiteral("templateEditBody")));

    // The name does not appear in the preview, so a change there merely sets the same text again.
    for (TextField *field : {_emojiController, _nameController, _descriptionController})
        connect(field, &TextField::textChanged, this, &SarTemplateEditDialog::refreshPreview);
    // The signals report later edits only, so the first text is set here, for an empty form as for
    // a filled one.
    refreshPreview();
}

BottomSheet *SarTemplateEditDialog::open(QWidget *context, std::optional<SarTemplate> sarTemplate, OnSave onSave)
{
    auto *dialog = new SarTemplateEditDialog(std::move(sarTemplate), std::move(onSave), context);
    return BottomSheet::open(context, dialog, SheetOptions{.showDragHandle = true, .heightFraction = 0.9});
}

// Accepts any text without checking it against colorOptions, and _save takes it over as it is.
void SarTemplateEditDialog::selectColor(const QString &colorHex)
{
    _selectedColor = colorHex;
    m_colors->showChosen(colorHex);
}

// The emoji "🔥" with the description " Smoke " gives "S:🔥:0,0:Smoke". The zeros stand where a real
// marker has its coordinates. Without an emoji the description is left out, even if one was typed.
QString SarTemplateEditDialog::_getPreview() const
{
    const QString emoji = _emojiController->text().trimmed();
    const QString description = _descriptionController->text().trimmed();
    if (emoji.isEmpty())
        return QStringLiteral("S::0,0");
    if (!description.isEmpty())
        return QStringLiteral("S:") + emoji + QStringLiteral(":0,0:") + description;
    return QStringLiteral("S:") + emoji + QStringLiteral(":0,0");
}

void SarTemplateEditDialog::refreshPreview() { m_preview->setText(_getPreview()); }

// Checks the three fields before it returns, so their errors appear together, and an empty text
// replaces the error of an earlier attempt. Trimming comes first: a description "a" followed by a
// line break passes, while a break between "a" and "b" fails.
bool SarTemplateEditDialog::_validate()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    const QString emoji = _emojiController->text().trimmed();
    QString emojiError;
    if (emoji.isEmpty())
        emojiError = l10n.emojiRequired();
    else if (emoji.contains(QLatin1Char(':')) || hasLineBreak(emoji))
        emojiError = l10n.emojiNoColonOrLineBreak();
    const QString nameError = _nameController->text().trimmed().isEmpty() ? l10n.nameRequired() : QString();
    const QString descriptionError =
        hasLineBreak(_descriptionController->text().trimmed()) ? l10n.descriptionNoLineBreak() : QString();
    _emojiController->setErrorText(emojiError);
    _nameController->setErrorText(nameError);
    _descriptionController->setErrorText(descriptionError);
    return emojiError.isEmpty() && nameError.isEmpty() && descriptionError.isEmpty();
}

void SarTemplateEditDialog::_save()
{
    if (!_validate())
        return;
    // An edited template keeps its id and isDefault, so the receiver can tell which one it
    // replaces. A new one gets "custom_" plus the clock's milliseconds, such as
    // "custom_1700000000000", and is not a default. The designated initialisers have to follow the
    // order of the struct's fields.
    const SarTemplate built{
        .id = _template ? _template->id : QStringLiteral("custom_") + QString::number(bw::Clock::instance().nowMs()),
        .emoji = _emojiController->text().trimmed(),
        .name = _nameController->text().trimmed(),
        .description = _descriptionController->text().trimmed(),
        .colorHex = _selectedColor,
        .isDefault = _template && _template->isDefault,
    };
    if (_onSave)
        _onSave(built);
    // Closes without a value, just as Cancel does, so the callback is the one sign that something
    // was saved.
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->closeWith();
}
