// SPDX-License-Identifier: GPL-3.0-or-later
// The game library's texts: the host's string table by key, else the English text given here.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

namespace Veyra::Zentrix::Plugins::GameList {

class GameListTexts
{
public:
    GameListTexts() = delete;
    static QString Get(QStringView key, QStringView english);
    // Get with "{0}", "{1}", ... replaced by the arguments.
    static QString Format(QStringView key, QStringView english, const QStringList& arguments);
    // Names listed one after another as the texts' language writes a list: "、" between them in
    // Chinese and Japanese, ", " elsewhere.
    static QString JoinList(const QStringList& names);
    // `text` with a word joiner (U+2060) between the characters of each run of Chinese, Japanese
    // or Korean writing, so that a wrapped line breaks it only at its spaces: "2 个启动项" ends a
    // line as a whole, not as "2 个启" over "动项". Other text comes back as it is.
    static QString KeepWordsTogether(const QString& text);
    // A file-system path that a wrapped line breaks at its folders: a zero-width space after each
    // separator but the leading one (a word joiner keeps the root with the first folder). A
    // folder name longer than the line is still broken inside, by the text's own wrap.
    static QString BreakablePath(const QString& path);
    // Format with the key's wording for `count` things: its singular form ("<key>_One") for
    // exactly one where the tables have one, else the key's; the English forms without either.
    static QString FormatCount(QStringView key, std::uint64_t count, QStringView englishOne, QStringView englishOther,
                               const QStringList& arguments);
};

} // namespace Veyra::Zentrix::Plugins::GameList
