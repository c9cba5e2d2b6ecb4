// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/services/GameListTexts.h"

#include "ui-kit/texts/Strings.h"

#include <QLocale>

namespace Veyra::Zentrix::Plugins::GameList {

QString GameListTexts::Get(QStringView key, QStringView english)
{
    if (auto text = Veyra::Zentrix::Client::Resources::Strings::GetString(key); text && !text->isEmpty())
        return *text;
    return english.toString();
}

namespace {

QString Fill(QString text, const QStringList& arguments)
{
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
    return Fill((count == 1 ? englishOne : englishOther).toString(), arguments);
}

QString GameListTexts::JoinList(const QStringList& names)
{
    const QLocale::Language language =
        Veyra::Zentrix::Client::Resources::Strings::Culture().value_or(QLocale()).language();
    const bool enumerationComma = language == QLocale::Chinese || language == QLocale::Japanese;
    return names.join(enumerationComma ? QStringLiteral("、") : QStringLiteral(", "));
}

namespace {

// Ideographs, kana, hangul and their full-width punctuation.
bool IsEastAsian(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

} // namespace

QString GameListTexts::KeepWordsTogether(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    QString kept;
    kept.reserve(text.size() * 2);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (i > 0) {
            const char32_t before = characters[i - 1];
            const bool joined = !QChar::isSpace(before) && !QChar::isSpace(c) && before != 0x2060 && c != 0x2060;
            if (joined && (IsEastAsian(before) || IsEastAsian(c)))
                kept += QChar(0x2060);
        }
        kept += QString::fromUcs4(&c, 1);
    }
    return kept;
}

QString GameListTexts::BreakablePath(const QString& path)
{
    QString out;
    out.reserve(path.size() * 2);
    bool leading = true;
    for (qsizetype i = 0; i < path.size(); ++i) {
        out += path[i];
        if (path[i] != u'/')
            leading = false;
        else if (leading)
            out += QChar(0x2060);
        else if (i + 1 < path.size() && path[i + 1] != u'/')
            out += QChar(0x200B);
    }
    return out;
}

} // namespace Veyra::Zentrix::Plugins::GameList
