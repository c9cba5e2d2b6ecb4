// SPDX-License-Identifier: GPL-3.0-or-later
// The command tree: the ten commands of "-clt", their options and handlers.
#include "host/startup/Startup.h"

#include "host/startup/IApplication.h"
#include "host/startup/ProcessEnvironment.h"
#include "host/startup/StartupTexts.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/X509CertificateExtensions.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <openssl/bio.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace Veyra::Zentrix::Client {

using Cli::Command;
using Cli::Option;
using Cli::OptionType;
using Cli::ParseResult;

namespace {

QString T(const char* key)
{
    return StartupTexts::Get(key);
}

Option Flag(const char* name, const QString& description)
{
    return Option{QLatin1String(name), OptionType::Boolean, description, false};
}

Option Text(const char* name, const QString& description)
{
    return Option{QLatin1String(name), OptionType::Text, description, false};
}

bool IsBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

QString X509NameText(const X509_NAME* name)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QString::fromUtf8(data, static_cast<qsizetype>(length));
}

QDateTime AsnTimeToDateTime(const ASN1_TIME* time)
{
    std::tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1) {
        return {};
    }
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC)
        .toLocalTime();
}

// "show -cert": the root certificate of the proxy, read from the application-data folder.
// The certificate is read before anything is written, so that a failure leaves no partial
// report on the output.
void WriteRootCertificate(QTextStream& out)
{
    const QString path = Veyra::Common::IOPath::AppDataDirectory() + QStringLiteral("/Lumorakit.Certificate.pfx");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Veyra::Common::FileNotFoundException("Could not find file '" + path.toStdString() + "'.");
    }
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> archive(d2i_PKCS12(nullptr, &data, bytes.size()), &PKCS12_free);
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    if (!archive || PKCS12_parse(archive.get(), "", &key, &certificate, nullptr) != 1 || certificate == nullptr) {
        EVP_PKEY_free(key);
        X509_free(certificate);
        throw Veyra::Common::InvalidDataException("The certificate file '" + path.toStdString() + "' cannot be read.");
    }
    std::unique_ptr<X509, decltype(&X509_free)> owned(certificate, &X509_free);
    EVP_PKEY_free(key);
    out << "RootCertificate: ";

    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr),
                                                       &BN_free);
    char* serialHex = serial ? BN_bn2hex(serial.get()) : nullptr;
    const QString serialText = serialHex ? QString::fromLatin1(serialHex) : QString();
    OPENSSL_free(serialHex);
    const QLocale locale;
    const QString notBefore =
        locale.toString(AsnTimeToDateTime(X509_get0_notBefore(certificate)), QLocale::ShortFormat);
    const QString notAfter = locale.toString(AsnTimeToDateTime(X509_get0_notAfter(certificate)), QLocale::ShortFormat);
    const QString colon = QString(QChar(0xFF1A));
    out << '\n'
        << "Subject" << colon << '\n'
        << X509NameText(X509_get_subject_name(certificate)) << '\n'
        << "SerialNumber" << colon << '\n'
        << serialText << '\n'
        << "PeriodValidity" << colon << '\n'
        << notBefore << " ~ " << notAfter << '\n'
        << "SHA256" << colon << '\n'
        << Veyra::Common::X509CertificateExtensions::GetCertHashStringCompat(certificate, QStringLiteral("SHA256"))
        << '\n'
        << "SHA1" << colon << '\n'
        << Veyra::Common::X509CertificateExtensions::GetCertHashStringCompat(certificate, QStringLiteral("SHA1"))
        << '\n';
}

} // namespace

Command Startup::CreateSteamAppCommand(
    std::function<QCoro::Task<int>(int appId, bool achievement, bool cloudManager, bool silence)> handler)
{
    Command command;
    command.Name = QStringLiteral("app");
    command.Description = T("L10nCore_CmdRunGame");
    command.Options = {
        Option{QStringLiteral("-id"), OptionType::Int32, T("L10nCore_CmdGameId"), true},
        Flag("-achievement", T("L10nCore_CmdAchievements")),
        Flag("-cloudmanager", T("L10nCore_CmdCloudManager")),
        Flag("-silence", T("L10nCore_CmdIdle")),
    };
    command.Action = [handler = std::move(handler)](const ParseResult& result) -> QCoro::Task<int> {
        const int appId = result.GetInt32(QStringLiteral("-id")).value_or(0);
        if (appId <= 0) {
            std::fputs("-id must be a positive 32-bit Steam AppID.\n", stderr);
            std::fflush(stderr);
            co_return -1;
        }
        co_return co_await handler(appId, result.GetBool(QStringLiteral("-achievement")),
                                   result.GetBool(QStringLiteral("-cloudmanager")),
                                   result.GetBool(QStringLiteral("-silence")));
    };
    return command;
}

