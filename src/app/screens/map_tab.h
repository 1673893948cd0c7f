#pragma once

#include <QWidget>

#include <functional>

// The map tab, tab 2 of the home screen. It keeps its state while another tab is shown: the home
// screen makes it once and keeps it until the home screen itself goes. Build it with its parent so
// that it finds the dependency scope and the catalogue from its constructor on.
class MapTab : public QWidget {
    Q_OBJECT
public:
    MapTab(std::function<void(bool fullscreen)> onFullscreenChanged, std::function<void()> onNavigateToMessages,
           QWidget *parent = nullptr);

    // Called with the stored full-screen setting once it is read, and with every change of it.
    std::function<void(bool fullscreen)> onFullscreenChanged;
    // Called right after MessagesProvider.navigateToMessage, when a marker or drawing from a
    // message is tapped.
    std::function<void()> onNavigateToMessages;
};
