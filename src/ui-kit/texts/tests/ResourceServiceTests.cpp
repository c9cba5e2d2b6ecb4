// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/texts/Strings.h"

#include "common/base/texts/TextFamily.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Veyra::Zentrix::Client::Resources::Strings;
using Veyra::Zentrix::Services::ResourceService;

// Checks how the system culture and the stored language decide the texts, the Accept-Language
// value, the Steam language name and the default QLocale, and how the font list is built and
// searched. The state under test belongs to the process, so a test first sets a system culture
// with StartOn, then calls InitializeLanguage or lets the first read settle the culture. TearDown
// puts the shared state back to a fixed base for the next test.
ResourceService::Entry E(const char* a, const char* b)
{
    return {QString::fromUtf8(a), QString::fromUtf8(b)};
}

class ResourceServiceTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The font test installs a lambda that refers to a local counter, so it must be dropped
        // before another test can call it.
        ResourceService::InstalledFonts = nullptr;
        ResourceService::ResetForTesting(QLocale::c());
        // Strings and QLocale hold their own process-wide culture, so each is reset besides the
        // service.
        Strings::SetCulture(std::nullopt);
        QLocale::setDefault(QLocale::c());
    }
    // Forgets what the service has settled and takes the named culture as the system's, as if the
    // process had just started.
    static void StartOn(const char* systemCulture)
    {
        ResourceService::ResetForTesting(QLocale(QString::fromLatin1(systemCulture)));
    }
};

TEST_F(ResourceServiceTest, LanguageListsAreInTheirOrder)
{
    // Compared as a whole vector, so a changed order fails as well as a changed name.
    const std::vector<ResourceService::Entry> languages{E("", "Auto"),
                                                        E("zh-Hans", "Chinese (Simplified)"),
                                                        E("zh-Hant", "Chinese (Traditional)"),
                                                        E("en", "English"),
                                                        E("ko", "Korean"),
                                                        E("ja", "Japanese"),
                                                        E("ru", "Russian"),
                                                        E("es", "Spanish"),
                                                        E("it", "Italian")};
    EXPECT_EQ(ResourceService::Languages(), languages);
    // Joined into one string, so one comparison covers pairs and order. Both zh-CN and zh-Hans
    // lead to schinese.
    QStringList steam;
    for (const auto& [culture, name] : ResourceService::SteamLanguages()) {
        steam << culture + u'=' + name;
    }
    EXPECT_EQ(steam.join(u' '), QStringLiteral("zh-CN=schinese zh-Hans=schinese zh-Hant=tchinese en=english "
                                               "ko=koreana ja=japanese ru=russian es=spanish it=italian"));
}

