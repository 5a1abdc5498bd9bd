/*
 * Turns an item's caption into the URL to open, trying a web address first, then an e-mail
 * address, then a path in the working folder.
 */
#include "reminders/open_target.h"

#include "common/address_tests.h"
#include "common/paths.h"

namespace keepora {

QUrl OpenTargetFor(const QString& caption, const QString& workingFolder)
{
    const QString trimmed = caption.trimmed();
    if (IsUrl(trimmed.toLower())) {
        // "www." addresses have no scheme of their own.
        const QUrl url = QUrl::fromUserInput(trimmed);
        return url.isValid() ? url : QUrl();
    }
    if (IsEmailAddress(trimmed)) return QUrl(QStringLiteral("mailto:") + trimmed);
    // Built from the caption as given, outer spaces included; only the address branches use the
    // trimmed text.
    const QString path = ChildPath(workingFolder, caption);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

bool CanOpenResource(int resourceId)
{
    return resourceId >= 1 && resourceId <= 4;
}

} // namespace keepora
