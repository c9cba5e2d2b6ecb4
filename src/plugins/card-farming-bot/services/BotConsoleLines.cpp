// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/BotConsoleLines.h"

#include <utility>

namespace Veyra::Zentrix::Services {

// Splits incoming bytes into terminated lines in one pass. Feed scans a piece for line ends,
// passes the content before each to Append and the terminator to Finish, which hands the line to
// the sink. The three members pending_, pendingReturn_ and dropping_ carry the state between
// pieces, so pieces have to arrive in order.
void BotConsoleLines::Feed(QByteArrayView piece, const Sink& line)
{
    qsizetype start = 0;
    // An empty piece leaves the waiting return undecided, since it cannot show whether a line feed
    // follows.
    if (pendingReturn_ && !piece.isEmpty()) {
        pendingReturn_ = false;
        if (piece[0] == '\n') {
            Finish("\r\n", line);
            start = 1;
        } else {
            Finish("\r", line);
        }
    }
    for (qsizetype i = start; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c != '\n' && c != '\r') {
            continue;
        }
        Append(piece.sliced(start, i - start), line);
        qsizetype end = i + 1;
        if (c == '\r') {
            if (end == piece.size()) {
                pendingReturn_ = true; // a line feed may follow in the next piece
                return;
            }
            if (piece[end] == '\n') {
                ++end;
            }
        }
        Finish(piece.sliced(i, end - i), line);
        start = end;
        // The loop's ++i then lands on end, so the line feed of a "\r\n" is not taken for a
        // second, empty line.
        i = end - 1;
    }
    Append(piece.sliced(start), line);
}

void BotConsoleLines::Append(QByteArrayView content, const Sink& line)
{
    if (dropping_ || content.isEmpty()) {
        return;
    }
    const qsizetype room = MaxLineBytes - pending_.size();
    if (content.size() <= room) {
        pending_.append(content);
        return;
    }
    // Cut before the lead byte of a UTF-8 sequence the cut would split (continuation bytes are
    // 10xxxxxx); the byte at the cut is the first one dropped.
    const auto at = [&](qsizetype position) {
        return static_cast<unsigned char>(position < pending_.size() ? pending_[position]
                                                                     : content[position - pending_.size()]);
    };
    qsizetype cut = MaxLineBytes;
    for (int back = 0; back < 3 && cut > 0 && (at(cut) & 0xC0) == 0x80; ++back) {
        --cut;
    }
    // With 8191 bytes kept, the last one the lead of a three-byte character, the cut steps back
    // from 8192 to 8190 and the kept part itself is shortened.
    if (cut >= pending_.size()) {
        pending_.append(content.first(cut - pending_.size()));
    } else {
        pending_.truncate(cut);
    }
    pending_.append("\xE2\x80\xA6\n");
    line(std::exchange(pending_, QByteArray()));
    dropping_ = true;
}

void BotConsoleLines::Finish(QByteArrayView terminator, const Sink& line)
{
    if (dropping_) {
        dropping_ = false; // the cut line was handed on with its own line end
        return;
    }
    pending_.append(terminator);
    line(std::exchange(pending_, QByteArray()));
}

QByteArray BotConsoleLines::TakePending()
{
    if (pendingReturn_) {
        pendingReturn_ = false;
        if (!dropping_) {
            pending_.append('\r');
        }
        // The waiting return ended the dropped line; without one, dropping_ stays set and the rest
        // of that line is still discarded.
        dropping_ = false;
    }
    return std::exchange(pending_, QByteArray());
}

void BotConsoleLines::Clear()
{
    pending_.clear();
    pendingReturn_ = false;
    dropping_ = false;
}

} // namespace Veyra::Zentrix::Services
