#include "settings/secret_cipher.h"

#include "common/program_modules.h"

namespace keepora {

namespace {

struct Loaded
{
    const SecretCipher* cipher = nullptr;
    QString error;
};

Loaded Load()
{
    Loaded loaded;
    using Entry = const SecretCipher* (*)();
    LoadModuleEntry(QStringLiteral("keepora-secret-cipher.so"), kSecretCipherEntry, ModuleFolders(), &loaded.error,
                    [&loaded](QFunctionPointer entry) {
                        const SecretCipher* cipher = reinterpret_cast<Entry>(entry)();
                        if (!cipher || cipher->version != kSecretCipherVersion) return false;
                        loaded.cipher = cipher;
                        return true;
                    });
    return loaded;
}

} // namespace

const SecretCipher* LoadSecretCipher(QString* error)
{
    static const Loaded loaded = Load();
    if (error) *error = loaded.error;
    return loaded.cipher;
}

} // namespace keepora
