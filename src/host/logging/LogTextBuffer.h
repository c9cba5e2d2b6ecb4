// SPDX-License-Identifier: GPL-3.0-or-later
// The bounded text of a live log (at most Capacity UTF-16 code units) that writers append to and
// readers follow by position: a position counts every code unit ever appended (plus one for each
// Replace), so a reader that remembers the End it was given gets exactly what came after it, and
// sees from a Start above its position that older text was dropped or replaced.
// Every operation may be called from any thread; a reader never sees half of an append.
#pragma once

#include <QString>

#include <mutex>
#include <vector>

namespace Veyra::Zentrix::Client {

class LogTextBuffer
{
public:
    static constexpr qsizetype Capacity = 262144;

    struct ReadResult {
        QString Text;
        qint64 Start = 0;
        qint64 End = 0;
    };

    // Adds the text at the end, dropping the oldest text beyond Capacity (and a low surrogate
    // left first, so that the kept text never begins inside a pair). An empty text does nothing.
    void Append(const QString& text);
    // Drops all kept text, advances the end position by one, then adds the text.
    void Replace(const QString& text);
    // The kept text after the position (clamped to the kept range), with the kept range.
    ReadResult ReadSince(qint64 position) const;

private:
    void AppendCore(const QChar* text, qsizetype length);

    mutable std::mutex mutex_;
    std::vector<QChar> characters_;
    qint64 end_ = 0;
    qsizetype first_ = 0;
    qsizetype length_ = 0;
};

} // namespace Veyra::Zentrix::Client
