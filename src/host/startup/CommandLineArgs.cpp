// SPDX-License-Identifier: GPL-3.0-or-later
// The argument list of the command tree: from the process's command line or from an address of
// the custom URL scheme "lmr://", and the splitting of one text into arguments.
#include "host/startup/Startup.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <array>

namespace Veyra::Zentrix::Client {

namespace {

bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// URL decoding as form data: "+" is a blank, "%XX" one byte, the bytes UTF-8 (invalid sequences
// become U+FFFD); a "%" without two hexadecimal digits stays as it is.
QString UrlDecode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < utf8.size() && HexValue(static_cast<unsigned char>(utf8[i + 1])) >= 0 &&
                   HexValue(static_cast<unsigned char>(utf8[i + 2])) >= 0) {
            bytes.append(static_cast<char>(HexValue(static_cast<unsigned char>(utf8[i + 1])) * 16 +
                                           HexValue(static_cast<unsigned char>(utf8[i + 2]))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

QString WithoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

// The forms of the scheme that carry one Steam value, with the list each gives.
struct SteamForm {
    const char* Prefix;
    const char* Command;
    const char* Option;
    const char* Flag; // appended after the payload, or null
};

constexpr std::array<SteamForm, 4> SteamForms{{
    {"lmr://steam/switchaccount/", "steam", "-account", nullptr},
    {"lmr://steam/fakeapp/", "app", "-id", nullptr},
    {"lmr://steam/achievement/", "app", "-id", "-achievement"},
    {"lmr://steam/cloudmanager/", "app", "-id", "-cloudmanager"},
}};

// An address may only carry requests that change nothing on the system: of the command lines
// that "lmr://args" forms carry, only the Steam account switch to a well-formed account name is
// taken; everything else (elevation, plugin processes, proxy changes) is refused.
bool IsAllowedSchemeCommandLine(const QStringList& arguments)
{
    return arguments.size() == 4 && arguments[0].compare(QLatin1String("-clt"), Qt::CaseInsensitive) == 0 &&
           arguments[1] == QLatin1String("steam") && arguments[2] == QLatin1String("-account") &&
           Startup::IsValidSteamAccountName(arguments[3]);
}

bool IsHelpOrVersionRequest(const QString& argument)
{
    for (const char* request : {"-h", "--help", "-?", "--version"}) {
        if (argument == QLatin1String(request)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool Startup::IsValidSteamAccountName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_]{1,64}\\z"));
    return pattern.match(name).hasMatch();
}

std::optional<QStringList> Startup::GetCommandLineArgs()
{
    if (IsDesignMode) {
        return QStringList();
    }
    QStringList list;
    if (CommandLine) {
        list = *CommandLine;
    } else if (QCoreApplication::instance() != nullptr) {
        list = QCoreApplication::arguments().mid(1);
    }
    StartedWithoutArguments = list.isEmpty();
    UnknownCommandLine.clear();
    bool refusedLink = false;
    if (!list.isEmpty()) {
        if (auto converted = GetArgsByCustomUrlScheme(list.front())) {
            list = *converted;
            CommandLine = list;
        } else if (IsMainProcessProtocolUrl(list.front())) {
            ProtocolUrl = list.front();
            list.clear();
        } else if (list.front().trimmed().startsWith(QLatin1String("lmr:"), Qt::CaseInsensitive)) {
            refusedLink = true;
        }
    }
    // "lumora --help", "-h" or "--version" alone: the command tree answers them.
    if (list.size() == 1 && IsHelpOrVersionRequest(list.front())) {
        IsMainProcess = false;
        IsCLTProcess = false;
        return list;
    }
    IsMainProcess = list.isEmpty();
    IsCLTProcess = !list.isEmpty() && list.front().compare(QLatin1String("-clt"), Qt::CaseInsensitive) == 0;
    if (IsCLTProcess) {
        if (list.size() == 2 && list[1].compare(QLatin1String("main"), Qt::CaseInsensitive) == 0) {
            return std::nullopt;
        }
        if (list.size() == 1) {
            return QStringList{QStringLiteral("-h")};
        }
        return list.mid(1);
    }
    // Anything else names no command: said so, and nothing is started (the address itself is not
    // repeated, it may carry what its page put there).
    if (refusedLink) {
        UnknownCommandLine = QStringLiteral(
            "this lmr:// link is refused: a link may only switch the Steam account, open a game's windows or "
            "sign in; nothing was done.");
    } else if (!list.isEmpty()) {
        UnknownCommandLine =
            QStringLiteral("unknown command '%1': commands follow -clt (see lumora -clt --help).").arg(list.front());
    }
    return QStringList{QStringLiteral("main")};
}

std::optional<QStringList> Startup::GetArgsByCustomUrlScheme(const QString& text)
{
    if (IsBlank(text)) {
        return std::nullopt;
    }
    const QString address = text.trimmed();
    std::optional<QStringList> commandLine;
    if (address.size() > 10 && address.startsWith(QLatin1String("lmr://args/"), Qt::CaseInsensitive)) {
        commandLine = GetArgsByCustomUrlSchemeCore(address.mid(11));
    } else if (address.size() >= 10 && address.startsWith(QLatin1String("lmr://args"), Qt::CaseInsensitive)) {
        commandLine = GetArgsByCustomUrlSchemeCore(address.mid(10));
    }
    if (commandLine) {
        if (!IsAllowedSchemeCommandLine(*commandLine)) {
            return std::nullopt;
        }
        return commandLine;
    }
    for (const SteamForm& form : SteamForms) {
        QString payload;
        if (!TryDecodeSchemePayload(address, QLatin1String(form.Prefix), payload)) {
            continue;
        }
        if (QLatin1String(form.Option) == QLatin1String("-account") && !IsValidSteamAccountName(payload)) {
            return std::nullopt;
        }
        QStringList list{QStringLiteral("-clt"), QLatin1String(form.Command), QLatin1String(form.Option), payload};
        if (form.Flag != nullptr) {
            list.push_back(QLatin1String(form.Flag));
        }
        return list;
    }
    return std::nullopt;
}

bool Startup::TryDecodeSchemePayload(const QString& text, const QString& prefix, QString& payload)
{
    payload.clear();
    if (!text.startsWith(prefix, Qt::CaseInsensitive)) {
        return false;
    }
    const QString rest = WithoutTrailingSlashes(text.mid(prefix.size()));
    if (IsBlank(rest)) {
        return false;
    }
    payload = UrlDecode(rest).trimmed();
    return !payload.isEmpty();
}

QStringList Startup::GetArgsByCustomUrlSchemeCore(const QString& text)
{
    return SplitCommandLineArguments(UrlDecode(WithoutTrailingSlashes(text)));
}

bool Startup::IsMainProcessProtocolUrl(const QString& text)
{
    if (IsBlank(text)) {
        return false;
    }
    const QString address = text.trimmed();
    return address.size() >= 12 && address.startsWith(QLatin1String("lmr://login/"), Qt::CaseInsensitive);
}

QStringList Startup::SplitCommandLineArguments(const QString& text)
{
    QStringList arguments;
    if (IsBlank(text)) {
        return arguments;
    }
    bool inQuotes = false;
    bool hasToken = false;
    QString buffer;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
            buffer += QLatin1Char('"');
            hasToken = true;
            ++i;
        } else if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            hasToken = true;
        } else if (!c.isSpace() || inQuotes) {
            buffer += c;
            hasToken = true;
        } else if (hasToken || !buffer.isEmpty()) {
            arguments.push_back(buffer);
            buffer.clear();
            hasToken = false;
        }
    }
    if (hasToken || !buffer.isEmpty()) {
        arguments.push_back(buffer);
    }
    return arguments;
}

} // namespace Veyra::Zentrix::Client
