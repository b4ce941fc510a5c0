#include "ui/main/documentpreview.h"

#include "content/documents.h"
#include "content/documentviewer.h"

void previewDocument(DocumentViewer *viewer, RowSource *rows, const QString &column, const QString &title,
                     const QString &programFolder, const QString &folder)
{
    rows->locate(column, title, TitleSearch);
    const QVariant path = Content::documentPath(programFolder, folder, rows->value(QStringLiteral("file")));
    viewer->Navigate(Content::viewerPath(path));
}
