#include "ui/controls/fonts.h"

#include <QStringList>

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
