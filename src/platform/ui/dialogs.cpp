/*
 * Builds modal dialogs as a card on an Overlay, sized by hand to fit its content and the window.
 * The constructor makes a fixed skeleton and fills it through the same setters that later changes
 * use, and each change ends in layoutPanel. Action buttons and choice rows close the dialog with a
 * QVariant, which reaches the callback given to open. openConfirm and openChoice build on that and
 * translate the QVariant into a typed optional, where nullopt means no answer. The awaitable forms
 * pass a Completion's resolver as that callback.
 */
#include "ui/dialogs.h"

#include "ui/button.h"
#include "ui/colors.h"
#include "ui/divider.h"
#include "ui/icon_view.h"
#include "ui/painting.h"
#include "ui/scroll_body.h"
#include "ui/surface.h"
#include "ui/typography.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace bw::ui {

namespace {

constexpr int kPadding = 24;
constexpr int kMinWidth = 280;
constexpr int kMaxWidth = 560;
// This side inset gives way in windows narrower than 360 (280 + 2 * 40), where the minimum width
// wins.
constexpr int kInsetX = 40;
constexpr int kInsetY = 24;
constexpr int kRadius = 28;
constexpr double kScrimOpacity = 0.54;

// Height a part needs at this width, 0 when it is hidden. It asks isHidden and not isVisible,
// because a child of a dialog not yet shown is not visible but must still be measured. A height
// for width of 0 or less falls back to the size hint.
int heightFor(const QWidget *widget, int width)
{
    if (!widget || widget->isHidden())
        return 0;
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    return h > 0 ? h : widget->sizeHint().height();
}

// One radio entry of a choice dialog.
class ChoiceRow : public QAbstractButton {
public:
    ChoiceRow(const ChoiceEntry &entry, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_swatch(entry.swatch), m_selected(selected)
    {
        setObjectName(QStringLiteral("bwChoiceEntry"));
        setAttribute(Qt::WA_Hover);
        setProperty("selected", selected);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(entry.title);
        // A layout asks the row's own layout for its height; without a wrapped subtitle that layout
        // has no height for a width, and only the minimum keeps the row from collapsing.
        setMinimumHeight(48);
        auto *layout = new QVBoxLayout(this);
        // The left margin of 64 clears the radio ring, which paintEvent draws from x = 26 to 46.
        layout->setContentsMargins(kPadding + 40, 10, kPadding, 10);
        layout->setSpacing(2);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        m_title = makeLabel(entry.title, TextStyle::bodyLarge, this);
        titleRow->addWidget(m_title);
        if (entry.swatch.isValid()) {
            // An empty widget that only reserves room after the title. paintEvent draws the circle
            // into its geometry, which is already in the row's coordinates, and mouse presses pass
            // through it to the row.
            m_swatchSpot = new QWidget(this);
            m_swatchSpot->setFixedSize(16, 16);
            m_swatchSpot->setAttribute(Qt::WA_TransparentForMouseEvents);
            titleRow->addWidget(m_swatchSpot);
        }
        titleRow->addStretch(1);
        layout->addLayout(titleRow);
        if (!entry.subtitle.isEmpty()) {
            auto *subtitle = makeLabel(entry.subtitle, TextStyle::bodyMedium, this, false, true);
            subtitle->setTextColor(scheme().onSurfaceVariant);
            layout->addWidget(subtitle);
        }
        followTheme(this);
    }

    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(0, 48)); }
    bool hasHeightForWidth() const override { return true; }
    // The floor of 48 also replaces the negative height that a layout without wrapped text
    // reports.
    int heightForWidth(int width) const override { return std::max(48, layout()->totalHeightForWidth(width)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &s = scheme();
        if (underMouse() || isDown()) {
            // Save and restore limit the clip to the highlight, so it does not affect the ring and
            // the swatch.
            painter.save();
            clipToRoundedSurface(painter, this);
            // Hover is passed as true even for a press from the keyboard, when the pointer may be
            // elsewhere.
            painter.fillRect(rect(), stateLayer(s.onSurface, true, isDown()));
            painter.restore();
        }
        // The radio indicator.
        const QRectF ring(kPadding + 2, height() / 2.0 - 10, 20, 20);
        painter.setPen(QPen(m_selected ? s.primary : s.onSurfaceVariant, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so an inset of 1 keeps the outer edge at the
        // full 20. The dot of a selected row, inset by 5, is 10 wide.
        painter.drawEllipse(ring.adjusted(1, 1, -1, -1));
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(s.primary);
            painter.drawEllipse(ring.adjusted(5, 5, -5, -5));
        }
        if (m_swatchSpot) {
            const QRectF spot = QRectF(m_swatchSpot->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(QPen(QColor(0, 0, 0, 66), 1));
            painter.setBrush(m_swatch);
            painter.drawEllipse(spot);
        }
    }

private:
    PlainLabel *m_title = nullptr;
    QWidget *m_swatchSpot = nullptr;
    QColor m_swatch;
    bool m_selected;
};

} // namespace

// Creates the parts first, then calls the setters, which use those parts without null checks.
// present comes last, once content and buttons are in place.
Dialog::Dialog(QWidget *context, DialogSpec spec) : Overlay(context, kScrimOpacity)
{
    setObjectName(QStringLiteral("bwDialog"));
    setDismissible(spec.dismissible);
    auto *card = new Surface(this);
    card->setObjectName(QStringLiteral("bwDialogCard"));
    card->setFill([] { return scheme().surfaceContainerHigh; });
    card->setCornerRadius(kRadius);
    card->setElevation(3);
    m_card = card;
    auto *layout = new QVBoxLayout(m_card);
    // The card pads only top and bottom; each part brings its own side padding, so flush content
    // can reach the card's edges. layoutPanel adds up this padding and the spacing of 16 by hand,
    // so change them together.
    layout->setContentsMargins(0, kPadding, 0, kPadding);
    layout->setSpacing(16);

    m_titleRow = new QWidget(m_card);
    auto *titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(kPadding, 0, kPadding, 0);
    titleLayout->setSpacing(12);
    m_titleIcon = new IconView(spec.titleIcon, 24, spec.titleIconColor, m_titleRow);
    if (!spec.titleIconColor.isValid())
        m_titleIcon->setColor(scheme().primary);
    m_titleIcon->setVisible(!spec.titleIcon.isEmpty());
    m_title = makeLabel(QString(), TextStyle::headlineSmall, m_titleRow, false, true);
    m_title->setObjectName(QStringLiteral("bwDialogTitle"));
    titleLayout->addWidget(m_titleIcon, 0, Qt::AlignVCenter);
    titleLayout->addWidget(m_title, 1);
    layout->addWidget(m_titleRow);

    m_body = new ScrollBody;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(12);
    m_text = makeLabel(QString(), TextStyle::bodyMedium, m_body, false, true);
    m_text->setObjectName(QStringLiteral("bwDialogText"));
    m_text->setContentsMargins(kPadding, 0, kPadding, 0);
    m_text->setTextColor(scheme().onSurfaceVariant);
    m_bodyLayout->addWidget(m_text);
    m_scroll = makeScrollArea(m_body, m_card, QStringLiteral("bwDialogScrollArea"));
    layout->addWidget(m_scroll, 1);

    m_actionRow = new QWidget(m_card);
    m_actionLayout = new QHBoxLayout(m_actionRow);
    m_actionLayout->setContentsMargins(kPadding, 8, kPadding, 0);
    m_actionLayout->setSpacing(8);
    layout->addWidget(m_actionRow);

    // Layout requests of the body and the card arrive in eventFilter, which fits the card to the
    // new size. The content holder gets its own filter in setContent.
    m_body->installEventFilter(this);
    m_card->installEventFilter(this);

    setTitle(spec.title);
    setText(spec.text);
    if (spec.content)
        setContent(spec.content, spec.contentFlush);
    setActions(spec.actions);
    present();
}

Dialog *Dialog::open(QWidget *context, DialogSpec spec, ResultCallback onResult)
{
    auto *dialog = new Dialog(context, std::move(spec));
    dialog->onResult(std::move(onResult));
    return dialog;
}

// The Completion lives in the coroutine frame and its resolver is the result callback, so the wait
// ends with an invalid QVariant when the dialog is dismissed.
QCoro::Task<QVariant> Dialog::openAndWait(QWidget *context, DialogSpec spec)
{
    bw::Completion<QVariant> done;
    open(context, std::move(spec), done.resolver());
    co_return co_await done;
}

// Finds the nearest enclosing dialog, starting with the widget itself; nullptr when it stands in
// none.
Dialog *Dialog::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<Dialog *>(const_cast<QWidget *>(w)))
            return dialog;
    }
    return nullptr;
}

