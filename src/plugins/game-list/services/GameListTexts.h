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
    // Format with the key's wording for `count` things: its singular form ("<key>_One") for
    // exactly one where the tables have one, else the key's; the English forms without either.
    static QString FormatCount(QStringView key, std::uint64_t count, QStringView englishOne, QStringView englishOther,
                               const QStringList& arguments);
};

} // namespace Veyra::Zentrix::Plugins::GameList
