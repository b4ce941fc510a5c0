// Draws the 32 x 32 printer picture of the word-processor buttons.
// Build: g++ -std=c++20 -fPIC printer_icon.cpp $(pkg-config --cflags --libs Qt6Gui) -o printer_icon
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    // paper coming in at the top
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9.5, 2.5, 13, 11));
    // body
    QLinearGradient body(0, 12, 0, 26);
    body.setColorAt(0, QColor(150, 160, 175));
    body.setColorAt(1, QColor(90, 100, 115));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 11.5, 27, 13), 2.5, 2.5);
    // printed sheet coming out
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 19.5, 15, 10));
    p.setPen(QPen(QColor(60, 90, 160), 1));
    for (int y = 22; y <= 27; y += 2)
        p.drawLine(QPointF(10.5, y), QPointF(21.5, y));
    // power light
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 80));
    p.drawEllipse(QPointF(25.5, 15), 1.5, 1.5);
    p.end();
    return img.save(QString::fromLocal8Bit(argc > 1 ? argv[1] : "printer.png")) ? 0 : 1;
}