void Dialog::setTitle(const QString &title)
{
    m_title->setText(title);
    // An icon alone keeps the row. isHidden reports the icon's own flag, which is already right
    // before the dialog is shown.
    m_titleRow->setVisible(!title.isEmpty() || !m_titleIcon->isHidden());
    layoutPanel();
}

void Dialog::setText(const QString &text)
{
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    layoutPanel();
}

void Dialog::setContent(QWidget *content, bool flush)
{
    // Passing the current content again changes nothing, not even its padding when flush differs.
    if (m_content == content)
        return;
    if (m_contentHolder) {
        // deleteLater keeps the old holder and its content alive until the event loop runs, so a
        // handler inside that content can call this method. Until then it must neither trigger a
        // relayout nor take up space.
        m_contentHolder->removeEventFilter(this);
        m_contentHolder->hide();
        m_contentHolder->deleteLater();
        m_contentHolder = nullptr;
    }
    m_content = content;
    if (content) {
        // The holder gives the content the card's side padding unless it runs edge to edge.
        m_contentHolder = new QWidget(m_body);
        auto *holderLayout = new QVBoxLayout(m_contentHolder);
        holderLayout->setContentsMargins(flush ? 0 : kPadding, 0, flush ? 0 : kPadding, 0);
        // Adding the content to this layout makes the holder its parent, so it is deleted with the
        // holder.
        holderLayout->addWidget(content);
        m_bodyLayout->addWidget(m_contentHolder);
        m_contentHolder->installEventFilter(this);
    }
    layoutPanel();
}

