#pragma once

#include <QList>
#include <QString>

// One column as a row source sees it.
struct FieldDef
{
    enum class Type { Integer, Text, DateTime };

    QString name;
    Type type = Type::Text;
    int size = 0;          // declared length of a text column; 0 = unlimited
    bool visible = true;   // shown by data-aware grids
    bool readOnly = false; // set by the database (row identity)
    QString label;         // grid title; the name when empty

    QString title() const { return label.isEmpty() ? name : label; }
};

using FieldList = QList<FieldDef>;
