#include "ui/controls/titlepicture.h"

#include <QPainter>

TitlePicture::TitlePicture(QWidget *parent) : QWidget(parent)
{
    setPicture(QPixmap(QStringLiteral(":/images/title.jpg")));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void TitlePicture::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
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
    return fit(m_picture.size(), size());
}

void TitlePicture::paintEvent(QPaintEvent *)
{
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, m_picture);
}
