// SPDX-License-Identifier: GPL-3.0-or-later
// The screen capture through the desktop portal, against a fake org.freedesktop.portal.Desktop
// on a private D-Bus bus: the picture file it hands over is decoded and removed, a refusal or a
// file that is no regular file is a failure, a cancelled capture closes its request, and without
// an X display the desktop capture goes to the portal.
#include "plugins/authenticator/steam-guard/SteamLoginQrScreenScanner.h"

#include "common/base/system/Exceptions.h"

#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

namespace {

using Veyra::SteamClient::Models::SteamLoginQrChallenge;
using namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard;

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Client = QStringLiteral("portal-client");

// The portal's Screenshot and the Request objects under its path: each call is answered with the
// request path the real portal uses, then (unless `answer` is empty) with the Response signal.
class FakePortal final : public QDBusVirtualObject
{
public:
    struct Answer {
        uint code = 0;
        QString uri;
    };
    std::function<std::optional<Answer>()> answer;
    std::function<void()> afterCall;
    std::vector<QVariantMap> options;
    std::vector<QString> closed;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == QStringLiteral("org.freedesktop.portal.Request")) {
            if (message.member() == QStringLiteral("Close"))
                closed.push_back(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != QStringLiteral("org.freedesktop.portal.Screenshot"))
            return false;
        const QVariantMap given = qdbus_cast<QVariantMap>(message.arguments().value(1));
        options.push_back(given);
        QString sender = message.service();
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
                             given.value(QStringLiteral("handle_token")).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        if (const auto outcome = answer ? answer() : std::nullopt) {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            QVariantMap results;
            if (!outcome->uri.isEmpty())
                results.insert(QStringLiteral("uri"), outcome->uri);
            signal << outcome->code << results;
            connection.send(signal);
        }
        if (afterCall)
            afterCall();
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

struct PortalCapture : ::testing::Test {
    void SetUp() override
    {
        if (!bus.IsRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        QDBusConnection server = bus.Connect(QStringLiteral("portal-server"));
        ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                 QDBusConnection::SubPath));
        ASSERT_TRUE(server.registerService(Portal));
        ASSERT_TRUE(bus.Connect(Client).isConnected());
    }

    // A PNG of the code of `text`, 4 pixels per module, dark on light.
    QString WriteCode(const std::string& text)
    {
        const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text, 0, 0);
        QImage image(matrix.width() * 4, matrix.height() * 4, QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.scanLine(y)[x] = matrix.get(x / 4, y / 4) ? 20 : 235;
        const QString path = folder.filePath(QStringLiteral("Screenshot.png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    std::vector<SteamLoginQrChallenge> Capture(Veyra::Common::CancellationToken cancellation = {})
    {
        SteamLoginQrScreenScanner scanner("s.team", [](const auto& sink, auto token) {
            SteamLoginQrScreenScanner::CapturePortal(sink, std::move(token), Client);
        });
        return scanner.CaptureScreen(std::move(cancellation));
    }

    LumoraTest::PrivateBus bus;
    FakePortal portal;
    QTemporaryDir folder;
};

TEST_F(PortalCapture, ThePortalsPictureIsDecodedAndRemoved)
{
    const QString picture = WriteCode("https://s.team/q/1/31337");
    portal.answer = [&] { return FakePortal::Answer{0, QUrl::fromLocalFile(picture).toString()}; };
    const std::vector<SteamLoginQrChallenge> expected{SteamLoginQrChallenge{1, 31337}};
    EXPECT_EQ(Capture(), expected);
    EXPECT_FALSE(QFile::exists(picture)) << "the screenshot does not stay behind";
    ASSERT_EQ(portal.options.size(), 1U);
    EXPECT_EQ(portal.options[0].value(QStringLiteral("interactive")), QVariant(false));
    EXPECT_TRUE(
        portal.options[0].value(QStringLiteral("handle_token")).toString().startsWith(QStringLiteral("lumora_")));
    EXPECT_TRUE(SteamLoginQrScreenScanner::HasPortal(Client));
}

TEST_F(PortalCapture, RefusalsAndUnreadableAnswersAreFailures)
{
    const QString picture = WriteCode("https://s.team/q/1/7");
    const QString fifo = folder.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* what;
        FakePortal::Answer answer;
        int code; // the ScreenCaptureException's code, or -1 for a file error
    } cases[] = {
        {"refused by the user", {1, QUrl::fromLocalFile(picture).toString()}, 1},
        {"failed", {2, {}}, 2},
        {"no file", {0, {}}, 0},
        {"a remote address", {0, QStringLiteral("https://example.org/shot.png")}, 0},
        {"a pipe instead of a file", {0, QUrl::fromLocalFile(fifo).toString()}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        portal.answer = [&] { return c.answer; };
        try {
            Capture();
            ADD_FAILURE() << "a capture without a picture succeeded";
        } catch (const ScreenCaptureException& e) {
            EXPECT_EQ(e.Code(), c.code);
        } catch (const Veyra::Common::IOException&) {
            EXPECT_EQ(c.code, -1);
        }
    }
    EXPECT_TRUE(QFile::exists(picture)) << "a refused capture removes nothing";
    EXPECT_TRUE(QFile::exists(fifo));
}

TEST_F(PortalCapture, CancellingWhileTheDesktopAsksClosesTheRequest)
{
    Veyra::Common::CancellationTokenSource cancel;
    portal.answer = [] { return std::nullopt; }; // the user has not decided yet
    portal.afterCall = [&] { cancel.Cancel(); };
    EXPECT_THROW(Capture(cancel.Token()), Veyra::Common::OperationCanceledException);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !portal.closed.empty(); }, 30000));
    EXPECT_TRUE(portal.closed[0].startsWith(QStringLiteral("/org/freedesktop/portal/desktop/request/")));
}

TEST_F(PortalCapture, WithoutAnXDisplayTheDesktopCaptureUsesThePortalAndWithoutAPortalNothing)
{
    const QString picture = WriteCode("https://s.team/q/1/99");
    portal.answer = [&] { return FakePortal::Answer{0, QUrl::fromLocalFile(picture).toString()}; };
    ::unsetenv("DISPLAY");
    int images = 0;
    SteamLoginQrScreenScanner::CaptureDesktop([&](GreyImage& image) { images += image.Width > 0 ? 1 : 0; }, {}, Client);
    EXPECT_EQ(images, 1);

    QDBusConnection(QStringLiteral("portal-server")).unregisterService(Portal);
    EXPECT_FALSE(SteamLoginQrScreenScanner::HasPortal(Client));
    EXPECT_THROW(Capture(), ScreenCaptureNotSupportedException);
}

} // namespace
