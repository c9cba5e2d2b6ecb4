// SPDX-License-Identifier: GPL-3.0-or-later
// QR sign-in approval: the scanner on generated screens (a light code, a dark-background code, a
// code that is no Steam sign-in, the same code on two monitors) with its buffers wiped, the image
// file and the pasted link; the saved app session; the request's details; and the page against
// the Steam stand-in: a request reviewed and approved, another denied with the denial reaching
// Steam, and a session that changed between review and approval.
#include "plugins/authenticator/steam-guard/SteamQrLoginPageViewModel.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "SteamGuardFixture.h"

#include <QImage>
#include <QTemporaryDir>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace SteamGuardTest;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using Veyra::SteamClient::Models::SteamLoginQrChallenge;

namespace {

// Draws the QR code of a text into the image at (left, top), `scale` pixels per module, dark on
// light or, inverted, light on dark (with a dark quiet zone).
void DrawQr(GreyImage& image, const std::string& text, int left, int top, int scale, bool inverted)
{
    const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text, 0, 0);
    for (int y = 0; y < matrix.height() * scale; ++y)
        for (int x = 0; x < matrix.width() * scale; ++x) {
            const bool dark = matrix.get(x / scale, y / scale) != inverted;
            image.Pixels[static_cast<std::size_t>(top + y) * image.Width + left + x] = dark ? 20 : 235;
        }
}

GreyImage Screen(int width, int height, std::uint8_t fill = 128)
{
    GreyImage image;
    image.Width = width;
    image.Height = height;
    image.Pixels.assign(static_cast<std::size_t>(width) * height, fill);
    return image;
}

bool AllZero(const GreyImage& image)
{
    return std::all_of(image.Pixels.begin(), image.Pixels.end(), [](std::uint8_t b) { return b == 0; });
}

std::string ProtobufPart(const QByteArray& body)
{
    const QByteArray marker = "name=\"input_protobuf_encoded\"\r\n\r\n";
    const auto start = body.indexOf(marker);
    if (start < 0)
        return {};
    const auto from = start + marker.size();
    return QByteArray::fromBase64(body.mid(from, body.indexOf("\r\n", from) - from)).toStdString();
}

LumoraTest::LocalHttpServer::Route SteamAnswer(const google::protobuf::MessageLite& message)
{
    const QByteArray bytes = QByteArray::fromStdString(message.SerializeAsString());
    return [bytes](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.headers.push_back({"x-eresult", "1"});
        reply.body = bytes;
        return reply;
    };
}

} // namespace

TEST(SteamQrScanner, FindsNormalAndInvertedCodesOnceAndWipesEveryBuffer)
{
    std::vector<const GreyImage*> handed;
    bool wipedAfterDecoding = true;
    SteamLoginQrScreenScanner scanner(
        "s.team", [&](const std::function<void(GreyImage&)>& sink, Veyra::Common::CancellationToken) {
            auto first = Screen(900, 500);
            DrawQr(first, "https://s.team/q/1/111", 20, 20, 4, false);
            DrawQr(first, "https://S.TEAM:443/q/1/222", 400, 20, 4, true);
            DrawQr(first, "https://example.org/not-steam", 20, 280, 3, false);
            sink(first);
            wipedAfterDecoding = wipedAfterDecoding && AllZero(first);
            auto second = Screen(300, 300);
            DrawQr(second, "https://s.team/q/1/111", 30, 30, 4, false);
            sink(second);
            wipedAfterDecoding = wipedAfterDecoding && AllZero(second);
        });
    const auto found = Await(scanner.ScanAsync({}));
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0], (SteamLoginQrChallenge{1, 111}));
    EXPECT_EQ(found[1], (SteamLoginQrChallenge{1, 222}));
    EXPECT_TRUE(wipedAfterDecoding);

    // A failed capture ends the scan with its failure.
    SteamLoginQrScreenScanner failing(
        "s.team", [](const auto&, auto) { throw ScreenCaptureException("Could not capture the desktop pixels.", 8); });
    EXPECT_THROW(Await(failing.ScanAsync({})), ScreenCaptureException);
}

