#pragma once
// The folder browser of the settings: the dialog service's folder dialog.

#include <QString>

class QObject;

// The chosen folder ending in "/", or empty when the user cancelled.
// Title is the browser's caption, RootFolder the folder it starts in.
QString BrowseForFolder(const QString &Title, const QString &RootFolder, QObject *Owner = nullptr);
