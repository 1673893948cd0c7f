#pragma once

#include <QPointer>
#include "ui/surface.h"

#include <functional>
#include <optional>

class QHBoxLayout;

namespace bw::ui {

class IconButton;
class PlainLabel;

// The top bar of a page: a leading back button, a title (plain text with an optional second line,
// or any widget such as the home screen's status bar) and action widgets at the right end. The
// back button shows by itself when the page that holds the bar is not its navigator's root; it
// removes that page (or runs setOnBack's handler instead). A text title is centred on the bar
// (between the back button and the actions where it would otherwise run into them) when the
// theme asks for it (setCenterTitleByDefault) or the bar does (setCenterTitle); otherwise it
// starts at the left.
//
// Style sheet names: objectName "bwAppBar" with property "appBar" = true (painted with the scheme's
// surface unless a style-sheet rule targets it; the rule's foreground then colours the title and
// the icon buttons), the title "bwAppBarTitle" with "appBarTitle" = true, the second line
// "bwAppBarSubtitle", the back button "bwAppBarBack" (an IconButton).
class AppBar : public Surface {
    Q_OBJECT
public:
    explicit AppBar(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // A second line under the title in the small body style; empty hides it.
    void setSubtitle(const QString &subtitle);
    // Puts `widget` in place of the text title (the bar takes ownership); nullptr restores it.
    void setTitleWidget(QWidget *widget);
    void addActionWidget(QWidget *widget);
    void clearActionWidgets();

    // Whether the back button may show by itself (true) or never (false).
    void setAutomaticallyImplyLeading(bool imply);
    void setBackToolTip(const QString &text);
    void setOnBack(std::function<void()> handler);
    IconButton *backButton() const { return m_back; }

    // The theme's choice for bars that make none of their own; the application sets it with
    // the theme, and bars already shown follow.
    static void setCenterTitleByDefault(bool center);
    static bool centerTitleByDefault();
    // This bar's own choice; nullopt follows the theme.
    void setCenterTitle(std::optional<bool> center);
    bool centersTitle() const;
    PlainLabel *titleLabel() const { return m_title; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateLeading();
    void placeTitle();

    IconButton *m_back;
    QWidget *m_titleBlock;
    PlainLabel *m_title;
    PlainLabel *m_subtitle;
    QPointer<QWidget> m_titleWidget;
    QHBoxLayout *m_layout;
    QHBoxLayout *m_actions;
    bool m_implyLeading = true;
    std::optional<bool> m_centerTitle;
    std::function<void()> m_onBack;
};

} // namespace bw::ui