TEST(SteamQrScanner, ImageFilesAndPastedLinks)
{
    QTemporaryDir folder;
    SteamLoginQrScreenScanner scanner("s.team", [](const auto&, auto) {});
    auto screen = Screen(400, 400, 240);
    DrawQr(screen, "https://s.team/q/7/987654321", 60, 60, 5, true);
    QImage picture(screen.Pixels.data(), screen.Width, screen.Height, screen.Width, QImage::Format_Grayscale8);
    const QString png = folder.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(picture.save(png));
    const auto found = scanner.ScanImageFile(png);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0], (SteamLoginQrChallenge{7, 987654321}));

    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    file.close();
    EXPECT_THROW(scanner.ScanImageFile(text), Veyra::Common::InvalidDataException);
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_THROW(scanner.ScanImageFile(fifo), Veyra::Common::IOException);
    EXPECT_THROW(scanner.ScanImageFile(folder.path()), Veyra::Common::IOException);

    EXPECT_EQ(scanner.ParseLink(QStringLiteral("  https://s.team/q/1/42\n")), (SteamLoginQrChallenge{1, 42}));
    for (const char* refused : {"https://s.team/q/1/42?x=1", "https://s.team/q/0/42", "https://s.team/q/1/0",
                                "http://s.team/q/1/42", "https://s.team/q/1/4/2", "https://evil.example/q/1/42"})
        EXPECT_FALSE(scanner.ParseLink(QString::fromLatin1(refused))) << refused;
}

TEST(SteamQrSession, OnlyMobileSessionsOfTheAccountAreUsable)
{
    auto value = SteamEntryValue();
    value->SessionData = SessionText(Token({"web", "mobile"}), Token({"mobile", "derive"}));
    EXPECT_TRUE(SteamQrLoginSession::TryGetSession(*value, Now));
    value->SessionData = SessionText(Token({"web"}), Token({"web", "derive"}));
    EXPECT_FALSE(SteamQrLoginSession::TryGetSession(*value, Now));
    value->SessionData = SessionText(Token({"mobile"}, Now), Token({"mobile", "derive"}));
    EXPECT_TRUE(SteamQrLoginSession::TryGetSession(*value, Now));
    value->SessionData = SessionText(Token({"mobile"}), "", SteamId + 1);
    EXPECT_FALSE(SteamQrLoginSession::TryGetSession(*value, Now));
    value->SessionData = "{not json";
    EXPECT_FALSE(SteamQrLoginSession::TryGetSession(*value, Now));
}

TEST(SteamQrDetails, TextsAndRiskFromSteamsAnswer)
{
    GuardFixture english;
    lumora::steam::CAuthentication_GetAuthSessionInfo_Response info;
    info.set_city("Lyon");
    info.set_login_history(lumora::steam::k_EAuthSessionSecurityHistory_NoPriorHistory);
    info.set_platform_type(lumora::steam::k_EAuthTokenPlatformType_WebBrowser);
    SteamQrLoginRequestDetails details(info, {1, 99}, QStringLiteral("then"));
    EXPECT_EQ(details.Location, QStringLiteral("Lyon"));
    EXPECT_TRUE(details.IsRiskReported);
    EXPECT_EQ(details.SecuritySummary, QStringLiteral("No login history for this IP"));
    EXPECT_EQ(details.Platform, QStringLiteral("Web browser"));
    EXPECT_EQ(details.DeviceName, QStringLiteral("Not provided by Steam"));
    EXPECT_EQ(details.RequestedPersistence, QStringLiteral("Steam did not provide a stay-signed-in preference"));
    EXPECT_EQ(details.RequestId, QStringLiteral("99"));

    lumora::steam::CAuthentication_GetAuthSessionInfo_Response blank;
    SteamQrLoginRequestDetails none(blank, {1, 1});
    EXPECT_FALSE(none.HasLocation);
    EXPECT_EQ(none.Location, QStringLiteral("Steam did not provide a location"));
    EXPECT_FALSE(none.IsRiskReported);
}

