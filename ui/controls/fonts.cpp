#include "ui/controls/fonts.h"

#include <QColor>
#include <QPalette>
#include <QStringList>
#include <QWidget>

QFont windowDefinitionFont(int pixelSize, bool bold)
{
    // Asked for by the installed names it maps to: a family that is not
    // installed costs a search of the system's fonts for each use.
    static const QStringList families = [] {
        QStringList names = QFont::substitutes(QStringLiteral("MS Sans Serif"));
        return names.isEmpty() ? QStringList{QStringLiteral("MS Sans Serif")} : names;
    }();
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // A disabled control keeps the style's grey, so that it still looks disabled.
    QPalette p = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, color);
    widget->setPalette(p);
}
