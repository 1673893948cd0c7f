#pragma once

#include <QAbstractButton>
#include <QColor>

namespace bw::ui {

// A Material chip (32 high, radius 8, plain-text label):
// - filter: checkable; selected shows a check mark and the secondary-container fill;
// - choice: checkable without a check mark (group several in a QButtonGroup for one-of-many);
// - action: a plain press, with an optional leading icon.
// A leading icon (icon-font name) and an accent colour for it may be set on any kind.
//
// Style sheet names: objectName "bwChip"; property "bwChipKind" = "filter", "choice" or
// "action"; the selected state is :checked.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { filter, choice, action };

    explicit Chip(const QString &text = {}, Kind kind = Kind::filter, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
    void setIconName(const QString &name, const QColor &color = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool showsCheck() const { return m_kind == Kind::filter && isChecked(); }
    Kind m_kind;
    QString m_iconName;
    QColor m_iconColor;
};

} // namespace bw::ui
