#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's own PNG pictures, read by Qt's built-in PNG reader: telling
// their format does not load every image plugin, as a plain load does.
QPixmap programPicture(const QString &resourcePath);

// The printer of the word-processor buttons, read once.
const QIcon &printerIcon();
