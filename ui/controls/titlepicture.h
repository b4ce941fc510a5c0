#pragma once

#include <QPixmap>
#include <QWidget>

// The title picture: drawn from the top left corner; scaled down keeping its
// proportions where it is larger than the control, never enlarged.
class TitlePicture : public QWidget
{
    Q_OBJECT

public:
    explicit TitlePicture(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    QPixmap picture() const;
    // The rectangle the picture is drawn into for the current size.
    QRect pictureRect() const;
    static QRect fit(const QSize &picture, const QSize &area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture; // null: the program's title picture
    bool m_own = false;
};
