#include "settings/secret_cipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStringList>

namespace keepora {

namespace {

struct Loaded
{
    const SecretCipher* cipher = nullptr;
    QString error;
};

Loaded Load()
{
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef KEEPORA_SECRET_CIPHER_DIR
    // A program copied out of its build (benchmarks, tests) still finds the
    // module its build made.
    folders << QStringLiteral(KEEPORA_SECRET_CIPHER_DIR);
#endif
    QStringList errors;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral("keepora-secret-cipher.so"));
        if (!QFile::exists(path)) continue;
        // Never unloaded: the cryptography library keeps state of its own.
        auto* library = new QLibrary(path);
        using Entry = const SecretCipher* (*)();
        const auto entry = reinterpret_cast<Entry>(library->resolve(kSecretCipherEntry));
        const SecretCipher* cipher = entry ? entry() : nullptr;
        if (cipher && cipher->version == kSecretCipherVersion) return {cipher, {}};
        errors << (entry ? QStringLiteral("%1: made for another version of the program").arg(path)
                         : library->errorString());
        library->unload();
        delete library;
    }
    return {nullptr, errors.isEmpty()
                         ? QStringLiteral("keepora-secret-cipher.so is not beside the program")
                         : errors.join(QStringLiteral("; "))};
}

} // namespace

const SecretCipher* LoadSecretCipher(QString* error)
{
    static const Loaded loaded = Load();
    if (error) *error = loaded.error;
    return loaded.cipher;
}

} // namespace keepora
