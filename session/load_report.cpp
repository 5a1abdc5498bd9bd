/*
 * Turns the outcome of loading the item list into translated texts for the user. Each kind of
 * trouble is tested on its own, so one load can give several texts, and a load with nothing to
 * tell gives an empty report. What was moved, set aside or left unreadable goes to the messages;
 * changes taken back go to the notes. The result is only read, and nothing is written to disk.
 */
#include "session/load_report.h"

#include "repository/container_file.h"
#include "settings/translate.h"

namespace keepora {

LoadReport ReportOfLoad(const LoadResult& result)
{
    LoadReport report;
    if (result.status == LoadStatus::MovedAside) {
        report.messages << Translate(QStringLiteral("The item list could not be read. It was kept "
                                                    "as \"%1\" and Keepora starts with an empty "
                                                    "list."))
                               .arg(result.movedTo);
    }
    // One message for each name, so two things set aside give two messages; an empty list gives
    // none.
    for (const QString& aside : result.setAside) {
        report.messages << Translate(QStringLiteral(
                                         "Something other than a file of Keepora's (a link, say) "
                                         "stood where the item list is kept. It was set aside as "
                                         "\"%1\", untouched, and nothing was written through it."))
                               .arg(aside);
    }
    if (!result.journalKeptAside.isEmpty()) {
        report.messages << Translate(QStringLiteral("The latest changes to the item list could "
                                                    "not all be read. The damaged part was kept "
                                                    "as \"%1\"; the changes saved after it were "
                                                    "recovered, those in it may be missing."))
                               .arg(result.journalKeptAside);
    }
    // The reason text doubles as the flag: empty means no message. When it is set, whether a kept
    // copy has a name decides between the two wordings.
    if (!result.journalUnreadable.isEmpty()) {
        if (result.journalKeptAs.isEmpty()) {
            report.messages << Translate(QStringLiteral(
                                             "The latest changes to the item list could not be "
                                             "read (%1), nor kept aside. Keepora shows the items "
                                             "saved before them and saves nothing in this folder "
                                             "until they can be read."))
                                   .arg(result.journalUnreadable);
        } else {
            // Both values go in with one call. In a chain of two, a "%2" inside the reason would
            // be taken for the place of the file name.
            report.messages << Translate(QStringLiteral(
                                             "The latest changes to the item list could not be "
                                             "read (%1). They were kept as \"%2\", and the first "
                                             "start of Keepora that can read them takes them "
                                             "back; until then it shows the items saved before "
                                             "them."))
                                   .arg(result.journalUnreadable, result.journalKeptAs);
        }
    }
    for (const QString& kept : result.keptUnreadable) {
        report.messages << Translate(QStringLiteral("Changes to the item list kept as \"%1\" "
                                                    "still cannot be read. Keepora leaves them "
                                                    "as they are and tries again at the next "
                                                    "start."))
                               .arg(kept);
    }
    // The separator brings the inner quotes and the text the outer ones: files a and b join to a",
    // "b and read as "a", "b" in the note.
    if (result.changesTakenBack > 0) {
        report.notes << Translate(QStringLiteral("Keepora took back %1 changes to the item list "
                                                 "that were kept in \"%2\"."))
                            .arg(result.changesTakenBack)
                            .arg(result.takenBackFrom.join(QStringLiteral("\", \"")));
    }
    return report;
}

} // namespace keepora
