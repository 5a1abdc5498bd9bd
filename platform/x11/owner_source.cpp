#include "platform/x11/owner_source.h"

#include "platform/clipboard_content.h"
#include "platform/x11/xcb_connection.h"

#include <cstring>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace keepora::x11 {

namespace {

// How long each answer of the owner is waited for, as the toolkit does.
constexpr int kOwnerTimeoutMs = 5000;
// A list of types is a few dozen atoms; an owner that sends more is not
// believed further than this.
constexpr qint64 kMaxTargetsBytes = 64 * 1024;
constexpr qsizetype kMaxCachedNames = 4096;

// The plain-text targets, in the order they are asked for: UTF-8 first.
const QList<QByteArray> kPlainTextTargets = {"UTF8_STRING", "STRING", "TEXT", "text/plain"};

} // namespace

OwnerSource::OwnerSource(SelectionReader& reader, QHash<uint32_t, QByteArray>& atomNames,
                         qint64 maxBytes)
    : reader_(reader), atomNames_(atomNames), maxBytes_(maxBytes)
{
}

QStringList OwnerSource::formats(ClipboardContent& content)
{
    QByteArray atoms;
    SelectionReader::Limits limits;
    limits.timeoutMs = kOwnerTimeoutMs;
    limits.maxBytes = kMaxTargetsBytes;
    if (!settle(reader_.read("CLIPBOARD", "TARGETS", atoms, limits), content)) return {};
    targets_ = namesOf(atoms);
    QStringList names;
    for (const QByteArray& target : std::as_const(targets_)) {
        const QString name =
            kPlainTextTargets.contains(target) ? kPlainText : QString::fromUtf8(target);
        if (!names.contains(name)) names << name;
    }
    return names;
}

QByteArray OwnerSource::read(const QString& format, ClipboardContent& content)
{
    const QList<QByteArray> candidates =
        format == kPlainText ? kPlainTextTargets : QList<QByteArray>{format.toUtf8()};
    SelectionReader::Limits limits;
    limits.timeoutMs = kOwnerTimeoutMs;
    limits.maxBytes = maxBytes_;
    QByteArray data;
    for (const QByteArray& target : candidates) {
        if (stalled_ || interrupted_) return {};
        if (!targets_.contains(target)) continue;
        const SelectionReader::Status status = reader_.read("CLIPBOARD", target, data, limits);
        if (settle(status, content)) return data;
        // A refused name of the type leaves the next one to try; any other
        // problem ends the read of this type.
        if (status != SelectionReader::Status::Refused && status != SelectionReader::Status::Failed)
            return {};
    }
    return {};
}

bool OwnerSource::settle(SelectionReader::Status status, ClipboardContent& content)
{
    using Status = SelectionReader::Status;
    using Problem = ClipboardContent::ReadProblem;
    switch (status) {
    case Status::Ok:
        return true;
    case Status::Refused:
    case Status::Failed:
        return false;
    case Status::TimedOut:
        content.noteProblem(Problem::TimedOut);
        stalled_ = true;
        return false;
    case Status::Incomplete:
        content.noteProblem(Problem::Incomplete);
        stalled_ = true;
        return false;
    case Status::TooLarge:
        // Only this type is too large; the owner answers the others.
        content.noteProblem(Problem::TooLarge);
        return false;
    case Status::Interrupted:
        interrupted_ = true;
        return false;
    }
    return false;
}

QList<QByteArray> OwnerSource::namesOf(const QByteArray& atoms)
{
    std::vector<uint32_t> ids(size_t(atoms.size()) / 4);
    std::memcpy(ids.data(), atoms.constData(), ids.size() * 4);
    // Unknown names are asked for all at once: one round trip, not one each.
    // Owners that list made-up atoms do not make the cache grow without end.
    if (atomNames_.size() > kMaxCachedNames) atomNames_.clear();
    xcb_connection_t* c = reader_.connection();
    std::vector<std::pair<uint32_t, xcb_get_atom_name_cookie_t>> asked;
    for (const uint32_t id : ids) {
        if (id != XCB_ATOM_NONE && !atomNames_.contains(id))
            asked.emplace_back(id, xcb_get_atom_name(c, id));
    }
    for (const auto& [id, cookie] : asked) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, cookie, &error));
        Reply<xcb_generic_error_t> errorHolder(error);
        // A bad atom from a careless owner names nothing.
        atomNames_.insert(id, reply ? QByteArray(xcb_get_atom_name_name(reply.get()),
                                                 xcb_get_atom_name_name_length(reply.get()))
                                    : QByteArray());
    }
    QList<QByteArray> names;
    for (const uint32_t id : ids) {
        const QByteArray name = atomNames_.value(id);
        if (!name.isEmpty()) names << name;
    }
    return names;
}

} // namespace keepora::x11
