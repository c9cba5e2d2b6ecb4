// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's readers of outside bytes: custom URL scheme addresses (any web page can open
// one), command-line splitting, the single-instance line, peer executables' identity sections
// and log tails. Checks that an address never yields more than the harmless forms, and that
// splitting, quoting and splitting again agree.
#include "host/startup/AssemblyInfo.h"
#include "host/startup/SingleInstancePipeline.h"
#include "host/startup/Startup.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace Veyra::Zentrix::Client;

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The quoting that SplitCommandLineArguments reads back: the argument in double quotes, each
// double quote escaped, trailing backslashes after the closing quote.
QString Quote(const QString& argument)
{
    qsizetype body = argument.size();
    while (body > 0 && argument[body - 1] == QLatin1Char('\\')) {
        --body;
    }
    QString quoted = argument.left(body);
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"') + argument.mid(body);
}

QString Join(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments) {
        quoted.push_back(Quote(argument));
    }
    return quoted.join(QLatin1Char(' '));
}

void CheckSchemeResult(const QStringList& list)
{
    Require(list.size() >= 4 && list[0].compare(QLatin1String("-clt"), Qt::CaseInsensitive) == 0);
    if (list[1] == QLatin1String("steam")) {
        Require(list.size() == 4 && list[2] == QLatin1String("-account") && Startup::IsValidSteamAccountName(list[3]));
        // The same request written as a command line gives the same list.
        const QString address =
            QStringLiteral("lmr://args/") + QString::fromLatin1(QUrl::toPercentEncoding(Join(list)));
        Require(Startup::GetArgsByCustomUrlScheme(address) == list);
        return;
    }
    Require(list[1] == QLatin1String("app") && list[2] == QLatin1String("-id") && !list[3].trimmed().isEmpty());
    Require(list.size() == 4 || (list.size() == 5 && (list[4] == QLatin1String("-achievement") ||
                                                      list[4] == QLatin1String("-cloudmanager"))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    if (const auto list = Startup::GetArgsByCustomUrlScheme(text)) {
        CheckSchemeResult(*list);
    }
    static_cast<void>(Startup::IsMainProcessProtocolUrl(text));

    const QStringList arguments = Startup::SplitCommandLineArguments(text);
    Require(Startup::SplitCommandLineArguments(Join(arguments)) == arguments);

    if (const auto line = SingleInstancePipeline::ReadFirstLine(bytes)) {
        Require(!line->contains(QLatin1Char('\n')) && !line->contains(QLatin1Char('\r')));
    }

    const std::string identity = AssemblyInfo::FindIdentitySection(std::string_view(bytes.constData(), size));
    Require(identity.size() <= 4096);
    static_cast<void>(AssemblyInfo::IsOwnIdentity(identity));
    static_cast<void>(AssemblyInfo::IsOwnIdentity(std::string_view(bytes.constData(), size)));

    return 0;
}
