// SPDX-License-Identifier: GPL-3.0-or-later
// The ring buffer of a live log's text.
#include "host/logging/LogTextBuffer.h"

#include <algorithm>

namespace Veyra::Zentrix::Client {

// Keeps the last characters of a growing text in a ring, at most Capacity of them, and lets
// readers fetch what came after a position. Positions only grow, and the oldest kept character
// sits at end_ minus length_; a reader passes one result's End to its next read. AppendCore relies
// on its callers for the lock and for non-empty text, since with no storage yet its modulo would
// divide by zero.
void LogTextBuffer::Append(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    AppendCore(text.constData(), text.size());
}

void LogTextBuffer::Replace(const QString& text)
{
    std::lock_guard lock(mutex_);
    first_ = 0;
    length_ = 0;
    // Leaves a gap of one position: with end_ at 100, replacing by three characters gives Start
    // 101 and End 104, so a reader at 100 can tell that its text is gone.
    end_ += 1;
    if (!text.isEmpty()) {
        AppendCore(text.constData(), text.size());
    }
}

void LogTextBuffer::AppendCore(const QChar* text, qsizetype length)
{
    end_ += length;
    if (length >= Capacity) {
        text += length - Capacity;
        length = Capacity;
        first_ = 0;
        length_ = 0;
    }
    qsizetype capacity = static_cast<qsizetype>(characters_.size());
    if (length_ + length > Capacity) {
        const qsizetype drop = length_ + length - Capacity;
        first_ = (first_ + drop) % capacity;
        length_ -= drop;
    }
    if (capacity < length_ + length) {
        qsizetype grown = std::max<qsizetype>(1024, 2 * capacity);
        grown = std::max(grown, length_ + length);
        grown = std::min(grown, Capacity);
        std::vector<QChar> larger(static_cast<std::size_t>(grown));
        for (qsizetype i = 0; i < length_; ++i) {
            larger[static_cast<std::size_t>(i)] = characters_[static_cast<std::size_t>((first_ + i) % capacity)];
        }
        characters_.swap(larger);
        capacity = grown;
        first_ = 0;
    }
    qsizetype at = (first_ + length_) % capacity;
    for (qsizetype i = 0; i < length; ++i) {
        characters_[static_cast<std::size_t>(at)] = text[i];
        at = at + 1 == capacity ? 0 : at + 1;
    }
    length_ += length;
    // Dropping old characters can split a surrogate pair; removing the leftover low half moves the
    // start up by one position.
    if (length_ > 0 && characters_[static_cast<std::size_t>(first_)].isLowSurrogate()) {
        first_ = (first_ + 1) % capacity;
        length_ -= 1;
    }
}

LogTextBuffer::ReadResult LogTextBuffer::ReadSince(qint64 position) const
{
    std::lock_guard lock(mutex_);
    ReadResult result;
    result.End = end_;
    result.Start = end_ - length_;
    // With Start 800 and End 1000, position 500 reads from 800, and 1200 yields no text.
    const qint64 from = std::clamp(position, result.Start, result.End);
    if (from == result.End) {
        return result;
    }
    const auto count = static_cast<qsizetype>(result.End - from);
    const auto capacity = static_cast<qsizetype>(characters_.size());
    qsizetype at = (first_ + static_cast<qsizetype>(from - result.Start)) % capacity;
    result.Text.resize(count);
    QChar* out = result.Text.data();
    for (qsizetype i = 0; i < count; ++i) {
        out[i] = characters_[static_cast<std::size_t>(at)];
        at = at + 1 == capacity ? 0 : at + 1;
    }
    return result;
}

} // namespace Veyra::Zentrix::Client
