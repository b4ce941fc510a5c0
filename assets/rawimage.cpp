// Build step: a picture decoded once, at build time, into the pixels the
// program draws. Reading them at start-up costs a copy, not a JPEG decode.
//
// Output: "PRKPIX01", width and height as 32-bit little-endian numbers,
// then the rows of QImage::Format_RGB32 pixels, 4 bytes each, no padding.
#include <QCoreApplication>
#include <QSaveFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: praktika_rawimage <picture> <output>\n");
        return 2;
    }
    const QImage picture = QImage(args[1]).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) {
        std::fprintf(stderr, "praktika_rawimage: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QByteArray out("PRKPIX01");
    uchar size[8];
    qToLittleEndian<quint32>(quint32(picture.width()), size);
    qToLittleEndian<quint32>(quint32(picture.height()), size + 4);
    out.append(reinterpret_cast<const char *>(size), sizeof size);
    for (int y = 0; y < picture.height(); ++y)
        out.append(reinterpret_cast<const char *>(picture.constScanLine(y)), picture.width() * 4);
    // Whole or not at all: a build may run this step twice at once.
    QSaveFile file(args[2]);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "praktika_rawimage: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