// The requester's texts are strangers' texts: shown on one line, cut at a readable length.
TEST(SteamQrDetails, RequestersTextsAreShownOnOneBoundedLine)
{
    GuardFixture english;
    constexpr qsizetype limit = SteamQrLoginRequestDetails::MaxShownLength;
    const QString cut = QString(limit - 1, QLatin1Char('x')) + QChar(0x2026);
    std::string lines;
    for (int i = 0; i < 200000; ++i)
        lines += "ab\n";
    QString linesShown;
    while (linesShown.size() < limit - 1)
        linesShown += QStringLiteral("ab ");
    linesShown = linesShown.left(limit - 1) + QChar(0x2026);
    const struct {
        std::string given;
        QString shown;
    } cases[] = {
        {"  Living\r\n room\tPC  ", QStringLiteral("Living room PC")},
        {std::string(8 << 20, 'x'), cut},
        {lines, linesShown},
        {std::string(limit, 'x') + std::string(5000, ' '), QString(limit, QLatin1Char('x'))},
        // A pair of surrogates is never cut in two.
        {std::string(limit - 2, 'x') + "\xf0\x9f\x98\x80" + "tail",
         QString(limit - 2, QLatin1Char('x')) + QChar(0x2026)},
        {std::string(1 << 20, '\n') + "PC", QStringLiteral("PC")},
    };
    for (const auto& c : cases) {
        lumora::steam::CAuthentication_GetAuthSessionInfo_Response info;
        info.set_device_friendly_name(c.given);
        info.set_city(c.given);
        info.set_ip(c.given);
        info.set_geoloc(c.given);
        info.set_requestor_location_mismatch(true);
        SteamQrLoginRequestDetails details(info, {1, 99});
        EXPECT_EQ(details.DeviceName, c.shown) << c.given.size();
        EXPECT_EQ(details.Location, c.shown) << c.given.size();
        EXPECT_EQ(details.IpAddress, c.shown) << c.given.size();
        EXPECT_EQ(details.Geolocation, c.shown) << c.given.size();
        EXPECT_TRUE(details.HasDeviceName);
    }
    lumora::steam::CAuthentication_GetAuthSessionInfo_Response blanks;
    blanks.set_device_friendly_name(std::string(1 << 20, ' ') + "\n\t");
    SteamQrLoginRequestDetails none(blanks, {1, 1});
    EXPECT_FALSE(none.HasDeviceName);
    EXPECT_EQ(none.DeviceName, QStringLiteral("Not provided by Steam"));
}

