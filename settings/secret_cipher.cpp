/*
 * Looks the cipher module up on the first call and answers later calls, after a failure too, from
 * that result.
 */
#include "settings/secret_cipher.h"

#include "common/program_modules.h"

namespace keepora {

const SecretCipher* LoadSecretCipher(QString* error)
{
    static const LoadedModule<SecretCipher> loaded = LoadModuleTable<SecretCipher>(
        QStringLiteral("keepora-secret-cipher.so"), kSecretCipherEntry, kSecretCipherVersion);
    if (error) *error = loaded.error;
    return loaded.table;
}

} // namespace keepora
