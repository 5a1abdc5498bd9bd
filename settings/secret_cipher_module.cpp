// The secret cipher on OpenSSL, a module of its own: the cryptography
// library is loaded when the first secret is sealed or opened, not at start.
#include "settings/secret_cipher.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace keepora {

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Binds the ciphertext to this format version.
constexpr unsigned char kAad[] = {'K', 'P', 'S', 'E', 'C', '1'};

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}
// data() detaches a shared array first, so writing here leaves other copies alone; resizing the
// array afterwards would invalidate the pointer.
unsigned char* bytes(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

// Builds nonce, cipher text and tag in one buffer: 5 bytes of plain give 12 + 5 + 16 = 33, with
// the cipher text at 12 and the tag at 17. The key must hold 32 bytes, since OpenSSL reads that
// many whatever key.size() is. After false, sealed may hold unfinished bytes and must not be used.
bool Seal(const QByteArray& key, const QByteArray& plain, QByteArray& sealed)
{
    sealed.resize(kNonceSize + plain.size() + kTagSize);
    unsigned char* nonce = bytes(sealed);
    unsigned char* cipher = nonce + kNonceSize;
    // A fresh nonce per call: GCM loses its protection when one repeats under the same key.
    if (RAND_bytes(nonce, kNonceSize) != 1) return false;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int finalLen = 0;
    // The cipher is chosen first, then the nonce length, and only then are key and nonce given.
    // The null output marks kAad as authenticated but not encrypted. The next update overwrites
    // len, so the sum at the end counts cipher text alone.
    return ctx &&
           EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
           EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), nonce) == 1 &&
           EVP_EncryptUpdate(ctx.get(), nullptr, &len, kAad, int(sizeof kAad)) == 1 &&
           EVP_EncryptUpdate(ctx.get(), cipher, &len, bytes(plain), int(plain.size())) == 1 &&
           EVP_EncryptFinal_ex(ctx.get(), cipher + len, &finalLen) == 1 &&
           len + finalLen == plain.size() &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) ==
               1;
}

bool Open(const QByteArray& key, const QByteArray& sealed, QByteArray& plain)
{
    // Keeps cipherSize from going negative; exactly 28 bytes is a sealed empty text.
    if (sealed.size() < kNonceSize + kTagSize) return false;
    const qsizetype cipherSize = sealed.size() - kNonceSize - kTagSize;
    const unsigned char* nonce = bytes(sealed);
    const unsigned char* cipher = nonce + kNonceSize;
    QByteArray tag = sealed.right(kTagSize);
    plain.resize(cipherSize);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int finalLen = 0;
    // Decrypted bytes land in plain before EVP_DecryptFinal_ex compares the tag, so plain counts
    // only after true. The tag must be set before that call, and kAad must equal what Seal used.
    return ctx &&
           EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
           EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), nonce) == 1 &&
           EVP_DecryptUpdate(ctx.get(), nullptr, &len, kAad, int(sizeof kAad)) == 1 &&
           EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, cipher, int(cipherSize)) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + len, &finalLen) == 1 &&
           len + finalLen == cipherSize;
}

constexpr SecretCipher kCipher{kSecretCipherVersion, &Seal, &Open};

} // namespace

} // namespace keepora

// extern "C" keeps the name unmangled, so that it can be looked up as the text in
// kSecretCipherEntry.
extern "C" Q_DECL_EXPORT const keepora::SecretCipher* keepora_secret_cipher_v1()
{
    return &keepora::kCipher;
}
