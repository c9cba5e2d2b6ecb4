// SPDX-License-Identifier: GPL-3.0-or-later
// The bot's output cut into console lines: terminators across pieces, the prompt's rest, lines
// too long cut at a character boundary, and time in step with the output (only new bytes are
// looked at, whatever the bot writes without a line feed).
#include "plugins/card-farming-bot/services/BotConsoleLines.h"

#include "GrowthCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Veyra::Zentrix::Services::BotConsoleLines;

// Feeds the pieces in order; the lines handed on, then the rest taken as the silence takes it.
std::vector<std::string> Split(const std::vector<QByteArray>& pieces, std::string* rest = nullptr)
{
    BotConsoleLines lines;
    std::vector<std::string> out;
    for (const QByteArray& piece : pieces) {
        lines.Feed(piece, [&](const QByteArray& line) { out.push_back(line.toStdString()); });
    }
    if (rest) {
        *rest = lines.TakePending().toStdString();
    }
    return out;
}

TEST(BotConsoleLines, LinesKeepTheirTerminatorsAcrossPieces)
{
    const struct {
        std::vector<QByteArray> pieces;
        std::vector<std::string> lines;
        std::string rest;
    } cases[] = {
        {{"A\r\nB"}, {"A\r\n"}, "B"}, {{"A\r", "\nB\n"}, {"A\r\n", "B\n"}, ""},
        {{"A\r", "B"}, {"A\r"}, "B"}, {{"A\r"}, {}, "A\r"},
        {{"\n\n"}, {"\n", "\n"}, ""}, {{"Ent", "er comm", "and: "}, {}, "Enter command: "},
        {{"", "x\n"}, {"x\n"}, ""},
    };
    for (const auto& c : cases) {
        std::string rest;
        EXPECT_EQ(Split(c.pieces, &rest), c.lines) << c.rest;
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(BotConsoleLines, ALineTooLongIsCutAtACharacterAndItsRestDropped)
{
    const qsizetype most = BotConsoleLines::MaxLineBytes;
    // 20,000 bytes in pieces of 1,000, then the next line.
    std::vector<QByteArray> pieces(20, QByteArray(1000, 'x'));
    pieces.push_back("\nnext\n");
    EXPECT_EQ(Split(pieces), (std::vector<std::string>{std::string(most, 'x') + "\xE2\x80\xA6\n", "next\n"}));

    // "é" across the cut: the line ends before it.
    const QByteArray accented = QByteArray(most - 1, 'y') + "\xC3\xA9" + QByteArray(100, 'y') + "\r\n";
    EXPECT_EQ(Split({accented}), std::vector<std::string>{std::string(most - 1, 'y') + "\xE2\x80\xA6\n"});

    // What waits for the silence is bounded too.
    std::string rest;
    EXPECT_EQ(Split({QByteArray(3 * most, 'z')}, &rest).size(), 1u);
    EXPECT_EQ(rest, "");
}

// The output arrives in pieces as the pipe gives them.
void FeedInPieces(const QByteArray& output)
{
    BotConsoleLines lines;
    std::size_t seen = 0;
    for (qsizetype at = 0; at < output.size(); at += 4096) {
        lines.Feed(QByteArrayView(output).sliced(at, std::min<qsizetype>(4096, output.size() - at)),
                   [&](const QByteArray& line) { seen += static_cast<std::size_t>(line.size()); });
    }
    seen += static_cast<std::size_t>(lines.TakePending().size());
    EXPECT_GT(seen, 0u);
}

TEST(BotConsoleLines, TimeGrowsInStepWithTheOutput)
{
    EXPECT_GROWS_IN_STEP(
        "bytes without a line feed", 256 * 1024, [](std::size_t units) { return QByteArray(qsizetype(units), 'x'); },
        FeedInPieces);
    EXPECT_GROWS_IN_STEP(
        "lines", 20'000,
        [](std::size_t units) { return QByteArray("Bot alpha: farming\r\n").repeated(qsizetype(units)); },
        FeedInPieces);
}

} // namespace
