#pragma once

#include <QByteArray>
#include <QString>

namespace keepora {

// AES-256-GCM over a 32-byte key, bound to the protected-value format: the
// sealed bytes are a 12-byte random nonce, the cipher text and a 16-byte
// tag. It lives in the module keepora-secret-cipher.so beside the program
// (with the cryptography library it needs), loaded when the first secret is
// sealed or opened: most starts touch none.
struct SecretCipher
{
    int version;
    bool (*seal)(const QByteArray& key, const QByteArray& plain, QByteArray& sealed);
    // False for a wrong key and for sealed bytes that were changed.
    bool (*open)(const QByteArray& key, const QByteArray& sealed, QByteArray& plain);
};

inline constexpr int kSecretCipherVersion = 1;
inline constexpr const char* kSecretCipherEntry = "keepora_secret_cipher_v1";

// The cipher, loaded once; nullptr with the reason in `error` when the
// module is missing or is not this program's.
const SecretCipher* LoadSecretCipher(QString* error = nullptr);

} // namespace keepora
