/*
 * Shows one picture in a widget: the one given to setPicture or, until that is called, a built-in
 * one read from the program's resources on first use. Painting and pictureRect share the same fit
 * calculation, so the rectangle a caller gets is the one drawn into.
 */
#include "ui/controls/titlepicture.h"

#include <QImage>
#include <QPainter>
#include <QResource>
#include <QtEndian>

#include <cstring>

namespace {

// The pixels the build decoded from the title picture (see
// assets/rawimage.cpp); null if they are not there as expected.
QPixmap readTitlePicture()
{
    const QResource resource(QStringLiteral(":/images/title.pixels"));
    constexpr qint64 header = 16;
    // The size is tested before memcmp reads the first eight bytes.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression
        || resource.size() < header || std::memcmp(resource.data(), "PRKPIX01", 8) != 0)
        return {};
    const uchar *data = resource.data();
    const quint32 width = qFromLittleEndian<quint32>(data + 8);
    const quint32 height = qFromLittleEndian<quint32>(data + 12);
    // At the upper limit the pixels take 16384 * 16384 * 4 bytes, and a row's 65536 bytes still
    // fit an int.
    if (width == 0 || width > 16384 || height == 0 || height > 16384
        || resource.size() != header + qint64(width) * height * 4)
        return {};
    const QImage pixels(data + header, int(width), int(height), int(width) * 4, QImage::Format_RGB32);
    return QPixmap::fromImage(pixels);
}

// Read once, when first drawn, and shared by every picture control.
const QPixmap &titlePicture()
{
    static const QPixmap picture = readTitlePicture();
    return picture;
}

} // namespace

TitlePicture::TitlePicture(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void TitlePicture::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // Set for a null picture too, which then leaves the control blank instead of bringing the
    // built-in one back.
    m_own = true;
    update();
}

QPixmap TitlePicture::picture() const
{
    return m_own ? m_picture : titlePicture();
}

QRect TitlePicture::fit(const QSize &picture, const QSize &area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    if (picture.width() <= area.width() && picture.height() <= area.height())
        return QRect(QPoint(0, 0), picture);
    // An 800 by 600 picture in a 400 by 400 area becomes 400 by 300.
    return QRect(QPoint(0, 0), picture.scaled(area, Qt::KeepAspectRatio));
}

QRect TitlePicture::pictureRect() const
{
    return fit(picture().size(), size());
}

void TitlePicture::paintEvent(QPaintEvent *)
{
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, picture());
}
