#pragma once

#include <QStringList>

namespace keepora {

struct LoadResult;

// What the user is told about a load of the item list: boxes to answer, and
// notes for the status line.
struct LoadReport
{
    QStringList messages;
    QStringList notes;
};

LoadReport ReportOfLoad(const LoadResult& result);

} // namespace keepora
