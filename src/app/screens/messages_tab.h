#pragma once

#include <QWidget>

#include <functional>

// The messages tab, tab 0 of the home screen. It keeps no state while another tab is shown: the
// home screen makes a new one each time it is shown. Build it with its parent so that it finds the
// dependency scope and the catalogue from its constructor on.
class MessagesTab : public QWidget {
    Q_OBJECT
public:
    explicit MessagesTab(std::function<void()> onNavigateToMap, QWidget *parent = nullptr);

    // Called (no arguments) after the tab has handed MapProvider a target.
    std::function<void()> onNavigateToMap;
};
