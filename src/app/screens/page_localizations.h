#pragma once

class AppLocalizations;
class QObject;

// Where the pages of this folder find the catalogue in force: an object above them (the root, a
// test's window) carries it. Outside any such object the English catalogue serves.
void attachPageLocalizations(QObject *owner, const AppLocalizations *catalogue);
const AppLocalizations &pageLocalizations(const QObject *from);
