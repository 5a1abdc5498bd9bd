/*
 * Turns secrets into marked, encrypted text and back, with a key that lives in a file and is
 * cached in m_key. protect() gets the key from loadKey(), or from createKey() when there is no
 * file, seals the UTF-8 bytes through the cipher module and adds Base64 and marker. unprotect()
 * goes the same way backwards but never creates a key. CheckKeyFile() drops the cached key first,
 * so that it judges the file on disk. Local byte buffers for key and plain text are cleared by
 * Wiped.
 */
#include "settings/secret_protector.h"

#include "common/atomic_file.h"
#include "settings/secret_cipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <string.h> // explicit_bzero
#include <sys/random.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace keepora {

namespace {

constexpr QLatin1String kMarker("KPSEC1:");
constexpr int kKeySize = 32;

// Fills `size` bytes from the system's random source; false when it has none.
bool RandomBytes(unsigned char* out, std::size_t size)
{
    // getrandom may deliver less than asked: if 20 of 32 bytes come, the next round asks for 12 at
    // out + 20. An interrupting signal (EINTR) only means another try.
    while (size > 0) {
        const ssize_t got = ::getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        size -= std::size_t(got);
    }
    return true;
}

// Wipes a buffer that held a key or plain text when it goes out of scope.
class Wiped
{
public:
    explicit Wiped(QByteArray& bytes) : m_bytes(bytes) {}
    ~Wiped()
    {
        // A plain memset on a buffer about to die may be optimized away; explicit_bzero is not.
        // The array is wiped as it stands at this moment, so it must outlive this object and not
        // be emptied before.
        if (!m_bytes.isEmpty()) ::explicit_bzero(m_bytes.data(), size_t(m_bytes.size()));
    }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

private:
    QByteArray& m_bytes;
};

unsigned char* bytes(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

} // namespace

SecretProtector::SecretProtector(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath)) {}

SecretProtector::~SecretProtector()
{
    Wiped wipe(m_key);
}

QString SecretProtector::DefaultKeyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/keepora/user-secret.key");
}

bool SecretProtector::isProtected(const QString& stored)
{
    return stored.startsWith(kMarker);
}

SecretProtector::KeyState SecretProtector::loadKey() const
{
    if (!m_key.isEmpty()) return KeyState::Loaded;
    QFile file(m_keyFilePath);
    if (!file.exists()) return KeyState::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("The key file %1 cannot be read: %2")
                      .arg(m_keyFilePath, file.errorString());
        return KeyState::Unusable;
    }
    // One byte more than a key is enough to detect a file that is too long: 33 bytes fail the size
    // check just as 31 do.
    QByteArray key = file.read(kKeySize + 1);
    Wiped wipe(key);
    if (key.size() != kKeySize) {
        m_error = QStringLiteral("The key file %1 is damaged").arg(m_keyFilePath);
        return KeyState::Unusable;
    }
    // Copies the bytes into a buffer of its own, so that wiping key clears the one read here and
    // leaves m_key intact.
    m_key = QByteArray(key.constData(), key.size());
    return KeyState::Loaded;
}

bool SecretProtector::createKey()
{
    const QFileInfo info(m_keyFilePath);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            m_error = QStringLiteral("The folder %1 cannot be created").arg(folder);
            return false;
        }
        // Only a folder made here gets its mode set now; an existing one keeps its mode until
        // CheckKeyFile() looks at it.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }

    QByteArray key(kKeySize, Qt::Uninitialized);
    Wiped wipe(key);
    if (!RandomBytes(bytes(key), kKeySize)) {
        m_error = QStringLiteral("No random numbers for a new key");
        return false;
    }
    // Written in full under a temporary name (mode 0600 from the start), then
    // renamed without replacing: a crash leaves no half key file, and when
    // another instance created the key meanwhile, that key wins.
    QTemporaryFile temp(m_keyFilePath + QStringLiteral(".XXXXXX"));
    // flush() hands Qt's buffer to the system; without it the fsync below would miss the bytes. On
    // each early return the destructor of temp deletes the temporary file.
    if (!temp.open() || temp.write(key) != kKeySize || !temp.flush()) {
        m_error = QStringLiteral("The key file %1 cannot be written: %2")
                      .arg(m_keyFilePath, temp.errorString());
        return false;
    }
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#ifdef Q_OS_UNIX
    // The content must reach the disk before the rename, or a power cut could leave the final name
    // on an empty file.
    if (::fsync(temp.handle()) != 0) {
        m_error = QStringLiteral("The key file %1 cannot be written").arg(m_keyFilePath);
        return false;
    }