TEST_F(ResourceServiceTest, TheStoredLanguageDecidesTextsAcceptLanguageAndSteamLanguage)
{
    struct Case {
        const char* system;
        std::optional<QString> stored;
        const char* steam;
        const char* acceptLanguage;
        // A null pointer skips the check of the text for that case.
        const char* settings; // the text of key Settings
        const char* select; // display name the settings page shows
    };
    // The columns can differ for one language. Stored zh-TW gives Traditional Chinese texts but
    // selects "Auto", since Languages lists zh-Hant and not zh-TW; "EN" selects English because
    // case is ignored. German has a Steam name but no table, so de-DE reads the neutral Chinese
    // text while its Accept-Language value is the English one.
    const Case cases[] = {
        {"en-US", QStringLiteral("zh-Hans"), "schinese", "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7", "设置",
         "Chinese (Simplified)"},
        {"en-US", QStringLiteral("zh-TW"), "tchinese", "zh-HK,zh-TW,zh;q=0.9,en-US;q=0.8,en;q=0.7", "設定", "Auto"},
        {"zh-CN", QStringLiteral("en-GB"), "english", "en-US;q=0.9,en;q=0.8", "Settings", "Auto"},
        {"zh-CN", QStringLiteral("EN"), "english", "en-US;q=0.9,en;q=0.8", "Settings", "English"},
        {"en-US", QStringLiteral("de-DE"), "german", "en-US;q=0.9,en;q=0.8", "设置", "Auto"},
        // Auto (empty, blank or absent) and names that are no culture: the system UI culture.
        {"zh-CN", QString(), "schinese", "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7", "设置", "Auto"},
        {"zh-TW", QStringLiteral("  "), "tchinese", "zh-HK,zh-TW,zh;q=0.9,en-US;q=0.8,en;q=0.7", "設定", "Auto"},
        {"de-DE", std::nullopt, "german", "en-US;q=0.9,en;q=0.8", "设置", "Auto"},
        {"en-US", QStringLiteral("not a culture!"), "english", "en-US;q=0.9,en;q=0.8", "Settings", "Auto"},
        {"ja-JP", QStringLiteral("xx-QQ"), "japanese", "ja;q=0.9,en-US;q=0.8,en;q=0.7", nullptr, "Auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " / " + c.stored.value_or(QStringLiteral("(none)")).toStdString());
        // Needed for each case, or the system culture and results of the case before would carry
        // over.
        StartOn(c.system);
        // The same name is expected three ways: returned by the call, worked out from the current
        // culture, and read back as the last one published.
        EXPECT_EQ(ResourceService::InitializeLanguage(c.stored), QString::fromLatin1(c.steam));
        EXPECT_EQ(ResourceService::GetCurrentCultureSteamLanguageName(), QString::fromLatin1(c.steam));
        EXPECT_EQ(ResourceService::CurrentSteamLanguage(), QString::fromLatin1(c.steam));
        EXPECT_EQ(ResourceService::AcceptLanguage(), QString::fromLatin1(c.acceptLanguage));
        if (c.settings) {
            EXPECT_EQ(Strings::Settings(), QString::fromUtf8(c.settings));
        }
        // The selection works from the stored string, not from the culture applied: on a zh-CN
        // system an empty choice still shows "Auto".
        EXPECT_EQ(ResourceService::SelectLanguage(c.stored).second, QString::fromLatin1(c.select));
        // The process's default culture follows, so numbers are formatted in it.
        EXPECT_EQ(QLocale().name(), Strings::Culture()->name());
    }
}

TEST_F(ResourceServiceTest, WithoutAStoredLanguageTheSystemCultureApplies)
{
    // InitializeLanguage is left out on purpose: the reads below must settle the culture by
    // themselves.
    StartOn("zh-TW");
    // QLocale::name joins language and territory with an underscore, while the chain below uses
    // hyphens.
    EXPECT_EQ(ResourceService::DefaultUICulture().name(), QStringLiteral("zh_TW"));
    EXPECT_EQ(ResourceService::AcceptLanguage(), QStringLiteral("zh-HK,zh-TW,zh;q=0.9,en-US;q=0.8,en;q=0.7"));
    EXPECT_EQ(ResourceService::CurrentSteamLanguage(), QStringLiteral("tchinese"));
    EXPECT_EQ(Strings::Cancel(), QString::fromUtf8("取消"));
    // The chain goes from the most specific name to the least, and passes through the script:
    // zh-TW leads to zh-Hant before zh.
    EXPECT_EQ(Veyra::Common::Texts::UICulture::Chain(), (std::vector<std::string>{"zh-TW", "zh-Hant", "zh"}));
}

TEST_F(ResourceServiceTest, FontsStartWithTheDefaultEntryAndTheStoredFamilyIsMatchedExactly)
{
    StartOn("en-US");
    // Comes before the list is built, because the default entry carries a localised display name.
    ResourceService::InitializeLanguage(QStringLiteral("en"));
    // Counts the calls of the font source, to show that the second read of Fonts() builds nothing.
    int builds = 0;
    ResourceService::InstalledFonts = [&builds](const QLocale&) {
        ++builds;
        return std::vector<ResourceService::Entry>{E("文泉驿正黑", "WenQuanYi Zen Hei"),
                                                   E("DejaVu Sans", "DejaVu Sans")};
    };
    const auto& fonts = ResourceService::Fonts();
    // The default entry plus the two from the lambda. It is an ASSERT because fonts[0] is read
    // next.
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_EQ(fonts[0], (ResourceService::Entry{Strings::Default(), QStringLiteral("Default")}));
    // The same address means the same stored list, not an equal copy.
    EXPECT_EQ(&ResourceService::Fonts(), &fonts);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(ResourceService::SelectFont(fonts, QStringLiteral("DejaVu Sans")).second, QStringLiteral("DejaVu Sans"));
    // Differs from the installed family in case only and still gives the default entry, unlike the
    // language match, which ignores case.
    EXPECT_EQ(ResourceService::SelectFont(fonts, QStringLiteral("dejavu sans")).second, QStringLiteral("Default"));
    EXPECT_EQ(ResourceService::SelectFont(fonts, QStringLiteral("Gone Font")).second, QStringLiteral("Default"));
    EXPECT_EQ(ResourceService::SelectFont(fonts, std::nullopt).second, QStringLiteral("Default"));
}

TEST_F(ResourceServiceTest, TheInstalledFontListComesFromFontconfig)
{
    StartOn("en-US");
    // No source is set here, so the families are those installed on the machine that runs the
    // test.
    const std::vector<ResourceService::Entry> fonts = ResourceService::GetFonts();
    // Stops the test on an empty list, where front() would be undefined.
    ASSERT_FALSE(fonts.empty());
    EXPECT_EQ(fonts.front().second, QStringLiteral("Default"));
    for (const auto& [display, family] : fonts) {
        EXPECT_FALSE(display.isEmpty());
        EXPECT_FALSE(family.isEmpty());
    }
    // The symbol fonts of a plain Debian desktop draw no letters: none of them is offered, while
    // the text fonts are.
    for (const char* symbols : {"D050000L", "Standard Symbols PS", "Noto Color Emoji"}) {
        EXPECT_TRUE(std::none_of(fonts.begin(), fonts.end(), [symbols](const auto& entry) {
            return entry.second == QLatin1String(symbols);
        })) << symbols;
    }
    // Needs DejaVu Sans installed on the machine; without it the test fails.
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(),
                            [](const auto& entry) { return entry.second == QLatin1String("DejaVu Sans"); }));
}

TEST_F(ResourceServiceTest, SteamNamesOfOtherLanguages)
{
    // Portuguese shows that the territory can decide: pt-BR and pt-PT get different names. es-MX
    // is covered by the listed es, and zh-SG and zh-HK divide by script into schinese and
    // tchinese. sw-KE has no Steam language and ends at english.
    const std::pair<const char*, const char*> cases[] = {
        {"pt-BR", "brazilian"}, {"pt-PT", "portuguese"}, {"fr-FR", "french"},   {"es-MX", "spanish"},
        {"es-ES", "spanish"},   {"zh-SG", "schinese"},   {"zh-HK", "tchinese"}, {"sw-KE", "english"},
    };
    for (const auto& [culture, steam] : cases) {
        // Starts afresh for each culture, since the system culture is captured only once; with no
        // stored language it is the one that gets named.
        StartOn(culture);
        EXPECT_EQ(ResourceService::GetCurrentCultureSteamLanguageName(), QString::fromLatin1(steam)) << culture;
    }
}

} // namespace
