// SPDX-License-Identifier: GPL-3.0-or-later
// The manual import page and the per-token dialog over a real vault.
#include "plugins/authenticator/viewmodels/AuthenticatorGeneralImportPageViewModel.h"
#include "plugins/authenticator/viewmodels/AuthenticatorManagementPageViewModel.h"

#include "authenticator-library/OtpCodes.h"

#include "PageFixture.h"

namespace {

using namespace PageTest;

// Tests the manual import page and the token dialog against the fixture's vault and its recorded
// prompts. The import tests follow pasted text through decoding and naming, then a counter-based
// token from preview to storage; the dialog test checks that secrets wait for authorization. Each
// test keeps one page or dialog throughout, so later expectations build on the state and prompts
// left by earlier steps.
struct ManualFixture : PageFixture {
    AuthenticatorGeneralImportPageViewModel Page(int platform)
    {
        // The page is constructed directly in the caller's variable, so it needs neither a copy
        // nor a move.
        return AuthenticatorGeneralImportPageViewModel(platform, {vault, helper, prompts, {}});
    }
};

TEST(AuthenticatorManualImport, PastedSecretsAndLinks)
{
    ManualFixture f;
    auto page = f.Page(13);
    // Spaces and dashes used for grouping are dropped from a bare secret.
    EXPECT_EQ(page.DecodePrivateKey(QStringLiteral("JBSW Y3DP-EHPK 3PXP")), QStringLiteral("JBFHX9CSUMMI2IFV"));
    // The scheme and the type of a link are matched without regard to case, as this link and the
    // next show.
    EXPECT_EQ(page.DecodePrivateKey(QStringLiteral("otpauth://TOTP/x?secret=JBSWY3DP")), QStringLiteral("JBSWY3DP"));
    EXPECT_EQ(page.DecodePrivateKey(QStringLiteral("OTPAUTH://totp/x?secret=JBSWY3DP&issuer=Acme&digits=8")),
              QStringLiteral("JBSWY3DP"));
    // Reading a link also fills in the page: the issuer comes first and the label follows in
    // brackets.
    EXPECT_EQ(page.AuthenticatorName(), QStringLiteral("Acme (x)"));
    EXPECT_EQ(page.CodeDigits(), 8);

    page.SetSecretCode(QStringLiteral("otpauth://push/x?secret=JBSWY3DP"));
    // Here the refusal reaches the user as an error prompt, while the direct DecodePrivateKey
    // calls below leave it in LinkError.
    page.generateCode();
    EXPECT_EQ(
        f.prompts->errors.back(),
        QStringLiteral("The otpauth link cannot be imported: only otpauth://totp/ and otpauth://hotp/ links can be "
                       "imported"));
    EXPECT_FALSE(page.HasPrepared());

    // A link is read strictly: what does not fit is named, and nothing is prepared from it.
    const struct {
        const char* link;
        // A null text means that the link must be refused with some message, whose wording is not
        // checked.
        const char* error;
    } refused[] = {
        {"otpauth://totp/x?secret=JBSWY3DP&digits=99",
         "The otpauth link cannot be imported: digits must be a number from 1 to 10"},
        {"otpauth://totp/x?secret=JBSWY3DP&algorithm=MD5", nullptr},
        {"otpauth://totp/x?secret=JBSWY3DP&period=-5", nullptr},
        {"otpauth://totp/x?secret=JB$WY3DP", "The otpauth link cannot be imported: the secret is not Base32 text"},
    };
    for (const auto& link : refused) {
        EXPECT_FALSE(page.DecodePrivateKey(QString::fromLatin1(link.link))) << link.link;
        EXPECT_FALSE(page.LinkError().isEmpty()) << link.link;
        if (link.error) {
            EXPECT_EQ(page.LinkError(), QString::fromLatin1(link.error));
        }
        EXPECT_FALSE(page.LinkError().contains(QStringLiteral("JBSWY3DP"))) << "the secret is never shown";
    }
    // The issuer parameter and SHA-256 are kept.
    EXPECT_EQ(
        page.DecodePrivateKey(QStringLiteral("otpauth://totp/alice?secret=JBSWY3DP&issuer=Acme&algorithm=SHA256")),
        QStringLiteral("JBSWY3DP"));
    EXPECT_EQ(page.AuthenticatorName(), QStringLiteral("Acme (alice)"));
    EXPECT_EQ(page.HmacType(), 1);

    // The name has at most 32 characters, typed or taken from a link (a character of two units
    // is not cut in half).
    page.SetAuthenticatorName(QString(40, QLatin1Char('n')));
    EXPECT_EQ(page.AuthenticatorName(), QString(32, QLatin1Char('n')));
    (void)page.DecodePrivateKey(QStringLiteral("otpauth://totp/") + QString(30, QLatin1Char('l')) +
                                QStringLiteral("?secret=JBSWY3DP&issuer=Example"));
    // The full name, "Example (" with 30 letters and the closing bracket, would have 40 characters
    // and is cut to 32.
    EXPECT_EQ(page.AuthenticatorName().size(), 32);
    // The key symbol takes two UTF-16 units, which makes 33 in all. A cut at 32 would split it, so
    // the whole symbol goes and 31 letters remain.
    page.SetAuthenticatorName(QString(31, QLatin1Char('n')) + QStringLiteral("\U0001F511"));
    EXPECT_EQ(page.AuthenticatorName(), QString(31, QLatin1Char('n')));
}

TEST(AuthenticatorManualImport, HotpPreviewUsesTheTypedCounterAndImportNeedsAPreviewAndAName)
{
    ManualFixture f;
    auto page = f.Page(13);
    // Importing before any preview only gives a hint, and it arrives through the success prompt,
    // not as an error.
    Await(page.ImportAsync());
    EXPECT_EQ(f.prompts->successes.back(),
              QStringLiteral("Please verify that the token Code is correct before clicking Import."));

    page.SetSecretCode(QStringLiteral("otpauth://hotp/bank?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&counter=5"));
    EXPECT_TRUE(page.DecodePrivateKey(page.SecretCode()));
    // Until a code is generated this field holds the counter from the link; generateCode reads it
    // and then replaces it with the code.
    EXPECT_EQ(page.CurrentCode(), QStringLiteral("5"));
    page.generateCode();
    ASSERT_TRUE(page.HasPrepared());
    // The code of the counter the link gives: counter 5 of the RFC 4226 key, none skipped.
    EXPECT_EQ(page.CurrentCode(), QStringLiteral("254676"));
    EXPECT_EQ(page.AuthenticatorName(), QStringLiteral("bank"));
    page.SetAuthenticatorName(QString());
    Await(page.ImportAsync());
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("Please enter a token name"));
    // The refused import kept the prepared token, so adding the name is enough and no new preview
    // is needed.
    page.SetAuthenticatorName(QStringLiteral("bank"));
    Await(page.ImportAsync());
    EXPECT_EQ(f.prompts->successes.back(), QStringLiteral("HOTP (bank) imported successfully"));
    // Stored with counter 5 used: the card's next code is counter 6.
    auto stored = f.vault->ConvertToList(f.vault->GetAllSource(), QString(), false);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Value->CurrentCode(), "287922");
    // The page still holds the token after a successful import, so a repeat gets as far as the
    // duplicate check, which must leave the vault with one entry.
    Await(page.ImportAsync());
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("This token is already in the vault: HOTP(bank)"));
    EXPECT_EQ(f.vault->GetAllSource().size(), 1u);
}