#endif
    if (temp.rename(m_keyFilePath)) {
        // The object now stands for the real key file, which its destructor would otherwise
        // delete.
        temp.setAutoRemove(false);
        m_key = QByteArray(key.constData(), key.size());
        return true;
    }
    // m_key is still empty, so loadKey() reads the other instance's file; a damaged one gives
    // false with its own message.
    if (QFileInfo::exists(m_keyFilePath)) return loadKey() == KeyState::Loaded;
    m_error = QStringLiteral("The key file %1 cannot be written: %2")
                  .arg(m_keyFilePath, temp.errorString());
    return false;
}

SecretProtector::KeyFileCheck SecretProtector::CheckKeyFile()
{
    KeyFileCheck check;
    const QFileInfo info(m_keyFilePath);
    if (!info.exists() || info.isSymLink()) return check;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QString folder = info.absolutePath();
    if (QFile::permissions(folder) & others) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        check.narrowed = true;
    }
    if (info.permissions() & others) {
        QFile::setPermissions(m_keyFilePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        check.narrowed = true;
    }
    {
        // The inner block makes the wipe run before clear(); after it the array would be empty and
        // the old key bytes would stay in memory. With m_key empty, loadKey() has to read the
        // file.
        Wiped wipe(m_key);
    }
    m_key.clear();
    // Unusable may also mean no right to read, so the size decides: a file of 32 bytes stays, one
    // of 31 is moved. After the move the next protect() finds the key Missing and creates one.
    if (loadKey() == KeyState::Unusable && info.isFile() && info.size() != kKeySize) {
        // Damaged, not merely unreadable: keep it for whoever can still
        // repair it, out of the way of a fresh key.
        check.keptAs = MoveFileAside(m_keyFilePath);
        if (!check.keptAs.isEmpty()) m_error.clear();
    }
    return check;
}

QString SecretProtector::protect(const QString& plain, bool* ok)
{
    if (ok) *ok = false;
    const KeyState state = loadKey();
    if (state == KeyState::Unusable || (state == KeyState::Missing && !createKey()))
        return QString();
    QByteArray utf8 = plain.toUtf8();
    Wiped wipePlain(utf8);
    QByteArray sealed;
    QString why;
    const SecretCipher* cipher = LoadSecretCipher(&why);
    if (!cipher || !cipher->seal(m_key, utf8, sealed)) {
        m_error = cipher ? QStringLiteral("Encryption failed")
                         : QStringLiteral("Encryption failed: ") + why;
        return QString();
    }
    if (ok) *ok = true;
    // For "abc" the sealed bytes number 12 + 3 + 16 = 31, which is 44 characters of Base64 and 51
    // with the marker.
    return kMarker + QString::fromLatin1(sealed.toBase64());
}

QString SecretProtector::unprotect(const QString& stored, bool* ok) const
{
    if (ok) *ok = false;
    if (!isProtected(stored)) {
        if (ok) *ok = true;
        return stored;
    }
    if (loadKey() != KeyState::Loaded) return QString();
    // Qt's default decoding skips invalid characters, so a value with stray ones could still open;
    // here it is refused.
    const auto decoded =
        QByteArray::fromBase64Encoding(QStringView(stored).mid(kMarker.size()).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return QString();
    QByteArray plain;
    // Set up while plain is still empty: the wipe covers whatever open() has written by then, also
    // when the tag did not match.
    Wiped wipePlain(plain);
    const SecretCipher* cipher = LoadSecretCipher();
    if (!cipher || !cipher->open(m_key, *decoded, plain)) return QString();
    if (ok) *ok = true;
    return QString::fromUtf8(plain);
}

} // namespace keepora
