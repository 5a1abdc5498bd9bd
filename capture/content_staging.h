#pragma once

#include <QString>
#include <QTemporaryDir>

namespace keepora {

// A private folder below the temporary folder where new item content is
// assembled (copied, packed) before it is moved into the working folder with
// a rename. The working folder therefore only ever holds whole content files:
// a source that vanishes or a disk that fills up half-way leaves nothing
// behind, because the folder goes away with everything still in it.
class ContentStaging
{
public:
    // Throws std::runtime_error when the folder cannot be made.
    explicit ContentStaging(const QString& tempFolder);

    // Ends with '/'.
    QString folder() const;
    // Where to assemble `name`, a plain file name.
    QString path(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// Moves the file or folder `from` to `to`, which must not exist: an entry that
// appeared there in the meantime is never replaced. Throws std::runtime_error.
void MoveIntoPlace(const QString& from, const QString& to);
// Renames the file `from` over the file `to` in one step, so that a reader
// sees either the old or the new content. Throws std::runtime_error.
void ReplaceFile(const QString& from, const QString& to);

} // namespace keepora
