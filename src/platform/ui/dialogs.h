#pragma once

#include "ui/overlay.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QScrollArea;

namespace bw::ui {

class Button;
class IconView;
class PlainLabel;

enum class ActionStyle {
    text,        // a text button in the primary colour
    destructive, // a text button in red ("Clear", "Delete")
    filled,      // a filled button ("raised")
};

struct DialogAction {
    QString text;
    // The dialog's result when this action closes it.
    QVariant value;
    ActionStyle style = ActionStyle::text;
    // False: the dialog stays open ("Open Settings").
    bool closes = true;
    // Runs when the action is pressed, before the dialog closes.
    std::function<void()> onTriggered;
};

struct DialogSpec {
    QString title;
    // An icon-font name shown before the title, in `titleIconColor` (the primary colour when
    // invalid).
    QString titleIcon;
    QColor titleIconColor;
    // Plain text content, or a content widget (the dialog takes ownership); both may be given.
    QString text;
    QWidget *content = nullptr;
    // The content runs edge to edge instead of inside the card's side padding (lists whose rows
    // highlight across the whole card).
    bool contentFlush = false;
    QList<DialogAction> actions;
    // A tap outside and the back action close it with no result.
    bool dismissible = true;
};

// An alert dialog centred over the page (280 to 560 wide), modal within the window: a title row,
// the content (scrolling when taller than the window) and the actions at the bottom right. Its
// result is the value of the action that closed it, or no result when dismissed or destroyed (a
// shell reset closes it). Content widgets close it with Dialog::of(this)->closeWith(value).
//
// Style sheet names: the scrim layer "bwDialog", the card "bwDialogCard" (surfaceContainerHigh,
// radius 28, unless a style-sheet rule targets it), the title "bwDialogTitle", the text
// "bwDialogText", the action buttons "bwButton" with "bwVariant" and "bwDestructive".
class Dialog : public Overlay {
    Q_OBJECT
public:
    static Dialog *open(QWidget *context, DialogSpec spec, ResultCallback onResult = {});
    static QCoro::Task<QVariant> openAndWait(QWidget *context, DialogSpec spec);
    static Dialog *of(const QWidget *widget);

    void setTitle(const QString &title);
    void setText(const QString &text);
    // Replaces the content widget (the old one is deleted); `flush` as in DialogSpec.
    void setContent(QWidget *content, bool flush = false);
    // Rebuilds the action row (a dialog whose buttons change with its state).
    void setActions(const QList<DialogAction> &actions);
    QList<QAbstractButton *> actionButtons() const;
    QAbstractButton *actionButton(const QString &text) const;

    QWidget *panel() const override { return m_card; }

protected:
    void layoutPanel() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Dialog(QWidget *context, DialogSpec spec);

    QWidget *m_card = nullptr;
    QWidget *m_titleRow = nullptr;
    IconView *m_titleIcon = nullptr;
    PlainLabel *m_title = nullptr;
    PlainLabel *m_text = nullptr;
    QWidget *m_body = nullptr;
    QBoxLayout *m_bodyLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_contentHolder = nullptr;
    QWidget *m_actionRow = nullptr;
    QBoxLayout *m_actionLayout = nullptr;
    QList<QAbstractButton *> m_buttons;
};

struct ConfirmSpec {
    QString title;
    QString text;
    QString confirmText;
    QString cancelText;
    // The confirm action in red (the pages' "Clear", "Delete").
    bool destructive = true;
};

// "Are you sure": true for the confirm action, false for cancel, nullopt when dismissed otherwise
// (a tap outside, the back action, a shell reset).
QCoro::Task<std::optional<bool>> confirm(QWidget *context, ConfirmSpec spec);
Dialog *openConfirm(QWidget *context, ConfirmSpec spec, std::function<void(std::optional<bool>)> onAnswer);

struct ChoiceEntry {
    QVariant value;
    QString title;
    QString subtitle;
    // A filled circle after the title (the theme swatches), when valid.
    QColor swatch;
    // A divider line above this entry.
    bool dividerBefore = false;
};

struct ChoiceSpec {
    QString title;
    QList<ChoiceEntry> entries;
    // The entry whose value equals this is shown selected (an invalid QVariant selects an entry
    // whose value is invalid: "System Default").
    QVariant selected;
    QString cancelText;
};

// A dialog with a scrolling list of radio entries; choosing one closes it. The value of the chosen
// entry (which may itself be an invalid QVariant), or nullopt when cancelled or dismissed.
// Radio rows: objectName "bwChoiceEntry", property "selected".
QCoro::Task<std::optional<QVariant>> chooseOne(QWidget *context, ChoiceSpec spec);
Dialog *openChoice(QWidget *context, ChoiceSpec spec, std::function<void(std::optional<QVariant>)> onChosen);

} // namespace bw::ui
