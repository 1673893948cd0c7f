#pragma once

#include "models/contact.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppLocalizations;

namespace bw::ui {
class ListTile;
}

// The content of the two share sheets of the drawing toolbar: a header with the share icon and a
// title, the public-channel row and one row per room. The sheet for all unshared drawings lists
// the rooms right below the channel (green icons); the sheet for one drawing puts them under a
// "Share to Room" label (orange icons) and leaves label and rows out when there is no room.
// `onChosen` gets the chosen room (none: the public channel) and the row that was tapped.
class DrawingShareSheet : public QWidget {
    Q_OBJECT
public:
    enum class Kind { allUnshared, oneDrawing };
    using OnChosen = std::function<void(DrawingShareSheet *sheet, bw::ui::ListTile *row, std::optional<Contact> room)>;

    DrawingShareSheet(Kind kind, const QString &title, const QList<Contact> &rooms, const AppLocalizations &l10n,
                      OnChosen onChosen, QWidget *parent = nullptr);

    bw::ui::ListTile *channelRow() const { return m_channelRow; }
    const QList<bw::ui::ListTile *> &roomRows() const { return m_roomRows; }

private:
    bw::ui::ListTile *m_channelRow = nullptr;
    QList<bw::ui::ListTile *> m_roomRows;
};
