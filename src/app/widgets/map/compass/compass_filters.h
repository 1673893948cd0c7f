#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class MapProvider;
class QCheckBox;
namespace bw::ui {
class Dialog;
class IconButton;
} // namespace bw::ui

// The map holder of the scope above `from`, or nullptr outside any scope (a widget drawn alone).
MapProvider *compassMapProvider(const QObject *from);

// The compass dialog's five filter flags.
struct CompassFilterFlags {
    bool showTeamMembers = true;
    bool showRepeaters = false;
    bool showFoundPerson = true;
    bool showFire = true;
    bool showStagingArea = true;

    friend bool operator==(const CompassFilterFlags &, const CompassFilterFlags &) = default;
};

struct CompassFilterCallbacks {
    std::function<void(bool)> onTeamMembersChanged;
    std::function<void(bool)> onRepeatersChanged;
    std::function<void(bool)> onFoundPersonChanged;
    std::function<void(bool)> onFireChanged;
    std::function<void(bool)> onStagingAreaChanged;
    std::function<void()> onShowAll;
};

// One checkbox row of the filter dialog: a tap on the row or on the box reports the new value.
class CompactFilterItem : public QWidget {
    Q_OBJECT
public:
    CompactFilterItem(const QString &icon, const QColor &color, const QString &label, bool value,
                      std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    QString label() const { return m_label; }
    QCheckBox *checkBox() const { return m_checkBox; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_label;
    bool m_value;
    std::function<void(bool)> m_onChanged;
    QCheckBox *m_checkBox;
    bool m_hovered = false;
};

// The filter button of the compass dialog's title bar. The flags live in the dialog, which sets
// them anew after each change; the open filter dialog then shows them. Its "Location Trail" item
// switches the own trail on the map through the map holder.
class CompassFilters : public QWidget {
    Q_OBJECT
public:
    CompassFilters(CompassFilterFlags flags, CompassFilterCallbacks callbacks, QWidget *parent = nullptr);

    void setFlags(const CompassFilterFlags &flags);
    const CompassFilterFlags &flags() const { return m_flags; }
    bw::ui::IconButton *button() const { return m_button; }

    bw::ui::Dialog *_showFilterDialog();
    // The open filter dialog, if any.
    bw::ui::Dialog *filterDialog() const;

signals:
    void flagsChanged();

private:
    CompassFilterFlags m_flags;
    CompassFilterCallbacks m_callbacks;
    bw::ui::IconButton *m_button;
    QPointer<bw::ui::Dialog> m_dialog;
};
