#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's own PNG pictures, read by Qt's built-in PNG reader: telling
// their format does not load every image plugin, as a plain load does.
QPixmap programPicture(const QString &resourcePath);

// The printer of the word-processor buttons and the pencil of the tree
// nodes, each read once.
const QIcon &printerIcon();
const QIcon &pencilIcon();
