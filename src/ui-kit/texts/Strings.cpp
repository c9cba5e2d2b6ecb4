// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/texts/Strings.h"

#include "common/core/common/CultureInfoExtensions.h"
#include "common/core/common/Log.h"
#include "common/core/common/QStringExtensions.h"

#include <memory>
#include <mutex>
#include <set>

namespace Veyra::Zentrix::Client::Resources {

// Finds localised texts by key or id in one shared table and returns them as QString, filled with
// arguments on request. The names to try come from the culture passed in, else from the one
// SetCulture stored, else from the default QLocale. The stored culture and its chain share one
// mutex. The count variants only choose a key, then go through GetString or Format.
const Veyra::Common::Texts::TextFamily& StringsTable();

namespace {

// Both members are set together or both empty. The list behind the pointer is const and shared, so
// a reader can go on using it after the lock is released while SetCulture puts another in place.
struct CultureState {
    std::optional<QLocale> culture;
    std::shared_ptr<const std::vector<std::string>> chain;
};

std::mutex& StateMutex()
{
    static std::mutex mutex;
    return mutex;
}

CultureState& State()
{
    static CultureState state;
    return state;
}

// The chain of the lookup culture: the stored one's, else the default QLocale's.
std::shared_ptr<const std::vector<std::string>> ChainFor(const std::optional<QLocale>& culture)
{
    if (culture) {
        return std::make_shared<const std::vector<std::string>>(Strings::ChainOf(*culture));
    }
    {
        // The lock covers only the copy of the pointer.
        std::lock_guard lock(StateMutex());
        if (State().chain) {
            return State().chain;
        }
    }
    // Built anew on each call, so a later QLocale::setDefault shows at the next lookup.
    return std::make_shared<const std::vector<std::string>>(Strings::ChainOf(QLocale()));
}

QLocale LookupCulture(const std::optional<QLocale>& culture)
{
    if (culture) {
        return *culture;
    }
    return Strings::Culture().value_or(QLocale());
}

QString ToQString(std::string_view text)
{
    // The size is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Logs a text that could not take its arguments, once per key and culture for the process.
void ReportBadText(QStringView key, const QString& culture)
{
    static std::mutex mutex;
    static std::set<QString> reported;
    const QString id = key.toString() + u'|' + culture;
    {
        // Held for the insert only, so logging runs outside the lock.
        std::lock_guard lock(mutex);
        if (!reported.insert(id).second) {
            return;
        }
    }
    Veyra::Common::Log::Error(QStringLiteral("Strings"),
                              QStringLiteral("The text of %1 in %2 does not take its arguments; the fallback is shown")
                                  .arg(key.toString(), culture.isEmpty() ? QStringLiteral("neutral") : culture));
}

} // namespace

const Veyra::Common::Texts::TextFamily& Strings::ResourceManager()
{
    return StringsTable();
}

std::optional<QLocale> Strings::Culture()
{
    std::lock_guard lock(StateMutex());
    return State().culture;
}

void Strings::SetCulture(std::optional<QLocale> culture)
{
    std::shared_ptr<const std::vector<std::string>> chain;
    // The chain is built before the lock is taken. Without a culture it stays null, which sends
    // ChainFor to the default QLocale.
    if (culture) {
        chain = std::make_shared<const std::vector<std::string>>(ChainOf(*culture));
    }
    std::lock_guard lock(StateMutex());
    State().culture = std::move(culture);
    State().chain = std::move(chain);
}

std::vector<std::string> Strings::ChainOf(const QLocale& culture)
{
    std::vector<std::string> chain;
    for (const QString& name : Veyra::Common::CultureInfoExtensions::GetCultureChain(culture)) {
        chain.push_back(name.toStdString());
    }
    return chain;
}

std::optional<QString> Strings::GetString(QStringView key, const std::optional<QLocale>& culture)
{
    const auto chain = ChainFor(culture);
    const auto text = ResourceManager().Lookup(key.toString().toStdString(), *chain);
    if (!text) {
        return std::nullopt;
    }
    return ToQString(*text);
}

QString Strings::ById(std::size_t id)
{
    return ToQString(ResourceManager().Lookup(id, *ChainFor(std::nullopt)));
}

QString Strings::Format(QStringView key, const Veyra::Common::LogArguments& args)
{
    const Veyra::Common::Texts::TextFamily& family = ResourceManager();
    const std::string utf8Key = key.toString().toStdString();
    const auto id = family.Find(utf8Key);
    if (!id) {
        return key.toString();
    }
    // The whole locale formats the arguments while the chain picks the text, so an English text
    // under en-GB still gets en-GB number forms.
    const QLocale culture = LookupCulture(std::nullopt);
    const auto chain = ChainFor(std::nullopt);
    const std::string_view text = family.Lookup(*id, *chain);
    if (auto filled = Veyra::Common::QStringExtensions::TryFormat(culture, ToQString(text), args)) {
        return *filled;
    }
    ReportBadText(key, Veyra::Common::CultureInfoExtensions::GetName(culture));
    const std::string_view neutral = family.neutral[*id];
    // Compares addresses, not contents: the same address means the lookup already ended at the
    // neutral text, and a second try would fail alike.
    if (neutral.data() != text.data()) {
        if (auto filled = Veyra::Common::QStringExtensions::TryFormat(culture, ToQString(neutral), args)) {
            return *filled;
        }
    }
    return key.toString();
}

std::optional<QString> Strings::GetCountString(QStringView key, std::uint64_t count)
{
    if (count == 1) {
        const std::string one = Veyra::Common::Texts::CountKey(key.toString().toStdString(), 1);
        // A key without a singular form falls through to its own text, as does a count of 0.
        if (ResourceManager().Find(one)) {
            return GetString(QString::fromStdString(one));
        }
    }
    return GetString(key);
}

// The count is not added to the arguments; a caller whose text shows it passes it twice, as in
// FormatCount(key, 1, 1) for "1 file".
QString Strings::FormatCount(QStringView key, std::uint64_t count, const Veyra::Common::LogArguments& args)
{
    if (count == 1) {
        const std::string one = Veyra::Common::Texts::CountKey(key.toString().toStdString(), 1);
        if (ResourceManager().Find(one)) {
            return Format(QString::fromStdString(one), args);
        }
    }
    return Format(key, args);
}

} // namespace Veyra::Zentrix::Client::Resources
