// SPDX-License-Identifier: GPL-3.0-or-later
// Where a wrapped text breaks a word of a language written without spaces: the text laid out at
// every width from a few characters to one line, as a text item lays it out. Word joiners
// (U+2060) between the word's characters count as part of it. Its users link Qt Gui.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QTextLayout>

namespace LumoraTest {

// The first width (in pixels) at which a line of `text` starts inside `word`; 0 when none does.
inline int WidthThatBreaksWord(const QString& text, const QString& word, const QFont& font)
{
    constexpr QChar joiner(0x2060);
    const qreal em = QFontMetricsF(font).horizontalAdvance(word.isEmpty() ? QChar(0x5B57) : word.front());
    for (int width = qRound(em * 4); width < qRound(em * text.size()); ++width) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const int start = line.textStart();
            // The occurrences of the word that this line's start falls inside.
            for (qsizetype at = text.indexOf(word.front()); at >= 0 && at < start;
                 at = text.indexOf(word.front(), at + 1)) {
                qsizetype end = at;
                qsizetype matched = 0;
                while (end < text.size() && matched < word.size()) {
                    if (text[end] != joiner) {
                        if (text[end] != word[matched])
                            break;
                        ++matched;
                    }
                    ++end;
                }
                if (matched == word.size() && start > at && start < end) {
                    layout.endLayout();
                    return width;
                }
            }
        }
        layout.endLayout();
    }
    return 0;
}

} // namespace LumoraTest
