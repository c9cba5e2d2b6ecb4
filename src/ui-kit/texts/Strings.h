// SPDX-License-Identifier: GPL-3.0-or-later
// The host's localised texts (family Veyra.Zentrix.Resources.Strings): Simplified Chinese is the
// neutral language; en, es, it, ja, ko, ru and zh-Hant have tables of their own. A lookup walks
// the culture's parent chain ("zh-TW", "zh-Hant", "zh") and falls back to the neutral text.
//
// Every key that code reads by name has an accessor of the same name (Strings::Close());
// keys built at run time go through GetString. Texts with placeholders are filled by Format,
// which never throws: a text whose placeholders do not suit the arguments falls back to the
// neutral text, then to the key, and the fault is logged once per key.
//
// Threads: lookups run on any thread; the tables never change. Culture is written once at start
// by ResourceService and read under a lock.
#pragma once

#include "common/base/texts/TextFamily.h"

#include "common/core/common/ILogger.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>

// Inside an accessor class with a static ById(std::size_t): the accessor of one key.
#define LUMORA_QSTRING_TEXT(name, id)                                                                                  \
    static QString name()                                                                                              \
    {                                                                                                                  \
        return ById(id);                                                                                               \
    }

namespace Veyra::Zentrix::Client::Resources {

class Strings
{
public:
    Strings() = delete;

    // The lookup object of the family.
    static const Veyra::Common::Texts::TextFamily& ResourceManager();

    // The culture of every lookup of this class; none: the default QLocale.
    static std::optional<QLocale> Culture();
    static void SetCulture(std::optional<QLocale> culture);

    // The text of the key in the culture (Culture() when none is given); none for a key that the
    // family does not hold.
    static std::optional<QString> GetString(QStringView key, const std::optional<QLocale>& culture = std::nullopt);

    // The text of the key with its placeholders filled in the lookup culture ("{0:N0}" groups
    // digits as that culture does). A text that cannot take the arguments gives the neutral text
    // filled, else the key; an unknown key gives the key.
    static QString Format(QStringView key, const Veyra::Common::LogArguments& args);
    template <typename... A>
    requires(sizeof...(A) > 0) static QString Format(QStringView key, const A&... args)
    {
        return Format(key, Veyra::Common::MakeLogArguments(args...));
    }

    // The key's text for `count` things: its singular form ("<key>_One") for exactly one where
    // the culture's table has one, else the key's text; none for a key that the family does not
    // hold.
    static std::optional<QString> GetCountString(QStringView key, std::uint64_t count);

    // Format of the key's text for `count` things: its singular form ("<key>_One") for exactly one
    // where the culture's table has one, else the key's text. The count picks the wording only:
    // the arguments fill the placeholders, the count among them where the text shows it.
    static QString FormatCount(QStringView key, std::uint64_t count, const Veyra::Common::LogArguments& args);
    template <typename... A>
    requires(sizeof...(A) > 0) static QString FormatCount(QStringView key, std::uint64_t count, const A&... args)
    {
        return FormatCount(key, count, Veyra::Common::MakeLogArguments(args...));
    }

    // The culture chain of a culture, as the tables are looked up.
    static std::vector<std::string> ChainOf(const QLocale& culture);

    // One accessor per key read by name.
#define LUMORA_TEXT LUMORA_QSTRING_TEXT
#include "StringsTable.inc"
#undef LUMORA_TEXT

private:
    static QString ById(std::size_t id);
};

} // namespace Veyra::Zentrix::Client::Resources