TEST(SteamQrPage, ReviewedRequestIsApprovedAnotherIsDeniedAtSteam)
{
    GuardFixture f;
    auto value = SteamEntryValue();
    value->SessionData = SessionText(Token({"web", "mobile"}), Token({"mobile", "derive"}));
    Entry entry = f.vault->Add("Steam(alice)", value);
    lumora::steam::CAuthentication_GetAuthSessionInfo_Response info;
    info.set_device_friendly_name("Living room PC");
    info.set_country("FR");
    f.steam.server.On("/IAuthenticationService/GetAuthSessionInfo/v1/", SteamAnswer(info));
    lumora::steam::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Response done;
    f.steam.server.On("/IAuthenticationService/UpdateAuthSessionWithMobileConfirmation/v1/", SteamAnswer(done));

    auto scanner = std::make_shared<SteamLoginQrScreenScanner>("s.team", [](const auto&, auto) {});
    bool closed = false;
    SteamQrLoginPageViewModel page(f.services, entry, scanner);
    page.Close = [&](bool) { closed = true; };
    ASSERT_TRUE(page.HasSavedSession());

    Await(page.UseLinkAsync(QStringLiteral("https://s.team/q/1/5550001")));
    ASSERT_TRUE(page.RequestDetails());
    EXPECT_EQ(page.RequestDetails()->DeviceName, QStringLiteral("Living room PC"));
    EXPECT_TRUE(page.CanApprove());
    EXPECT_TRUE(page.Status().startsWith(QStringLiteral("Review the login request below.")));
    page.SetPersistentLogin(true);
    Await(page.ApproveAsync());
    EXPECT_TRUE(page.IsApproved());
    EXPECT_TRUE(closed);
    auto sent = f.steam.To("/IAuthenticationService/UpdateAuthSessionWithMobileConfirmation/v1/");
    ASSERT_EQ(sent.size(), 1U);
    lumora::steam::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Request approval;
    ASSERT_TRUE(approval.ParseFromString(ProtobufPart(sent[0].body)));
    EXPECT_TRUE(approval.confirm());
    EXPECT_EQ(approval.client_id(), 5550001U);
    EXPECT_EQ(approval.steamid(), SteamId);
    EXPECT_EQ(approval.persistence(), lumora::steam::k_ESessionPersistence_Persistent);
    // Approving twice sends one approval.
    Await(page.ApproveAsync());
    EXPECT_EQ(f.steam.To("/IAuthenticationService/UpdateAuthSessionWithMobileConfirmation/v1/").size(), 1U);

    SteamQrLoginPageViewModel second(f.services, entry, scanner);
    Await(second.UseLinkAsync(QStringLiteral("https://s.team/q/1/5550002")));
    ASSERT_TRUE(second.CanApprove());
    Await(second.DenyAsync());
    sent = f.steam.To("/IAuthenticationService/UpdateAuthSessionWithMobileConfirmation/v1/");
    ASSERT_EQ(sent.size(), 2U);
    lumora::steam::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Request denial;
    ASSERT_TRUE(denial.ParseFromString(ProtobufPart(sent[1].body)));
    EXPECT_FALSE(denial.confirm());
    EXPECT_EQ(denial.client_id(), 5550002U);
    EXPECT_FALSE(second.IsApproved());
    EXPECT_FALSE(second.CanApprove());

    // A session replaced between review and approval sends nothing.
    SteamQrLoginPageViewModel third(f.services, entry, scanner);
    Await(third.UseLinkAsync(QStringLiteral("https://s.team/q/1/5550003")));
    ASSERT_TRUE(third.CanApprove());
    value->SessionData = SessionText(Token({"mobile"}, Now + 7200), Token({"mobile", "derive"}));
    Await(third.ApproveAsync());
    EXPECT_EQ(third.Status(), QStringLiteral("The Trade Confirmations session has changed. Read the login request "
                                             "again before confirming."));
    EXPECT_EQ(f.steam.To("/IAuthenticationService/UpdateAuthSessionWithMobileConfirmation/v1/").size(), 2U);
}

TEST(SteamQrPage, WithoutAnAppSessionNothingCanBeScanned)
{
    GuardFixture f;
    auto value = SteamEntryValue();
    value->SessionData = SessionText(Token({"web"}), "");
    Entry entry = f.vault->Add("Steam(alice)", value);
    auto scanner = std::make_shared<SteamLoginQrScreenScanner>(
        "s.team", [](const auto&, auto) { ADD_FAILURE() << "captured without a session"; });
    SteamQrLoginPageViewModel page(f.services, entry, scanner);
    EXPECT_FALSE(page.HasSavedSession());
    EXPECT_FALSE(page.CanScan());
    EXPECT_TRUE(page.Status().startsWith(QStringLiteral("Scanning a QR code on the screen requires a valid app")));
    Await(page.ScanScreenAsync());
    EXPECT_TRUE(page.Challenges().empty());

    Entry totp;
    totp.Value = std::make_shared<VovOzoz::TOTPAuthenticator>();
    EXPECT_THROW(SteamQrLoginPageViewModel(f.services, totp, scanner), Veyra::Common::ArgumentException);
}
