#pragma once

#include "settings/translate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>

namespace keepora::dialog {

// Every control carries its object name and, for screen readers, its
// caption (or what it is for) as accessible name.
template <class Widget>
Widget* Named(Widget* widget, const char* objectName, const QString& accessibleName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setAccessibleName(accessibleName);
    return widget;
}

inline QString Tr(const char* english)
{
    return Translate(QString::fromUtf8(english));
}

inline QCheckBox* CheckBox(const char* objectName, const char* caption)
{
    return Named(new QCheckBox(Tr(caption)), objectName, Tr(caption));
}

inline QPushButton* Button(const char* objectName, const char* caption)
{
    return Named(new QPushButton(Tr(caption)), objectName, Tr(caption));
}

inline QSpinBox* Spin(const char* objectName, int minimum, int maximum,
                      const QString& accessibleName)
{
    auto* spin = Named(new QSpinBox, objectName, accessibleName);
    spin->setRange(minimum, maximum);
    return spin;
}

inline QComboBox* Combo(const char* objectName, const QStringList& entries,
                        const QString& accessibleName)
{
    auto* combo = Named(new QComboBox, objectName, accessibleName);
    combo->addItems(entries);
    return combo;
}

// A caption that names its control, so that focus and screen readers tie
// them together.
inline QLabel* Caption(const char* caption, QWidget* buddy)
{
    auto* label = new QLabel(Tr(caption));
    label->setBuddy(buddy);
    return label;
}

// The index a list control gets from an integer key: out of range reads as
// the first entry.
inline int IndexFor(const QComboBox* combo, int value)
{
    return value >= 0 && value < combo->count() ? value : 0;
}

} // namespace keepora::dialog
