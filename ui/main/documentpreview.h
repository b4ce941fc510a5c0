#pragma once

#include "data/rowsource.h"

#include <QString>

class DocumentViewer;

// Titles are found as the student's and the teacher's lists find them: the
// exact title first, else the first in ascending order that begins with it,
// in either letter case.
inline constexpr RowSource::LocateOptions TitleSearch{RowSource::CaseInsensitive | RowSource::PartialKey};

// Moves rows to the row of title and shows its document, from folder below
// programFolder, in viewer.
void previewDocument(DocumentViewer *viewer, RowSource *rows, const QString &column, const QString &title,
                     const QString &programFolder, const QString &folder);
