// SPDX-License-Identifier: GPL-3.0-or-later
// Locking the vault leaves none of its secrets in the process: after the cards showed their
// codes, a lock and the deletion of what it released, the process's own memory (what a core dump
// would hold) holds neither the raw secrets nor their text forms.
#include "PageFixture.h"
#include "PastedInputPage.h"
#include "ProcessMemory.h"

#include "authenticator-library/FreedMemory.h"
#include "plugins/authenticator/core/VaultQuestions.h"

#include "authenticator-library/Base32.h"
#include "authenticator-library/Hex.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <functional>

#include <sys/prctl.h>

namespace {

using namespace PageTest;
using VovOzoz::WipeFreedMemory;
using VovOzoz::WipesFreedMemory;

// The test's secrets are made when needed and wiped after use, so that the test's own copies do
// not count: 20 bytes of a fixed pattern per kind.
std::vector<std::uint8_t> SecretBytes(std::uint8_t kind)
{
    std::vector<std::uint8_t> bytes(20);
    std::uint32_t state = 0x9E3779B9u * (kind + 1u);
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Base64 without a copy left behind.
std::string Base64(const std::vector<std::uint8_t>& bytes)
{
    QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QByteArray encoded = raw.toBase64();
    std::string text(encoded.constData(), static_cast<std::size_t>(encoded.size()));
    raw.fill('\0');
    encoded.fill('\0');
    return text;
}

void Wipe(std::string& text)
{
    std::fill(text.begin(), text.end(), '\0');
}

// The revocation code, built from parts so that it is no literal of the program.
std::string RecoveryCode()
{
    std::string code(1, 'R');
    for (int digit : {7, 3, 5, 1, 9})
        code += static_cast<char>('0' + digit);
    return code;
}

struct Needle {
    const char* What;
    std::function<std::string()> Make;
    // The open vault holds it as it is (the other forms are made only while they are used).
    bool HeldWhileOpen = true;
};

std::string AsText(std::vector<std::uint8_t> bytes)
{
    std::string text(bytes.begin(), bytes.end());
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    return text;
}

const std::vector<Needle>& Needles()
{
    static const std::vector<Needle> needles = {
        {"the TOTP secret", [] { return AsText(SecretBytes(1)); }},
        {"the TOTP secret in Base32",
         [] {
             auto bytes = SecretBytes(1);
             auto text = VovOzoz::Base32::Encode(bytes);
             std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
             return text;
         },
         false},
        {"the TOTP secret in hex",
         [] {
             auto bytes = SecretBytes(1);
             auto text = VovOzoz::Hex::ToUpper(std::span<const std::uint8_t>(bytes));
             std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
             return text;
         },
         false},
        {"the Steam shared secret", [] { return AsText(SecretBytes(2)); }},
        {"the Steam shared secret in Base64",
         [] {
             auto bytes = SecretBytes(2);
             auto text = Base64(bytes);
             std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
             return text;
         }},
        {"the Steam identity secret", [] { return AsText(SecretBytes(3)); }, false},
        {"the Steam identity secret in Base64",
         [] {
             auto bytes = SecretBytes(3);
             auto text = Base64(bytes);
             std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
             return text;
         }},
        {"the revocation code", [] { return RecoveryCode(); }},
    };
    return needles;
}

AuthenticatorDTO SteamEntry()
{
    AuthenticatorDTO entry;
    entry.Name = "(Steam)alice";
    auto steam = std::make_shared<VovOzoz::SteamAuthenticator>();
    steam->SetSecretKey(SecretBytes(2));
    steam->Serial = "1234567890";
    steam->DeviceId = "android:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    auto bytes = SecretBytes(2);
    std::string shared = Base64(bytes);
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    bytes = SecretBytes(3);
    std::string identity = Base64(bytes);
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    std::string code = RecoveryCode();
    std::string data;
    data.reserve(256);
    data.append(R"({"shared_secret":")").append(shared).append(R"(","identity_secret":")").append(identity);
    data.append(R"(","revocation_code":")").append(code);
    data.append(R"(","account_name":"alice","steamid":"76561198000000042"})");
    Wipe(shared);
    Wipe(identity);
    Wipe(code);
    steam->SteamData = std::move(data);
    entry.Value = steam;
    return entry;
}

std::vector<LumoraTest::MemoryHit> Find(const Needle& needle)
{
    std::string bytes = needle.Make();
    const auto* begin = bytes.data();
    auto hits = LumoraTest::FindInProcessMemory(begin, bytes.size(), begin, begin + bytes.size());
    Wipe(bytes);
    return hits;
}

TEST(AuthenticatorLock, TellsWhoUsesTheSecretsThenLeavesNoneInTheProcess)
{
    const QString password = QStringLiteral("correct horse battery");
    PageFixture f;
    {
        AuthenticatorDTO totp;
        totp.Name = "GitHub (alice)";
        auto value = std::make_shared<VovOzoz::TOTPAuthenticator>();
        value->SetSecretKey(SecretBytes(1));
        value->CodeDigits = 6;
        value->Period = 30;
        totp.Value = value;
        f.Store({totp, SteamEntry()}, password);
    }
    auto context = f.Context();
    // A user of the secrets, as the confirmation pollers are: it keeps the opened Steam value and
    // must be told of the lock while the value still holds its secret.
    std::shared_ptr<VovOzoz::SteamAuthenticator> held;
    std::vector<std::string> told;
    context.VaultOpened = [&](const std::vector<AuthenticatorDTO>& entries) {
        told.push_back("opened " + std::to_string(entries.size()));
        for (const auto& entry : entries)
            if (auto steam = std::dynamic_pointer_cast<VovOzoz::SteamAuthenticator>(entry.Value))
                held = steam;
    };
    context.VaultLocked = [&] { told.push_back(held && held->SecretKey ? "locked, secret still there" : "locked"); };
    AuthenticatorHomePageViewModel page(std::move(context));
    f.prompts->passwords = {password};
    Await(page.LoadVaultAsync(false, true));
    ASSERT_TRUE(page.IsVerificationPass());
    ASSERT_EQ(page.AuthCount(), 2);
    for (auto* item : page.Auths()) {
        item->setIsVisible(true);
        item->SetIsSelected(true);
        item->tick();
        EXPECT_NE(item->Code(), QString::fromLatin1(AuthenticatorItemModel::Placeholder));
    }
    EXPECT_EQ(page.FindById(2)->AccountName(), QStringLiteral("alice"));
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0) << "no core dump and no tracing while the vault is open";
    // The search finds what the open vault holds.
    for (const auto& needle : Needles()) {
        if (needle.HeldWhileOpen) {
            EXPECT_FALSE(Find(needle).empty()) << needle.What << " is not found while the vault is open";
        }
    }

