// SPDX-License-Identifier: GPL-3.0-or-later
// The log view's bounded live-log text buffer.
#include "host/logging/LogTextBuffer.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client;

// Feeds LogTextBuffer through Append and Replace and checks what ReadSince returns: the text, and
// the Start and End positions it covers. Positions count UTF-16 units since the buffer was created
// and keep rising when old text is dropped, so a reader can pass one End as the next start. The
// tests go from plain appends to trimming at Capacity and to a trim that falls inside a surrogate
// pair.
TEST(LogTextBuffer, FollowsPositionsAcrossAppendsTrimsAndReplaces)
{
    LogTextBuffer buffer;
    auto read = buffer.ReadSince(0);
    EXPECT_EQ(read.Text, QString());
    EXPECT_EQ(read.Start, 0);
    EXPECT_EQ(read.End, 0);

    buffer.Append(QStringLiteral("abc"));
    buffer.Append(QString());
    read = buffer.ReadSince(0);
    EXPECT_EQ(read.Text, QStringLiteral("abc"));
    EXPECT_EQ(read.End, 3);
    EXPECT_EQ(buffer.ReadSince(3).Text, QString());
    EXPECT_EQ(buffer.ReadSince(1).Text, QStringLiteral("bc"));
    EXPECT_EQ(buffer.ReadSince(99).Text, QString());
    EXPECT_EQ(buffer.ReadSince(-5).Text, QStringLiteral("abc"));

    LogTextBuffer replaced;
    replaced.Append(QString(10, QLatin1Char('z')));
    replaced.Replace(QStringLiteral("x"));
    read = replaced.ReadSince(10);
    EXPECT_EQ(read.Text, QStringLiteral("x"));
    // The ten units end at 10, yet the new text starts at 11: the skipped position tells a reader
    // at 10 that its text no longer holds.
    EXPECT_EQ(read.Start, 11);
    EXPECT_EQ(read.End, 12);
}

TEST(LogTextBuffer, KeepsTheLastCapacityCharacters)
{
    LogTextBuffer buffer;
    QString text;
    for (int i = 0; i < 300000; ++i) {
        text += QChar(u'a' + i % 26);
    }
    // In pieces, so that the ring wraps and grows on the way.
    for (qsizetype at = 0; at < text.size(); at += 7001) {
        buffer.Append(text.mid(at, 7001));
    }
    const auto read = buffer.ReadSince(0);
    EXPECT_EQ(read.End, 300000);
    EXPECT_EQ(read.Start, 300000 - LogTextBuffer::Capacity);
    EXPECT_EQ(read.Text, text.right(LogTextBuffer::Capacity));
    EXPECT_EQ(buffer.ReadSince(read.End - 5).Text, text.right(5));

    LogTextBuffer whole;
    whole.Append(text);
    EXPECT_EQ(whole.ReadSince(0).Text, text.right(LogTextBuffer::Capacity));
}

TEST(LogTextBuffer, NeverStartsInsideASurrogatePair)
{
    LogTextBuffer buffer;
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units
    QString text = QString(LogTextBuffer::Capacity - 1, QLatin1Char('x'));
    text.insert(0, pair);
    buffer.Append(text); // Capacity + 1 units: the trim would start at the low surrogate
    const auto read = buffer.ReadSince(0);
    // End is Capacity + 1, so a plain trim would start at 1; it moves on to 2 and keeps one unit
    // less than Capacity.
    EXPECT_EQ(read.Start, read.End - LogTextBuffer::Capacity + 1);
    EXPECT_FALSE(read.Text.front().isLowSurrogate());
    EXPECT_EQ(read.Text.size(), LogTextBuffer::Capacity - 1);
}
