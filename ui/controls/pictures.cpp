/*
 * Reads PNG resources into pixmaps and keeps two of them as icons in function-local statics.
 */
#include "ui/controls/pictures.h"

#include <QImage>
#include <QImageReader>

QPixmap programPicture(const QString &resourcePath)
{
    QImageReader reader(resourcePath, "png");
    reader.setAutoDetectImageFormat(false);
    // A failed read gives a null image, and so a null pixmap.
    return QPixmap::fromImage(reader.read());
}

const QIcon &printerIcon()
{
    // A pixmap needs the application object, so the first call must come after that is made.
    static const QIcon icon(programPicture(QStringLiteral(":/images/printer.png")));
    return icon;
}

const QIcon &pencilIcon()
{
    static const QIcon icon(programPicture(QStringLiteral(":/images/pencil.png")));
    return icon;
}
