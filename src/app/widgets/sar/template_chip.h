#pragma once

#include "models/sar_template.h"

#include <QAbstractButton>

#include <functional>

namespace bw::ui {
class IconView;
class PlainLabel;
} // namespace bw::ui

// One marker template on the SAR marker sheet, across the full width: the emoji in large type, the
// localized label and, when there is one, the description on one line. A selected card has a
// 2-pixel border, its label and a check mark in the template's colour. A tap anywhere calls onTap.
//
// Style sheet names: objectName "templateChip"; property "selected".
class TemplateChip : public QAbstractButton {
    Q_OBJECT
public:
    TemplateChip(SarTemplate sarTemplate, bool isSelected, std::function<void()> onTap, QWidget *parent = nullptr);

    const SarTemplate &sarTemplate() const { return m_template; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The template's colour; grey for a colour text the template service would not store.
    QColor accent() const;
    void applySelection();

    SarTemplate m_template;
    bool m_isSelected;
    std::function<void()> m_onTap;
    bw::ui::PlainLabel *m_label = nullptr;
    bw::ui::IconView *m_check = nullptr;
};
