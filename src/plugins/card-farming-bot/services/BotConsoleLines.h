// SPDX-License-Identifier: GPL-3.0-or-later
// The bot's standard output cut into console lines, as it arrives in pieces of any size: each
// line with its terminator ("\n", "\r\n" or a lone "\r"; a "\r" at the end of a piece waits for
// the next one), and the unterminated rest kept for the next piece or the prompt silence. Only the
// new bytes of a piece are looked at. A line longer than MaxLineBytes is cut there (at a character
// boundary, marked with "…" and a line feed) and the rest of it, up to its terminator, is dropped,
// so what is kept never exceeds one such line however long the bot writes without a line end.
// Any thread, one object per output.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace Veyra::Zentrix::Services {

class BotConsoleLines
{
public:
    static constexpr qsizetype MaxLineBytes = 8192;
    using Sink = std::function<void(QByteArray line)>;

    // Cuts what the piece completes into lines, each handed to `line`.
    void Feed(QByteArrayView piece, const Sink& line);
    // The unterminated rest (a waiting "\r" included), taken away; empty when there is none.
    QByteArray TakePending();
    bool HasPending() const { return !pending_.isEmpty() || pendingReturn_; }
    void Clear();

private:
    void Append(QByteArrayView content, const Sink& line);
    void Finish(QByteArrayView terminator, const Sink& line);

    QByteArray pending_;
    bool pendingReturn_ = false;
    // The line was cut: the rest of it is dropped up to its terminator.
    bool dropping_ = false;
};

} // namespace Veyra::Zentrix::Services
