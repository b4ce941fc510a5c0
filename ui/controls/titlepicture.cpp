#include "ui/controls/titlepicture.h"

#include <QPainter>

namespace {
// Decoded once, when first drawn, and shared by every picture control.
const QPixmap &titlePicture()
{
    static const QPixmap picture(QStringLiteral(":/images/title.jpg"));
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