    page.ReLock();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(page.IsVerificationPass());
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1) << "dumpable again once the secrets are gone";
    EXPECT_EQ(told, (std::vector<std::string>{"opened 2", "locked, secret still there"}));
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->SecretKey) << "a value still held elsewhere is wiped in place";
    EXPECT_FALSE(held->SteamData);
    held.reset();

    for (const auto& needle : Needles()) {
        std::string places;
        for (const auto& hit : Find(needle))
            places += " " + std::to_string(hit.Address) + " (" + hit.Mapping + ")";
        EXPECT_TRUE(places.empty()) << needle.What << " is still in memory at" << places;
    }
}

// The idle lock fires while a page's question is open on a nested event loop (as the trade page's
// "Accept" asks, from the button's handler): the lock answers it "no", and the page that asked
// goes only once the question has returned to that handler.
TEST(AuthenticatorLock, AnswersAnOpenQuestionNoBeforeThePageThatAskedGoes)
{
    const QString password = QStringLiteral("correct horse battery");
    PageFixture f;
    f.Store({SteamEntry()}, password);
    f.idleMinutes = 1;
    auto context = f.Context();
    QPointer<QObject> made;
    context.SteamPages = [&](const QString&, const AuthenticatorDTO*,
                             std::function<QCoro::Task<bool>()>) -> std::optional<AuthenticatorPageContext::SteamPage> {
        AuthenticatorPageContext::SteamPage page;
        page.View = QUrl(QStringLiteral("qrc:/trade.qml"));
        page.ViewModel = new QObject;
        made = page.ViewModel;
        return page;
    };
    AuthenticatorHomePageViewModel page(std::move(context));
    f.prompts->passwords = {password};
    Await(page.LoadVaultAsync(false, true));
    ASSERT_TRUE(page.IsVerificationPass());
    ASSERT_EQ(page.AuthCount(), 1);
    page.openSteamPage(page.Auths().front(), QStringLiteral("trade"));
    ASSERT_EQ(page.SubPage(), made.data());
    ASSERT_FALSE(f.scheduler.pending.empty()) << "the idle lock is armed";

    // The question as the window manager shows it: its own event loop until an answer (3 is the
    // bound of a test that would otherwise wait for ever).
    int answer = -1;
    bool askerAliveAtAnswer = false;
    {
        QEventLoop loop;
        const VaultQuestions::Open question([&loop] { loop.exit(0); }, true);
        QTimer::singleShot(0, &loop, [&f] { f.scheduler.RunAll(); });
        QTimer::singleShot(10000, &loop, [&loop] { loop.exit(3); });
        answer = loop.exec();
        // Whatever the lock released inside the question's loop is gone by now.
        askerAliveAtAnswer = !made.isNull();
    }
    EXPECT_EQ(answer, 0) << "the lock answers the open question \"no\"";
    EXPECT_TRUE(askerAliveAtAnswer) << "the page that asked is still there when its question returns";

    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.IsVerificationPass()) << "the lock follows once the question has returned";
    EXPECT_TRUE(made.isNull());
    EXPECT_EQ(page.SubPage(), nullptr);
}

