#pragma once

#include <QWidget>

#include <functional>

// The contacts tab, tab 1 of the home screen. It keeps no state while another tab is shown: the
// home screen makes a new one each time it is shown. Build it with its parent so that it finds the
// dependency scope and the catalogue from its constructor on.
class ContactsTab : public QWidget {
    Q_OBJECT
public:
    explicit ContactsTab(std::function<void()> onNavigateToMap, QWidget *parent = nullptr);

    // Handed to each contact card, which calls it after handing MapProvider a contact's position.
    std::function<void()> onNavigateToMap;
};