Cli::RootCommand Startup::BuildCommandTree()
{
    Cli::RootCommand root;
    root.ProgramName = QStringLiteral("lumora -clt");
    root.Description = T("L10nCore_CommandLineTools");
    root.Epilogue = QStringLiteral(
        "Without arguments, lumora starts the desktop UI (lumora --help: this text; lumora --version: the version).\n"
        "Data and settings: $XDG_DATA_HOME/Lumora (else ~/.local/share/Lumora); cache and logs:\n"
        "$XDG_CACHE_HOME/Lumora (else ~/.cache/Lumora). A file named \"portable\" beside the executable keeps\n"
        "them in AppData and Cache beside it instead.\n");

    Command main;
    main.Name = QStringLiteral("main");
    main.Action = [this](const ParseResult&) -> QCoro::Task<int> {
        MessageProvider provider;
        if (!ProtocolUrl.trimmed().isEmpty()) {
            provider = [url = ProtocolUrl](SingleInstancePipeline&) { return std::optional<QString>(url); };
        }
        RunUIApplication(std::nullopt, provider, {});
        co_return UIExitCode.value_or(0);
    };
    root.Commands.push_back(std::move(main));

    Command devtools;
    devtools.Name = QStringLiteral("devtools");
    devtools.Options = {
        Flag("-disable_gpu", T("L10nCore_CmdDisableGpu")),
        Flag("-use_wgl", T("L10nCore_CmdNativeOpenGl")),
        Flag("-use_localhost", T("L10nCore_CmdLocalServer")),
        Flag("-steamrun", T("L10nCore_CmdSteamRun")),
    };
    devtools.Action = [this](const ParseResult& result) -> QCoro::Task<int> {
        IsMainProcess = true;
        IsCLTProcess = false;
        IsSteamRun = result.GetBool(QStringLiteral("-steamrun"));
        LogLevelOverride = 1;
        IApplication::EnableDevtools = true;
        IApplication::DisableGPU = result.GetBool(QStringLiteral("-disable_gpu"));
        IApplication::UseWgl = result.GetBool(QStringLiteral("-use_wgl"));
        RunUIApplication(std::nullopt, {}, {});
        co_return UIExitCode.value_or(0);
    };
    root.Commands.push_back(std::move(devtools));

    Command common;
    common.Name = QStringLiteral("c");
    common.Description = QStringLiteral("common");
    common.Options = {
        Flag("-silence", T("L10nCore_CmdSilent")),
        Flag("-steamrun", T("L10nCore_CmdSteamRun")),
    };
    common.Action = [this](const ParseResult& result) -> QCoro::Task<int> {
        IsMinimize = result.GetBool(QStringLiteral("-silence"));
        IsSteamRun = result.GetBool(QStringLiteral("-steamrun"));
        IsMainProcess = true;
        IsCLTProcess = false;
        RunUIApplication(std::nullopt, {}, {});
        co_return UIExitCode.value_or(0);
    };
    root.Commands.push_back(std::move(common));

    Command steam;
    steam.Name = QStringLiteral("steam");
    steam.Description = T("L10nCore_CmdSteam");
    steam.Options = {Text("-account", T("L10nCore_CmdSteamAccount"))};
    steam.Action = [this](const ParseResult& result) -> QCoro::Task<int> {
        co_return co_await RunSteamCommandAsync(result.GetText(QStringLiteral("-account")));
    };
    root.Commands.push_back(std::move(steam));

    root.Commands.push_back(
        CreateSteamAppCommand([this](int appId, bool achievement, bool cloudManager, bool silence) -> QCoro::Task<int> {
            co_return co_await RunSteamAppCommandAsync(appId, achievement, cloudManager, silence);
        }));

    Command show;
    show.Name = QStringLiteral("show");
    show.Description = T("L10nCore_CmdShowInfo");
    show.Options = {Flag("-cert", T("L10nCore_CmdCertificateInfo"))};
    show.Action = [](const ParseResult& result) -> QCoro::Task<int> {
        QTextStream out(stdout);
        if (result.GetBool(QStringLiteral("-cert"))) {
            WriteRootCertificate(out);
        }
        out << '\n' << "Press any key to exit" << '\n';
        out.flush();
        std::getchar();
        co_return 0;
    };
    root.Commands.push_back(std::move(show));

    Command proxy;
    proxy.Name = QStringLiteral("proxy");
    proxy.Description = T("L10nCore_CmdProxySilent");
    proxy.Options = {Flag("-on", T("L10nCore_CmdProxyOn")), Flag("-off", T("L10nCore_CmdProxyOff"))};
    proxy.Action = [this](const ParseResult& result) -> QCoro::Task<int> {
        // The request is the UI main process's: handed to the one that runs, or this process
        // becomes it (without a window) and carries the request out itself.
        IsMainProcess = true;
        IsCLTProcess = false;
        IsMinimize = true;
        IsProxyService = true;
        ProxyStatus = result.GetBool(QStringLiteral("-on"))    ? OnOffToggle::On
                      : result.GetBool(QStringLiteral("-off")) ? OnOffToggle::Off
                                                               : OnOffToggle::Toggle;
        const QString line = QStringLiteral("proxy ") + ToString(ProxyStatus);
        RunUIApplication(std::nullopt, [line](SingleInstancePipeline&) { return std::optional<QString>(line); }, {});
        co_return UIExitCode.value_or(0);
    };
    root.Commands.push_back(std::move(proxy));

    Command shutdown;
    shutdown.Name = QStringLiteral("shutdown");
    shutdown.Description = T("L10nCore_CmdShutdown");
    shutdown.Action = [this](const ParseResult&) -> QCoro::Task<int> {
        InitSingleInstancePipeline(
            [](SingleInstancePipeline&) { return std::optional<QString>(QStringLiteral("shutdown")); });
        co_return 0;
    };
    root.Commands.push_back(std::move(shutdown));

    Command sudo;
    sudo.Name = QStringLiteral("sudo");
    sudo.Description = T("L10nCore_CmdSudo");
    sudo.Options = {Text("-n", T("L10nCore_CmdPipeName")), Text("-p", T("L10nCore_CmdProcessId"))};
    sudo.Action = [this](const ParseResult& result) -> QCoro::Task<int> {
        const auto pipe = result.GetText(QStringLiteral("-n"));
        const auto pid = result.GetText(QStringLiteral("-p"));
        if (IsBlank(pipe) || !pid) {
            co_return 400;
        }
        if (!ProcessEnvironment::IsElevated() && !UnelevatedServiceAllowedForTesting()) {
            co_return 401;
        }
        if (ModuleName != QLatin1String("Administrator")) {
            co_return 402;
        }
        bool ok = false;
        const qint64 processId = QLocale().toLongLong(pid->trimmed(), &ok);
        if (!ok || processId <= 0) {
            co_return 4004;
        }
        if (!CheckBePid(processId)) {
            co_return 4043;
        }
        RunUIApplication(AppServicesLevel::Hosts | AppServicesLevel::IPCRoot, {}, {});
        co_await ServicesReady.Wait();
        co_return co_await RunAdministratorSubProcessAsync(*pipe, *pid);
    };
    root.Commands.push_back(std::move(sudo));

    Command plugins;
    plugins.Name = QStringLiteral("plugins");
    plugins.Description = T("L10nCore_CmdPluginIpc");
    plugins.Options = {
        Option{QStringLiteral("-l"), OptionType::ServicesLevel, QStringLiteral("AppServicesLevel"), false},
        Text("-m", T("L10nCore_CmdModuleName")),
        Text("-a", T("L10nCore_CmdModuleArgs")),
        Text("-n", T("L10nCore_CmdPipeName")),
        Text("-p", T("L10nCore_CmdProcessId")),
    };
    plugins.Action = [this](const ParseResult& result) -> QCoro::Task<int> {
        const auto level = result.GetServicesLevel(QStringLiteral("-l"));
        const QString module = result.GetText(QStringLiteral("-m")).value_or(QString());
        const auto args = result.GetText(QStringLiteral("-a"));
        const auto pipe = result.GetText(QStringLiteral("-n"));
        const auto pid = result.GetText(QStringLiteral("-p"));
        if (IsBlank(pipe) || IsBlank(pid)) {
            co_return 400;
        }
        RunUIApplication(level, {}, {module});
        co_await ServicesReady.Wait();
        co_return co_await RunPluginSubProcessAsync(module, *pipe, *pid, args);
    };
    root.Commands.push_back(std::move(plugins));

    return root;
}

} // namespace Veyra::Zentrix::Client
