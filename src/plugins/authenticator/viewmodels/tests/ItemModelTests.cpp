// SPDX-License-Identifier: GPL-3.0-or-later
// The card of one authenticator: codes from the injected clock, the counter of HOTP values,
// copying and the Steam actions.
#include "plugins/authenticator/viewmodels/AuthenticatorItemModel.h"
#include "plugins/authenticator/viewmodels/LiveCode.h"

#include "PageFixture.h"

namespace {

using namespace PageTest;

// RFC 4226/6238: the ASCII key "12345678901234567890".
std::vector<std::uint8_t> RfcKey()
{
    const std::string text = "12345678901234567890";
    return {text.begin(), text.end()};
}

// The functions that Services hands out keep a pointer to this fixture, so it is declared before
// the card in each test, outlives it and must stay where it is. A test may change now or
// saveSucceeds after the card exists, and the next call sees the new value.
struct CardFixture {
    // In milliseconds: 59 s lies in time step 1 (59 / 30 = 1), for which the RFC lists 94287082.
    std::int64_t now = 59'000;
    ScriptedPrompts prompts;
    RecordingClipboard clipboard;
    std::vector<AuthenticatorDTO> saved;
    bool saveSucceeds = true;

    AuthenticatorItemModel::Services Services()
    {
        AuthenticatorItemModel::Services services;
        services.Clock = [this] { return now; };
        services.Clipboard = &clipboard;
        services.Prompts = &prompts;
        services.SaveEntry = [this](AuthenticatorDTO entry) -> QCoro::Task<bool> {
            // Recorded before the answer is given, so a refused save is counted too: the counter
            // test finds two entries after one success and one refusal.
            saved.push_back(std::move(entry));
            co_return saveSucceeds;
        };
        return services;
    }
};

AuthenticatorDTO RfcTotp()
{
    AuthenticatorDTO entry;
    entry.Id = 4;
    entry.Name = "Mail";
    auto value = std::make_shared<VovOzoz::TOTPAuthenticator>();
    value->SetSecretKey(RfcKey());
    // The RFC's time vectors have eight digits; with six, the card would show 287082 at 59 s.
    value->CodeDigits = 8;
    value->Period = 30;
    entry.Value = value;
    return entry;
}

TEST(AuthenticatorItem, TimeCodesFollowTheInjectedClockOnlyWhileShownAndSelected)
{
    CardFixture f;
    AuthenticatorItemModel card(RfcTotp(), f.Services());
    EXPECT_EQ(card.Code(), QStringLiteral("-----"));
    card.SetIsSelected(true);
    EXPECT_FALSE(card.IsShowCode()) << "off screen, nothing runs";
    card.setIsVisible(true);
    EXPECT_TRUE(card.IsShowCode());
    EXPECT_EQ(card.Code(), QStringLiteral("94287082"));
    // 59 % 30 = 29 seconds of the period are gone, which leaves 1.
    EXPECT_EQ(card.Value(), 1);

    f.now = 1'111'111'109'000; // the next vector, 20 seconds left... of its own period
    card.tick();
    EXPECT_EQ(card.Code(), QStringLiteral("07081804"));
    // 1'111'111'109 % 30 is 29 as well, so the expected value is 1 again.
    EXPECT_EQ(card.Value(), 30 - (1'111'111'109 % 30));

    card.setIsVisible(false);
    EXPECT_EQ(card.Code(), QStringLiteral("-----"));
    EXPECT_FALSE(card.IsShowCode());
    // Back to a time whose code is known: a tick that computed anything would replace the dashes
    // with 94287082.
    f.now = 59'000;
    card.tick();
    EXPECT_EQ(card.Code(), QStringLiteral("-----")) << "a hidden card computes nothing";
}

TEST(AuthenticatorItem, StoredServerDifferenceShiftsTheCode)
{
    auto entry = RfcTotp();
    // The difference is in milliseconds and is added to the time passed in: 59'000 +
    // (1'111'111'109'000 - 59'000) lands on the second vector, although the caller still passes
    // 59'000. No card takes part; CodeAt is asked directly.
    entry.Value->SetServerTimeDiff(1'111'111'109'000 - 59'000);
    const auto live = CodeAt(*entry.Value, 59'000);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->Code, "07081804");
}

// RFC 4226's vectors: counter 0 gives 755224, counter 1 287082. The card shows the stored
// counter's code, and only the person's request for the next code advances (and stores) it.
TEST(AuthenticatorItem, CounterCodesShowTheStoredCounterAndAdvanceOnlyOnRequest)
{
    CardFixture f;
    AuthenticatorDTO entry;
    entry.Id = 9;
    entry.Name = "Bank";
    auto hotp = std::make_shared<VovOzoz::HOTPAuthenticator>();
    hotp->SetSecretKey(RfcKey());
    hotp->CodeDigits = 6;
    entry.Value = hotp;
    AuthenticatorItemModel card(entry, f.Services());
    // Shown first and selected second, the reverse of the time code test: either order must end in
    // a visible code.
    card.setIsVisible(true);
    card.SetIsSelected(true);
    EXPECT_EQ(card.Code(), QStringLiteral("755224")) << "the code of counter 0 first";
    card.tick();
    Await(card.CopyCodeAsync());
    EXPECT_EQ(f.clipboard.copies, std::vector<QString>{QStringLiteral("755224")});
    card.SetIsSelected(false);
    card.SetIsSelected(true);
    EXPECT_EQ(card.Code(), QStringLiteral("755224")) << "shown again, not advanced";
    EXPECT_TRUE(f.saved.empty()) << "showing, ticking and copying never advance a counter";

    ASSERT_TRUE(Await(card.ShowNextCounterCodeAsync()));
    ASSERT_EQ(f.saved.size(), 1u);
    // The cast to a reference throws std::bad_cast if the saved value is of another kind, so the
    // test fails instead of reading a wrong object.
    EXPECT_EQ(dynamic_cast<VovOzoz::HOTPAuthenticator&>(*f.saved[0].Value).Counter, 1) << "stored first";
    EXPECT_EQ(card.Code(), QStringLiteral("287082"));

    // A counter that cannot be stored is not used.
    f.saveSucceeds = false;
    EXPECT_FALSE(Await(card.ShowNextCounterCodeAsync()));
    // The refused attempt is the second entry here, while the shown code and the card's own
    // counter stay where the stored one is.
    EXPECT_EQ(f.saved.size(), 2u);
    EXPECT_EQ(card.Code(), QStringLiteral("287082"));
    EXPECT_EQ(dynamic_cast<VovOzoz::HOTPAuthenticator&>(*card.AuthData().Value).Counter, 1);
}

TEST(AuthenticatorItem, CopyPutsTheCurrentCodeOnTheSecretClipboardAndNamesTheToken)
{
    CardFixture f;
    AuthenticatorItemModel card(RfcTotp(), f.Services());
    // The card is neither shown nor selected: copying works out the code from the clock without
    // the display having run.
    Await(card.CopyCodeAsync());
    EXPECT_EQ(f.clipboard.copies, std::vector<QString>{QStringLiteral("94287082")});
    EXPECT_EQ(f.prompts.successes, std::vector<QString>{QStringLiteral("Authenticator copied: Mail")});
}

TEST(AuthenticatorItem, SteamActionsAndAccountOnlyForSteamAuthenticators)
{
    CardFixture f;
    AuthenticatorItemModel totp(RfcTotp(), f.Services());
    EXPECT_FALSE(totp.IsSteamAuthenticator());
    EXPECT_FALSE(totp.HasAccountName());
    EXPECT_EQ(totp.PlatformIconKey(), QStringLiteral("AuthenticatorTOTP"));

    AuthenticatorDTO entry;
    entry.Id = 12;
    entry.Name = "(Steam)gaben";
    auto steam = std::make_shared<VovOzoz::SteamAuthenticator>();
    steam->SetSecretKey(RfcKey());
    steam->SteamData = R"({"account_name":"gaben","steamid":76561197960287930})";
    entry.Value = steam;
    AuthenticatorItemModel card(entry, f.Services());
    EXPECT_TRUE(card.IsSteamAuthenticator());
    EXPECT_TRUE(card.HasAccountName());
    EXPECT_EQ(card.AccountName(), QStringLiteral("gaben"));
    EXPECT_EQ(card.Code().size(), 5);
    card.SetIsSelected(true);
    card.setIsVisible(true);
    EXPECT_EQ(card.Code().size(), 5) << "five characters of the Steam alphabet";
}

TEST(AuthenticatorItem, RenameOffersTheCurrentNameAndKeepsItWhenCancelled)
{
    CardFixture f;
    // Holds the names that reached the rename service; a cancelled prompt must add none.
    std::vector<QString> renamedTo;
    auto services = f.Services();
    services.Rename = [&renamedTo](AuthenticatorDTO, QString name) -> QCoro::Task<bool> {
        renamedTo.push_back(name);
        co_return true;
    };
    AuthenticatorItemModel card(RfcTotp(), std::move(services));
    // Taken from the front, one per prompt: the first is cancelled, the second answered.
    f.prompts.texts = {std::nullopt, QStringLiteral("Work mail")};
    Await(card.EditAuthNameAsync());
    EXPECT_EQ(card.AuthName(), QStringLiteral("Mail"));
    Await(card.EditAuthNameAsync());
    // The second prompt offers "Mail" again because the cancelled first one changed nothing.
    EXPECT_EQ(f.prompts.initialTexts, (std::vector<QString>{QStringLiteral("Mail"), QStringLiteral("Mail")}));
    EXPECT_EQ(renamedTo, std::vector<QString>{QStringLiteral("Work mail")});
    EXPECT_EQ(card.AuthName(), QStringLiteral("Work mail"));
}

} // namespace
