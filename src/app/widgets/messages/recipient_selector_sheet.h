#pragma once

#include "models/contact.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace bw::ui {
class BottomSheet;
class ListTile;
class PlainLabel;
class TextField;
} // namespace bw::ui

// The bottom sheet in which the user chooses where the composer sends: the public channel, one
// team member or one room. It marks the destination in force, narrows both lists by a search over
// their display names, reports the choice through `onSelected` and closes itself. It keeps
// nothing: the messages tab applies and remembers the choice.
class RecipientSelectorSheet : public QWidget {
    Q_OBJECT
public:
    // The chosen type ("channel", "contact" or "room") and contact (none for the channel).
    using OnSelected = std::function<void(const QString &type, const std::optional<Contact> &contact)>;

    RecipientSelectorSheet(QList<Contact> contacts, QList<Contact> rooms, QString currentType,
                           std::optional<QString> currentKeyHex, OnSelected onSelected, QWidget *parent);

    // Opens the sheet over the page of `context` (at most 80 % of its height).
    static bw::ui::BottomSheet *open(QWidget *context, QList<Contact> contacts, QList<Contact> rooms,
                                     QString currentType, std::optional<QString> currentKeyHex, OnSelected onSelected);

    // The entries of `list` whose lower-case display name contains the lower-case query.
    QList<Contact> _filterContacts(const QList<Contact> &list) const;
    // Whether the entry of that type and contact is the destination in force.
    bool _isSelected(const QString &type, const std::optional<Contact> &contact) const;

    const QString &searchQuery() const { return _searchQuery; }
    bw::ui::TextField *searchField() const { return _searchController; }
    // The entries shown now, in order: the public channel first (for tests and the renderer).
    QList<bw::ui::ListTile *> visibleTiles() const;

    QSize sizeHint() const override;

private:
    bw::ui::ListTile *_buildRecipientTile(const QString &icon, bool isSelected, std::function<void()> onTap,
                                          const QString &title, const QString &subtitle,
                                          const std::optional<QString> &emoji);
    void choose(const QString &type, const std::optional<Contact> &contact);
    void applySearch();
    void buildSection(const QString &header, const QList<Contact> &list, const QString &type, const QString &icon,
                      const QString &noneText, QList<bw::ui::ListTile *> &tiles, bw::ui::PlainLabel *&noneLabel);

    QList<Contact> contacts;
    QList<Contact> rooms;
    QString currentType;
    std::optional<QString> currentKeyHex;
    OnSelected onSelected;

    bw::ui::TextField *_searchController = nullptr;
    QString _searchQuery;
    bool m_chosen = false;

    QWidget *m_header = nullptr;
    QWidget *m_searchRow = nullptr;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    bw::ui::ListTile *m_channelTile = nullptr;
    QList<bw::ui::ListTile *> m_contactTiles;
    QList<bw::ui::ListTile *> m_roomTiles;
    bw::ui::PlainLabel *m_noContacts = nullptr;
    bw::ui::PlainLabel *m_noRooms = nullptr;
    QWidget *m_clearButton = nullptr;
};