void Dialog::setActions(const QList<DialogAction> &actions)
{
    // The deletion is deferred because a button's own onTriggered may call setActions, and that
    // button is then still emitting clicked.
    for (QAbstractButton *button : std::as_const(m_buttons)) {
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    // This frees only the layout items, the stretch and the button wrappers; the buttons
    // themselves were handled above.
    while (QLayoutItem *item = m_actionLayout->takeAt(0))
        delete item;
    // The leading stretch pushes the buttons to the right edge, in list order.
    m_actionLayout->addStretch(1);
    for (const DialogAction &action : actions) {
        auto *button = new Button(action.text, action.style == ActionStyle::filled ? Button::Variant::filled
                                                                                     : Button::Variant::text,
                                  m_actionRow);
        button->setObjectName(QStringLiteral("bwDialogAction"));
        if (action.style == ActionStyle::destructive)
            button->setColor(material::red());
        // The action is captured by copy because the caller's list may be gone at the time of the
        // click. onTriggered may also destroy the dialog, so the QPointer is checked before
        // closing.
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            QPointer<Dialog> self(this);
            if (action.onTriggered)
                action.onTriggered();
            if (self && action.closes)
                self->closeWith(action.value);
        });
        m_actionLayout->addWidget(button);
        m_buttons.append(button);
    }
    m_actionRow->setVisible(!actions.isEmpty());
    layoutPanel();
}

QList<QAbstractButton *> Dialog::actionButtons() const { return m_buttons; }

// Returns the first button with exactly this text, or nullptr.
QAbstractButton *Dialog::actionButton(const QString &text) const
{
    for (QAbstractButton *button : m_buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void Dialog::layoutPanel()
{
    // Calls that come before the constructor has made the action row have nothing to measure.
    if (!m_card || !m_actionRow)
        return;
    const int available = std::max(0, width() - 2 * kInsetX);
    // The width is 560 where the insets allow it and 280 in tighter windows, but it leaves at
    // least 16 free in total. A window 1000 wide gives 560, one of 320 gives 280, and one of 250
    // gives 234.
    const int w = std::max(std::min(kMinWidth, std::max(0, width() - 16)), std::min(kMaxWidth, available));
    // A style sheet's border line takes its width from the inside of the card.
    const int frame = 2 * static_cast<QFrame *>(m_card)->frameWidth();
    int h = 2 * kPadding + frame;
    int parts = 0;
    for (QWidget *part : {m_titleRow, static_cast<QWidget *>(m_scroll), m_actionRow}) {
        if (part->isHidden())
            continue;
        // The body is measured in place of the scroll area, since the body carries the full height
        // of the content and the scroll area is just the view onto it.
        const int partHeight = part == m_scroll ? heightFor(m_body, w - frame) : heightFor(part, w - frame);
        // The card's own layout gives a wrapped title only its one-line hint and the rest to the
        // scroll area: the title's lines are held as its least height.
        if (part == m_titleRow)
            m_titleRow->setMinimumHeight(partHeight);
        h += partHeight;
        ++parts;
    }
    // The card's layout puts no spacing around hidden parts, so only gaps between shown parts
    // count.
    h += std::max(0, parts - 1) * 16;
    // With no frame and parts of 32, 100 and 48, h is 48 + 180 + 32 = 260. A window 200 high cuts
    // that to 152, and the body scrolls.
    h = std::min(h, std::max(0, height() - 2 * kInsetY));
    m_card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// Only observes, then leaves the event to Overlay. layoutPanel can cause another layout request
// through the title row's minimum height, but this settles, since setting the same minimum again
// has no effect.
bool Dialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_body || watched == m_contentHolder || watched == m_card) && event->type() == QEvent::LayoutRequest)
        layoutPanel();
    return Overlay::eventFilter(watched, event);
}

