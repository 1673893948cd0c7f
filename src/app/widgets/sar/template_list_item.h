#pragma once

#include "models/sar_template.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace bw::ui {
class IconButton;
class PlainLabel;
} // namespace bw::ui

// One row of the template page: the emoji on a glowing circle of the template's colour, the
// localized label (with a "DEFAULT" badge for a built-in template), the description or else the
// template's SAR line, and a red delete button. A tap calls onTap, the delete button onDelete.
//
// The row can be swiped from its end toward its start (right to left in a left-to-right layout)
// over a red background with a white bin. A swipe past 40 % of the width slides it out and calls
// onSwiped with the row; the owner then either removes the row or calls slideBack().
//
// Style sheet names: objectName "templateListItem"; the parts "templateRowContent",
// "templateRowBackground", "templateRowDelete", "templateDefaultBadge".
class TemplateListItem : public QWidget {
    Q_OBJECT
public:
    static constexpr double dismissFraction = 0.4;

    TemplateListItem(SarTemplate sarTemplate, std::function<void()> onTap, std::function<void()> onDelete,
                     std::function<void(TemplateListItem *)> onSwiped, QWidget *parent = nullptr);

    const SarTemplate &sarTemplate() const { return m_template; }
    QString title() const;
    QString subtitle() const;
    bool hasDefaultBadge() const { return m_badge != nullptr; }
    bw::ui::IconButton *deleteButton() const { return m_delete; }
    // How far the row is pulled toward its start, in pixels.
    int swipeOffset() const { return m_offset; }
    void slideBack();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setOffset(int offset);
    void animateTo(int offset, std::function<void()> done = {});
    // +1 when the start is at the left, -1 in a right-to-left layout.
    int startwards() const { return isRightToLeft() ? -1 : 1; }

    SarTemplate m_template;
    std::function<void()> m_onTap;
    std::function<void()> m_onDelete;
    std::function<void(TemplateListItem *)> m_onSwiped;
    QWidget *m_background = nullptr;
    QWidget *m_content = nullptr;
    bw::ui::PlainLabel *m_title = nullptr;
    bw::ui::PlainLabel *m_subtitle = nullptr;
    QWidget *m_badge = nullptr;
    bw::ui::IconButton *m_delete = nullptr;
    QVariantAnimation m_animation;
    int m_offset = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_dismissed = false;
    QPoint m_pressPosition;
};