// What still waits to be deleted when the moment to end the wiping comes (the page's view, which
// its loader deletes later; the objects the script engine let go of when it collected, which it
// deletes later too) is deleted while freed memory is still wiped: on a busy machine the queue
// has not reached those deletions by then, and they would free the paste's last copies unwiped.
TEST(AuthenticatorLock, WhatAPageLeftToBeDeletedGoesWhileFreedMemoryIsStillWiped)
{
    const QString password = QStringLiteral("correct horse battery");
    PageFixture f;
    f.Store({SteamEntry()}, password);
    auto context = f.Context();
    std::vector<bool> deletedWhileWiped;
    const auto leaveForLater = [&deletedWhileWiped] {
        auto* left = new QObject;
        QObject::connect(left, &QObject::destroyed,
                         [&deletedWhileWiped] { deletedWhileWiped.push_back(WipesFreedMemory()); });
        left->deleteLater();
    };
    int collections = 0;
    // Each collection gives up an object of the page's view, deleted later.
    context.ForgetDroppedInput = [&] {
        ++collections;
        leaveForLater();
    };
    // The view's deletion is still queued when the windows have drawn.
    context.AfterFramesDrawn = [&](std::function<void()> then) {
        leaveForLater();
        then();
    };
    context.SteamPages = [&](const QString&, const AuthenticatorDTO*,
                             std::function<QCoro::Task<bool>()>) -> std::optional<AuthenticatorPageContext::SteamPage> {
        AuthenticatorPageContext::SteamPage page;
        page.View = QUrl(QStringLiteral("qrc:/import.qml"));
        page.ViewModel = new PastedInputPage;
        return page;
    };
    AuthenticatorHomePageViewModel page(std::move(context));
    f.prompts->passwords = {password};
    Await(page.LoadVaultAsync(false, true));
    ASSERT_TRUE(page.IsVerificationPass());

    for (const bool byLock : {false, true}) {
        SCOPED_TRACE(byLock ? "closed by the lock" : "closed by the way back");
        if (byLock) {
            f.prompts->passwords = {password};
            Await(page.LoadVaultAsync(false, true));
            ASSERT_TRUE(page.IsVerificationPass());
        }
        deletedWhileWiped.clear();
        collections = 0;
        page.openSteamImport(QStringLiteral("steamGuard"));
        ASSERT_TRUE(WipesFreedMemory());
        if (byLock)
            page.reLockAuthenticator();
        else
            page.closeSubPage();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (collections > 0 && !WipesFreedMemory())
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_FALSE(WipesFreedMemory()) << "the wiping ends";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(deletedWhileWiped.empty());
        EXPECT_EQ(std::count(deletedWhileWiped.begin(), deletedWhileWiped.end(), false), 0)
            << "deleted once freed memory was no longer wiped";
    }
}

