#pragma once

#include "location/location_service.h"
#include "models/contact.h"
#include "models/sar_marker.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppLocalizations;
class QVBoxLayout;
namespace bw::ui {
class IconView;
class PlainLabel;
} // namespace bw::ui

// What a list row shows: the target's icon or role emoji, its name, direction and distance, its
// absolute bearing and, with a heading, its bearing relative to the heading.
struct CompassRowData {
    std::optional<QString> emoji;
    QString icon;
    QColor color;
    QString title;
    QString subtitle;
    QString bearing;
    std::optional<QString> relativeBearing;
    bool selected = false;
};

// One row of the compass target lists; a tap reports clicked().
class CompassTargetRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit CompassTargetRow(QWidget *parent = nullptr);

    void setData(const CompassRowData &data);
    const CompassRowData &data() const { return m_data; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CompassRowData m_data;
    bw::ui::PlainLabel *m_emoji;
    bw::ui::IconView *m_icon;
    bw::ui::PlainLabel *m_title;
    bw::ui::PlainLabel *m_subtitle;
    bw::ui::PlainLabel *m_bearing;
    bw::ui::PlainLabel *m_relative;
};

// The column of headings and rows both lists are made of. Rows are reused while the sequence of
// headings and targets stays the same, so a heading event only changes texts.
class CompassListBody : public QWidget {
    Q_OBJECT
public:
    explicit CompassListBody(QWidget *parent = nullptr);

    struct Line {
        QString key; // heading text or target identity
        std::optional<QString> heading; // a group heading instead of a row
        int headingTopSpace = 0;
        CompassRowData row;
        std::function<void()> onTap;
    };

    // Nothing to show: hidden. A text alone (no position): that text.
    void showLines(std::vector<Line> lines);
    void showMessage(const QString &text);
    void showNothing();

    QList<CompassTargetRow *> rows() const;
    QStringList headings() const;
    QString message() const;

protected:
    // Nothing for no targets, "Location unavailable" without a usable own position; true when the
    // targets are to be listed.
    bool listsTargets(bool hasTargets, const std::optional<bw::Position> &position);

private:
    void clear();

    QVBoxLayout *m_column;
    QStringList m_keys;
    std::vector<std::function<void()>> m_taps;
};

// The contacts grouped into team members, repeaters and rooms, each group nearest first.
class CompassContactList : public CompassListBody {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const std::optional<Contact> &)>;

    CompassContactList(OnSelected onContactSelected, QWidget *parent = nullptr);

    void setData(const QList<Contact> &contacts, const std::optional<bw::Position> &position,
                 std::optional<double> heading, const std::optional<Contact> &selectedContact, bool showTeamMembers,
                 bool showRepeaters);

    // "ahead", "20° right", "20° left".
    static QString _formatRelativeBearing(const AppLocalizations &l10n, double bearing, double heading);

private:
    OnSelected m_onSelected;
};

// The SAR markers, nearest first.
class CompassSarList : public CompassListBody {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const std::optional<SarMarker> &)>;

    CompassSarList(OnSelected onMarkerSelected, QWidget *parent = nullptr);

    void setData(const QList<SarMarker> &sarMarkers, const std::optional<bw::Position> &position,
                 std::optional<double> heading, const std::optional<SarMarker> &selectedMarker);

private:
    OnSelected m_onSelected;
};
