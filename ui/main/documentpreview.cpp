/*
 * Moves to the title's row first, because the file value for the viewer is read from the current
 * row.
 */
#include "ui/main/documentpreview.h"

#include "content/documentviewer.h"

void previewDocument(DocumentViewer *viewer, RowSource *rows, const QString &column, const QString &title,
                     const QString &programFolder, const QString &folder)
{
    rows->locate(column, title, TitleSearch);
    viewer->showDocument(title, programFolder, folder, rows->value(QStringLiteral("file")));
}
