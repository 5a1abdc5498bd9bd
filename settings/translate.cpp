/*
 * Gives back its argument; the QString copy shares the same character data.
 */
#include "settings/translate.h"

namespace keepora {

QString Translate(const QString& english)
{
    return english;
}

} // namespace keepora
