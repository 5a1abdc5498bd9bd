/*
 * Gives new content a temporary folder of its own and moves finished files out of it by rename.
 * The constructor creates the folder, path() names the place to assemble an entry, and one of the
 * two free functions then takes the result to its target. That move has to come before the
 * ContentStaging object is destroyed, since QTemporaryDir deletes what is left inside.
 */
#include "capture/content_staging.h"

#include "common/paths.h"
#include "common/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace keepora {

namespace {

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// The template QTemporaryDir fills in; it needs the parent to exist.
QString stagingTemplate(const QString& tempFolder)
{
    MakePrivateFolder(tempFolder);
    return WithTrailingSeparator(tempFolder) + QStringLiteral("staging-XXXXXX");
}

} // namespace

ContentStaging::ContentStaging(const QString& tempFolder) : dir_(stagingTemplate(tempFolder))
{
    // QTemporaryDir reports a failed creation through isValid() instead of throwing, so it is
    // turned into an exception here.
    if (!dir_.isValid())
        fail(QStringLiteral("Cannot make a staging folder in %1: %2")
                 .arg(tempFolder, dir_.errorString()));
}

QString ContentStaging::folder() const
{
    return WithTrailingSeparator(dir_.path());
}

QString ContentStaging::path(const QString& name) const
{
    const QString result = ChildPath(folder(), name);
    if (result.isEmpty()) fail(QStringLiteral("Not a plain file name: %1").arg(name));
    return result;
}

void MoveIntoPlace(const QString& from, const QString& to)
{
    // QDir::rename does not replace files, and the check covers folders.
    const QFileInfo target(to);
    // exists() follows links and is false for a dangling one; isSymLink() makes that count as
    // taken too.
    if (target.exists() || target.isSymLink() || !QDir().rename(from, to))
        fail(QStringLiteral("Cannot move new content to %1").arg(to));
}

void ReplaceFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    if (error)
        fail(QStringLiteral("Cannot move %1 to %2: %3")
                 .arg(from, to, QString::fromStdString(error.message())));
}

} // namespace keepora