Dialog *openConfirm(QWidget *context, ConfirmSpec spec, std::function<void(std::optional<bool>)> onAnswer)
{
    DialogSpec dialog{.title = spec.title, .text = spec.text};
    dialog.actions = {
        DialogAction{.text = spec.cancelText, .value = false},
        DialogAction{.text = spec.confirmText,
                     .value = true,
                     .style = spec.destructive ? ActionStyle::destructive : ActionStyle::text},
    };
    return Dialog::open(context, dialog, [onAnswer = std::move(onAnswer)](const QVariant &result) {
        // Validity is tested first because toBool gives false for an invalid QVariant, which would
        // turn a dismissal into a cancel.
        if (onAnswer)
            onAnswer(result.isValid() ? std::optional<bool>(result.toBool()) : std::nullopt);
    });
}

QCoro::Task<std::optional<bool>> confirm(QWidget *context, ConfirmSpec spec)
{
    bw::Completion<std::optional<bool>> done;
    openConfirm(context, std::move(spec), done.resolver());
    co_return co_await done;
}

// The dialog closes with the index of the chosen row, not its value: an entry's value may be an
// invalid QVariant, which as a dialog result would mean that nothing was chosen.
Dialog *openChoice(QWidget *context, ChoiceSpec spec, std::function<void(std::optional<QVariant>)> onChosen)
{
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QList<ChoiceRow *> rows;
    for (qsizetype i = 0; i < spec.entries.size(); ++i) {
        const ChoiceEntry &entry = spec.entries[i];
        if (entry.dividerBefore)
            layout->addWidget(new Divider(list));
        // Each entry equal to the selected value is marked, so duplicate values show several dots.
        auto *row = new ChoiceRow(entry, entry.value == spec.selected, list);
        QObject::connect(row, &QAbstractButton::clicked, row, [row, i] {
            // The list is built before its dialog exists, so the row looks the dialog up when it
            // is clicked.
            if (Dialog *dialog = Dialog::of(row))
                dialog->closeWith(QVariant::fromValue(static_cast<int>(i)));
        });
        layout->addWidget(row);
    }
    DialogSpec dialog{.title = spec.title, .content = list, .contentFlush = true};
    // The cancel action carries no value, so its result is invalid and ends as nullopt, just like
    // a dismissal.
    if (!spec.cancelText.isEmpty())
        dialog.actions = {DialogAction{.text = spec.cancelText}};
    // The entries are copied into the callback, which outlives this function's spec. Choosing the
    // third row gives index 2 and so entries[2].value.
    return Dialog::open(
        context, dialog, [entries = spec.entries, onChosen = std::move(onChosen)](const QVariant &result) {
            if (!onChosen)
                return;
            const int index = result.isValid() ? result.toInt() : -1;
            if (index >= 0 && index < entries.size())
                onChosen(entries[index].value);
            else
                onChosen(std::nullopt);
        });
}

// The optional keeps a chosen entry with an invalid value apart from no choice at all.
QCoro::Task<std::optional<QVariant>> chooseOne(QWidget *context, ChoiceSpec spec)
{
    bw::Completion<std::optional<QVariant>> done;
    openChoice(context, std::move(spec), done.resolver());
    co_return co_await done;
}

} // namespace bw::ui
