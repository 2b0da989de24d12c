#pragma once

#include <QObject>
#include <QVariant>

// Every captioned window and control carries a Tag: the key of its text in the string table
// (0: not localized, it keeps the text it was given).
inline void SetTag(QObject* object, int tag)
{
    object->setProperty("Tag", tag);
}
inline int Tag(const QObject* object)
{
    return object->property("Tag").toInt();
}
