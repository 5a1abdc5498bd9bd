#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

class QTimer;

namespace keepora {

// Files whose copy failed because they were written meanwhile, each
// announced again once it has been quiet (neither its size nor its time
// changed) for the quiet time. A file that is gone is forgotten; one that
// never rests is given up after a while, and its next save reports it anyway.
class QuietFileRetry : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQuietMs = 300;
    static constexpr qint64 kGiveUpMs = 120000;

    explicit QuietFileRetry(QObject* parent = nullptr);

    void add(const QString& path);
    void clear();
    bool waiting(const QString& path) const { return files_.contains(path); }
    void setQuietTime(int ms) { quietMs_ = ms; }

signals:
    void quiet(const QString& path);

private:
    struct Stamp
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };
    struct Waiting
    {
        Stamp last;
        qint64 since = 0;
    };
    static Stamp StampOf(const QString& path);
    void look();

    QHash<QString, Waiting> files_;
    QTimer* timer_ = nullptr;
    QElapsedTimer clock_;
    int quietMs_ = kQuietMs;
};

} // namespace keepora