TEST(AuthenticatorManagement, SecretsShowOnlyAfterAFreshUnlock)
{
    PageFixture f;
    AuthenticatorItemModel::Services services;
    AuthenticatorItemModel item(Totp("Mail", 0xAB), services);
    bool allow = false;
    int asked = 0;
    AuthenticatorManagementPageViewModel::Actions actions;
    // The flag and the counter are captured by reference, so setting allow later changes the
    // answer for the same dialog. They are declared before the dialog and outlive it.
    actions.Authorize = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return allow;
    };
    actions.Prompts = f.prompts.get();
    AuthenticatorManagementPageViewModel dialog(item, actions);
    EXPECT_EQ(dialog.Platform(), QStringLiteral("TOTP"));
    EXPECT_FALSE(dialog.HasAccountName());
    Await(dialog.ShowDetailDataAsync());
    Await(dialog.ShowQrCodeAsync(false));
    // The details and the QR code each ask for themselves, and a refusal for both leaves nothing
    // to show.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(dialog.SecretText().isEmpty());
    EXPECT_TRUE(dialog.QrImageUrl().isEmpty());

    allow = true;
    Await(dialog.ShowDetailDataAsync());
    // Replacing the 20 pairs in 40 letters A gives "AB" 20 times, the hexadecimal text of 20 key
    // bytes of 0xAB.
    EXPECT_EQ(dialog.SecretText(), QString(40, QLatin1Char('A')).replace(QStringLiteral("AA"), QStringLiteral("AB")));
    Await(dialog.ShowQrCodeAsync(true));
    EXPECT_TRUE(dialog.QrImageUrl().startsWith(QStringLiteral("data:image/png;base64,")));
    // Only one form of the secret is visible at a time: showing the QR code clears the text shown
    // before.
    EXPECT_TRUE(dialog.SecretText().isEmpty());
    dialog.hideSecret();
    EXPECT_TRUE(dialog.QrImageUrl().isEmpty());
}

} // namespace
