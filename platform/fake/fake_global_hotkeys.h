/*
 * Keeps grabbed combinations in a table by id and logs register and unregister calls as text.
 * press() looks the combination up in that table and emits activated() for each id that holds it.
 */
#pragma once

#include "platform/global_hotkeys.h"

#include <QHash>
#include <QList>
#include <QPair>

namespace keepora {

// Records what is grabbed; `taken` holds combinations another program owns.
class FakeGlobalHotKeys : public IGlobalHotKeys
{
public:
    struct Combination
    {
        quint32 modifiers = 0;
        quint32 key = 0;
        bool operator==(const Combination&) const = default;
    };

    bool registerHotKey(int id, quint32 modifiers, quint32 key) override
    {
        // The old grab goes first, so a refused combination leaves `id` with nothing. Registering
        // id 1 with modifiers 2 and key 65 logs "unregister 1", then "register 1 2 65".
        unregisterHotKey(id);
        calls << QStringLiteral("register %1 %2 %3").arg(id).arg(modifiers).arg(key);
        const Combination combination{modifiers, key};
        if (taken.contains(combination)) return false;
        registered.insert(id, combination);
        return true;
    }
    void unregisterHotKey(int id) override
    {
        calls << QStringLiteral("unregister %1").arg(id);
        registered.remove(id);
    }
    bool isAvailable(quint32 modifiers, quint32 key) override
    {
        // Only `taken` counts here, so a combination already in `registered` is still available.
        return !taken.contains(Combination{modifiers, key});
    }
    // The user presses the combination.
    void press(quint32 modifiers, quint32 key)
    {
        for (auto it = registered.cbegin(); it != registered.cend(); ++it) {
            if (it.value() == Combination{modifiers, key}) Q_EMIT activated(it.key());
        }
    }

    QHash<int, Combination> registered;
    QList<Combination> taken;
    QStringList calls;
};

} // namespace keepora
