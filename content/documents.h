#pragma once

#include "data/errors.h"

#include <QString>
#include <QVariant>

// A document that cannot be put where the program looks for it.
class DocumentError : public PraktikaError
{
public:
    using PraktikaError::PraktikaError;
};

// Where the documents lie: below the folder of the program's own file, in
// Glava/ (assignments) and Glava/Text/ (texts and the user guide).
namespace Content {

// The folder of the running program's file, symbolic links resolved, with a
// trailing separator. Computed afresh on every call.
QString programFolder();

inline QString assignmentsFolder() { return QStringLiteral("Glava/"); }
inline QString textsFolder() { return QStringLiteral("Glava/Text/"); }
inline QString guideFileName() { return QStringLiteral("Руководство пользователя.htm"); }

// programFolder + folder + file, nothing checked or added between them.
// Backslashes in file become '/', so a stored relative path reaches its
// subfolder. A null file gives a null path. Where the path does not exist,
// a file of the same name in another letter case is taken (see
// matchLetterCase).
QVariant documentPath(const QString &programFolder, const QString &folder, const QVariant &file);

// programFolder + "Glava/Text/Руководство пользователя.htm", letter case matched.
QString guidePath(const QString &programFolder);

// The documents came from a system whose file names ignore letter case.
// When path does not exist, each name below base that is missing is replaced
// by the entry of its folder equal to it but for letter case (the first in
// sorted order if several). When some name has no such entry, path is
// returned unchanged.
QString matchLetterCase(const QString &base, const QString &path);

// The path as the viewer takes it: a null path fails with ConversionError.
QString viewerPath(const QVariant &path);

// Why a document is not shown.
enum class DocumentFault {
    None,
    NoFileName,    // the row names no file
    OutsideFolder, // resolved, the path leaves its document folder
    Missing,
    NotAFile,      // a folder or a device
    Unreadable,
    CannotShow,    // the viewer does not show files of this kind
};

// The path with ".", ".." and every symbolic link resolved, as the system
// follows it when it opens the path; from the first part that does not exist
// on, the rest is joined as written, cleaned. Relative paths start at the
// working directory. Empty when the links go round in a loop.
QString resolvedPath(const QString &path);
// Whether a resolved path lies below a resolved folder (and is not the folder itself).
bool liesBelow(const QString &resolvedFolder, const QString &resolvedPath);

// What stands in the way of opening the file at path; None when nothing does.
DocumentFault fileFault(const QString &path);

// A document as the viewer is to show it: the composed path (documentPath)
// and, where it must not or cannot be shown, why. A path that, resolved,
// does not lie below programFolder + folder resolved the same way is never
// shown, so a link that is the folder itself is followed and one that leads
// out of it is not. A null file fails with ConversionError.
struct ViewerDocument
{
    QString path;
    DocumentFault fault = DocumentFault::None;
};
ViewerDocument viewerDocument(const QString &programFolder, const QString &folder, const QVariant &file);

// What the viewer's page says of a fault, naming the file as stored and its folder.
QString faultText(DocumentFault fault, const QString &file, const QString &folder);

// A file the teacher chose as a document: a regular file itself (never a
// link, which could lead anywhere) whose name, placed in folder, the viewer
// would show. Throws DocumentError saying what is wrong.
void checkChosenDocument(const QString &source, const QString &folder);

// Makes the document at source reachable by its bare name in folder (a full
// path): a file already there is used, any other is copied in. A different
// file of the same name in the folder is never overwritten. Returns the bare
// name; throws DocumentError when the file cannot be placed, or when
// checkChosenDocument refuses it.
QString placeInFolder(const QString &source, const QString &folder);

} // namespace Content
