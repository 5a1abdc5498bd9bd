#pragma once

#include <QByteArray>
#include <QString>

namespace keepora {

// Per-user protection of the secrets in the settings file (the mail password,
// the access token): our stand-in for the Windows per-user data protection.
//
// AES-256-GCM with a random 32-byte key kept outside the working folder, in a
// key file of mode 0600 inside a folder of mode 0700. The key file is created
// on the first protect() when it does not exist; one that exists but cannot be
// read or has the wrong size is never replaced, since that would make every
// secret stored with it unreadable. A settings file copied to another user or
// machine therefore carries its secrets in a form only the original key opens.
//
// Stored form: "KPSEC1:" + Base64(nonce(12) | ciphertext | tag(16)) of the
// UTF-8 text. Nothing here logs or prints a secret.
class SecretProtector
{
public:
    explicit SecretProtector(QString keyFilePath);
    ~SecretProtector();
    SecretProtector(const SecretProtector&) = delete;
    SecretProtector& operator=(const SecretProtector&) = delete;

    // <generic config location>/keepora/user-secret.key (~/.config on Linux).
    static QString DefaultKeyFilePath();
    static bool isProtected(const QString& stored);

    // The protected form of `plain`. When the key cannot be read or created,
    // returns an empty string and sets *ok to false (errorString() says why).
    QString protect(const QString& plain, bool* ok = nullptr);
    // A value without the marker is plain text from an older file and comes
    // back unchanged. A protected value that does not open with this key
    // (another user's key, tampered, no key file) gives an empty string and
    // *ok false, never garbage.
    QString unprotect(const QString& stored, bool* ok = nullptr) const;

    // What CheckKeyFile() found and did.
    struct KeyFileCheck
    {
        // The key file (or its folder) was open to other users and is now
        // the user's alone.
        bool narrowed = false;
        // A damaged key file was moved here; empty when none was. Whatever
        // was protected with it can no longer be opened.
        QString keptAs;
    };
    // Run at start, before any secret is read: a key file that others may
    // read is narrowed to its owner; a damaged one is moved aside (kept,
    // never overwritten), so that the next secret stored gets a fresh key
    // instead of being dropped.
    KeyFileCheck CheckKeyFile();

    const QString& keyFilePath() const { return m_keyFilePath; }
    // Why the key could not be used; names the file, never a secret.
    QString errorString() const { return m_error; }

private:
    enum class KeyState
    {
        Loaded,
        Missing,
        Unusable
    };
    KeyState loadKey() const;
    bool createKey();

    QString m_keyFilePath;
    mutable QByteArray m_key; // empty until loaded
    mutable QString m_error;
};

} // namespace keepora