// The toolkit copies a paste before the page hears of it, and its view keeps copies until it is
// gone: from the page's open until its leftovers are cleared after its close (or the lock), freed
// memory is wiped and the process is not dumpable.
TEST(AuthenticatorLock, APageTakingPastedSecretsWipesFreedMemoryUntilItsLeftoversAreCleared)
{
    const QString password = QStringLiteral("correct horse battery");
    PageFixture f;
    f.Store({SteamEntry()}, password);
    auto context = f.Context();
    int forgotten = 0;
    context.ForgetDroppedInput = [&forgotten] {
        ++forgotten;
        EXPECT_TRUE(WipesFreedMemory()) << "the leftovers go while freed memory is still wiped";
    };
    QPointer<PastedInputPage> made;
    context.SteamPages = [&](const QString&, const AuthenticatorDTO*,
                             std::function<QCoro::Task<bool>()>) -> std::optional<AuthenticatorPageContext::SteamPage> {
        AuthenticatorPageContext::SteamPage page;
        page.View = QUrl(QStringLiteral("qrc:/import.qml"));
        page.ViewModel = new PastedInputPage;
        made = static_cast<PastedInputPage*>(page.ViewModel);
        return page;
    };
    AuthenticatorHomePageViewModel page(std::move(context));
    f.prompts->passwords = {password};
    Await(page.LoadVaultAsync(false, true));
    ASSERT_TRUE(page.IsVerificationPass());
    // Until the leftovers are cleared (10 s: the bound of a test that would wait for ever).
    const auto settle = [&forgotten] {
        const int before = forgotten;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (forgotten != before && !WipesFreedMemory())
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    };

    // Closed by the way back.
    ASSERT_FALSE(WipesFreedMemory());
    page.openSteamImport(QStringLiteral("steamGuard"));
    ASSERT_EQ(page.SubPage(), made.data());
    EXPECT_TRUE(WipesFreedMemory()) << "from the open on, before anything is pasted";
    page.closeSubPage();
    EXPECT_EQ(forgotten, 0) << "not before the page's view is gone";
    EXPECT_TRUE(WipesFreedMemory());
    settle();
    const int afterClose = forgotten;
    EXPECT_GT(afterClose, 0);
    EXPECT_FALSE(WipesFreedMemory());
    // The lock clears what came in since.
    page.reLockAuthenticator();
    EXPECT_EQ(forgotten, afterClose + 1);

    // Closed by the lock: the process is dumpable again only once the leftovers are cleared.
    f.prompts->passwords = {password};
    Await(page.LoadVaultAsync(false, true));
    ASSERT_TRUE(page.IsVerificationPass());
    page.openSteamImport(QStringLiteral("steamGuard"));
    ASSERT_TRUE(made);
    const QPointer<PastedInputPage> second = made;
    page.reLockAuthenticator();
    EXPECT_FALSE(page.IsVerificationPass());
    EXPECT_EQ(page.SubPage(), nullptr);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0) << "the page's view may still hold the paste";
    EXPECT_EQ(forgotten, afterClose + 1) << "not before the page's view is gone";
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_GT(forgotten, afterClose + 1);
    EXPECT_FALSE(WipesFreedMemory());
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1);
}

} // namespace
