// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/services/GameListTexts.h"

#include "ui-kit/texts/Strings.h"

#include <QLocale>

namespace Veyra::Zentrix::Plugins::GameList {

QString GameListTexts::Get(QStringView key, QStringView english)
{
    // An entry that exists but is empty counts as missing, so the caller gets the English text and
    // not a blank.
    if (auto text = Veyra::Zentrix::Client::Resources::Strings::GetString(key); text && !text->isEmpty())
        return *text;
    return english.toString();
}

namespace {

QString Fill(QString text, const QStringList& arguments)
{
    // A placeholder may occur several times or in another order. One without an argument stays in
    // the text: "{0} of {1}" with the single argument "3" gives "3 of {1}".
    for (qsizetype i = 0; i < arguments.size(); ++i)
        text.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), arguments[i]);
    return text;
}

} // namespace

QString GameListTexts::Format(QStringView key, QStringView english, const QStringList& arguments)
{
    return Fill(Get(key, english), arguments);
}

QString GameListTexts::FormatCount(QStringView key, std::uint64_t count, QStringView englishOne,
                                   QStringView englishOther, const QStringList& arguments)
{
    if (auto text = Veyra::Zentrix::Client::Resources::Strings::GetCountString(key, count); text && !text->isEmpty())
        return Fill(*text, arguments);
    // Exactly 1 takes the singular, so 0 reads as a plural. The count only picks the wording here;
    // to be shown, it must be among the arguments.
    return Fill((count == 1 ? englishOne : englishOther).toString(), arguments);
}

QString GameListTexts::JoinList(const QStringList& names)
{
    const QLocale::Language language =
        Veyra::Zentrix::Client::Resources::Strings::Culture().value_or(QLocale()).language();
    const bool enumerationComma = language == QLocale::Chinese || language == QLocale::Japanese;
    return names.join(enumerationComma ? QStringLiteral("、") : QStringLiteral(", "));
}

} // namespace Veyra::Zentrix::Plugins::GameList
