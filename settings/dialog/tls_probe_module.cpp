// Whether TLS connections can be made, asked of Qt's network module in a
// module of its own: the network libraries (with Kerberos and proxy
// support) are loaded when the settings dialog asks, not at start.
#include <QSslSocket>

extern "C" Q_DECL_EXPORT bool keepora_tls_available_v1()
{
    return QSslSocket::supportsSsl();
}
