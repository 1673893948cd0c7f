#pragma once

#include "core/dependency_scope.h"

class TileCacheService;

namespace bw {
class BleCentral;
}

// What the root's dependency scope is built with; tests give their own radio here.
struct AppScopeOptions {
    // The Bluetooth LE central of the connection holder (not owned); none: the platform's.
    bw::BleCentral *bleCentral = nullptr;
};

// Registers the entries of the root's dependency scope in their order: the connection, contacts,
// messages, map, drawing and channels holders, the app-wide tile cache, and the coordinator
// AppProvider derived from the others. Each entry is made at its first read; the holders that
// load stored data start that load right after they are made; the scope disposes every holder
// it made when it goes (the tile cache has no disposal).
void provideAppScope(bw::DependencyScope &scope, const AppScopeOptions &options = {});

// Makes the coordinator AppProvider if nothing has read it yet, so that its link callbacks are in
// place. No link event may end in the connection holder for want of the coordinator: the scope
// calls this when the connection holder starts a scan or reports a connection, and the shell
// before it starts a scan.
void ensureAppProvider(bw::DependencyScope &scope);

// The app-wide tile cache as AppProvider holds it (reading AppProvider makes it when nothing has
// read it before).
TileCacheService &appTileCacheService(bw::DependencyScope &scope);
