// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/KdeProxySettings.h"

#include "common/base/system/File.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <set>
#include <vector>

namespace Veyra::Common::KdeProxy {
namespace {

// Reads and rewrites the proxy group of KDE's kioslaverc files and translates it into
// ProxySettings. Lines splits a text into classified lines, which ParseGroup turns into a key map
// and WithValues uses to edit values while copying the other lines. ReadCascade merges the system
// files and the person's own file, honouring [$i] locks, and ToProxySettings interprets the merged
// group. WriteValues changes a single file and refuses when that file is locked.
const QString Group = QStringLiteral("Proxy Settings");
constexpr std::size_t MaxFileBytes = 4 * 1024 * 1024;

QString Unescaped(QStringView value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        case 'x': {
            bool ok = false;
            // Both digits must lie inside the value. In a\x41 the x is at index 2 of 5 characters,
            // so 2 + 2 < 5 holds and 41 becomes the letter A.
            const int code = i + 2 < value.size() ? value.mid(i + 1, 2).toInt(&ok, 16) : 0;
            if (ok) {
                out += QChar(code);
                i += 2;
            } else {
                // Only the two characters read so far are put back; whatever follows is copied by
                // the next rounds of the loop.
                out += QStringLiteral("\\x");
            }
            break;
        }
        default:
            // An unknown escape keeps its backslash, so no character of the value is lost.
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// Writes only escapes that Unescaped understands, so a value survives being written and read
// again.
QString Escaped(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\t')) {
            out += QStringLiteral("\\t");
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\r");
        } else if (c == QLatin1Char(' ') && (i == 0 || i == value.size() - 1)) {
            out += QStringLiteral("\\s"); // kept, where a plain space would be trimmed
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Padded to two digits, since Unescaped reads exactly two: character 1 becomes \x01.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// The ASCII white space at both ends removed, as KDE's own reader trims a line and its parts:
// other white space (a no-break space, U+0085) belongs to the value, and what is written back
// reads back as written.
QStringView TrimmedAsKde(QStringView text)
{
    const auto space = [](QChar c) { return c == QLatin1Char(' ') || (c.unicode() >= 0x09 && c.unicode() <= 0x0d); };
    while (!text.isEmpty() && space(text.front())) {
        text = text.mid(1);
    }
    while (!text.isEmpty() && space(text.back())) {
        text.chop(1);
    }
    return text;
}

// One line of the file as far as the group is concerned.
struct Line {
    // Text and Value are views into the string given to Lines, which must outlive the result.
    QStringView Text;
    bool Header = false;
    bool InGroup = false; // a line inside the group (after its header)
    QString Key; // for "key=value" lines inside the group; empty otherwise
    QStringView Value;
    bool KeyLocked = false; // "key[$i]=value"
};

// "[Proxy Settings]" or "[Proxy Settings][$i]": the group, and whether it is locked.
bool IsGroupHeader(QStringView header, bool* locked)
{
    const QString name = QLatin1Char('[') + Group + QLatin1Char(']');
    if (!header.startsWith(name)) {
        return false;
    }
    // Anything else after the name means another group: "[Proxy Settings][Sub]" leaves "[Sub]" and
    // is refused.
    const QStringView rest = TrimmedAsKde(header.mid(name.size()));
    *locked = rest == QLatin1String("[$i]");
    return rest.isEmpty() || *locked;
}

// Sorts each line into header, group content or other text, and reports whether the file or the
// group is locked. A text that ends in a newline yields one last empty line, which WithValues
// relies on. A carriage return stays in Text but is trimmed from keys and values.
std::vector<Line> Lines(QStringView text, bool* locked)
{
    std::vector<Line> lines;
    bool inGroup = false;
    bool seenGroup = false;
    *locked = false;
    for (QStringView raw : text.split(QLatin1Char('\n'))) {
        Line line;
        line.Text = raw;
        const QStringView trimmed = TrimmedAsKde(raw);
        if (trimmed.startsWith(QLatin1Char('['))) {
            line.Header = true;
            bool groupLocked = false;
            // The bare marker counts for the whole file only before the first real group header.
            // It does not set seenGroup itself.
            if (!seenGroup && trimmed == QLatin1String("[$i]")) {
                *locked = true; // the whole file
            }
            inGroup = IsGroupHeader(trimmed, &groupLocked);
            seenGroup = seenGroup || trimmed != QLatin1String("[$i]");
            *locked = *locked || groupLocked;
        } else if (inGroup && !trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#'))) {
            line.InGroup = true;
            const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
            // A line that starts with the equals sign has no key. It stays in the group with an
            // empty Key and is copied unchanged on writing.
            if (equals > 0) {
                QStringView key = TrimmedAsKde(trimmed.left(equals));
                // "key[$e]" and "key[$i]" carry flags (several may follow each other, "[$e][$i]",
                // or share one bracket, "[$ei]"); "key[de]" is a translation, not the key itself.
                while (key.endsWith(QLatin1Char(']'))) {
                    // Flags are peeled off from the right: "NoProxyFor[$e][$i]" first loses
                    // "[$i]", which sets the lock, then "[$e]", leaving "NoProxyFor".
                    const qsizetype open = key.lastIndexOf(QLatin1String("[$"));
                    if (open < 0) {
                        break;
                    }
                    if (key.mid(open + 2).contains(QLatin1Char('i'))) {
                        line.KeyLocked = true;
                    }
                    key = TrimmedAsKde(key.left(open));
                }
                // A bracket that is left marks a translation; its Key stays empty, so it can
                // neither override the plain key nor be rewritten.
                if (!key.contains(QLatin1Char('['))) {
                    line.Key = key.toString();
                    line.Value = TrimmedAsKde(trimmed.mid(equals + 1));
                }
            }
        } else {
            line.InGroup = inGroup;
        }
        lines.push_back(line);
    }
    return lines;
}

// "http://host 8080", "http://host:8080", "host:8080" as "host:port"; empty for anything else.
QString Authority(QString value, const QString& scheme)
{
    value = value.trimmed();
    const qsizetype space = value.lastIndexOf(QLatin1Char(' '));
    if (space > 0) {
        bool ok = false;
        // The conversion serves as a range check: text that is no number, or one above 65535,
        // makes the whole value unusable.
        value.mid(space + 1).toUShort(&ok);
        if (!ok) {
            return {};
        }
        value = value.left(space).trimmed() + QLatin1Char(':') + value.mid(space + 1);
    }
    // Without a scheme, "host:8080" would be parsed with "host" as the scheme.
    if (!value.contains(QLatin1String("://"))) {
        value.prepend(scheme + QStringLiteral("://"));
    }
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.path().remove(QLatin1Char('/')).isEmpty()) {
        return {};
    }
    // QUrl gives an IPv6 host without brackets; they are put back so that the port stays
    // separable, as in [::1]:8080.
    const QString host =
        url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']') : url.host();
    QString user;
    if (!url.userName().isEmpty()) {
        // Kept encoded, so that an @ inside the password cannot be taken for the end of the user
        // part.
        user = url.userInfo(QUrl::FullyEncoded) + QLatin1Char('@');
    }
    return url.scheme().toLower() + QStringLiteral("://") + user + host + QLatin1Char(':') +
           QString::number(url.port());
}

} // namespace

const QStringList& SwitchedKeys()
{
    static const QStringList keys{QStringLiteral("ProxyType"),          QStringLiteral("httpProxy"),
                                  QStringLiteral("httpsProxy"),         QStringLiteral("socksProxy"),
                                  QStringLiteral("NoProxyFor"),         QStringLiteral("ReversedException"),
                                  QStringLiteral("Proxy Config Script")};
    return keys;
}

bool IsSession()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive);
}

QString FilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kioslaverc");
}

std::map<QString, QString> ParseGroup(QStringView text)
{
    return ParseGroup(text, nullptr);
}

std::map<QString, QString> ParseGroup(QStringView text, std::set<QString>* lockedKeys)
{
    bool locked = false;
    std::map<QString, QString> group;
    for (const Line& line : Lines(text, &locked)) {
        if (!line.Key.isEmpty()) {
            // When a key occurs more than once, the last line wins; a lock on any of its lines
            // counts.
            group[line.Key] = Unescaped(line.Value);
            if (line.KeyLocked && lockedKeys) {
                lockedKeys->insert(line.Key);
            }
        }
    }
    return group;
}

QStringList SystemFilePaths()
{
    // The variable lists the most important folder first, and that order is kept here; ReadCascade
    // turns it round.
    QStringList folders = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (folders.isEmpty()) {
        folders.append(QStringLiteral("/etc/xdg"));
    }
    QStringList paths;
    for (const QString& folder : folders) {
        // Relative entries are not folders of the system (the XDG rules ignore them).
        if (folder.startsWith(QLatin1Char('/'))) {
            const QString path = QDir::cleanPath(folder) + QStringLiteral("/kioslaverc");
            if (!paths.contains(path)) {
                paths.append(path);
            }
        }
    }
    return paths;
}

bool IsLocked(QStringView text)
{
    bool locked = false;
    Lines(text, &locked);
    return locked;
}

// Returns the text with the given keys changed. A key with a value replaces its first line and
// drops its later ones; a key without a value loses all its lines. A rewritten line carries the
// bare key, without flags such as [$e]. Comments, translations and other groups are copied as they
// are.
QString WithValues(QStringView text, const Values& values)
{
    bool locked = false;
    const std::vector<Line> lines = Lines(text, &locked);
    // After the last line that belongs to the group, the keys it does not hold yet.
    std::optional<std::size_t> groupEnd;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Blank lines do not move the end, so new keys land before the gap that separates the next
        // group. If the group occurs twice, the last occurrence counts.
        if (lines[i].InGroup && !TrimmedAsKde(lines[i].Text).isEmpty()) {
            groupEnd = i;
        } else if (lines[i].Header && IsGroupHeader(TrimmedAsKde(lines[i].Text), &locked)) {
            groupEnd = i;
        }
    }
    std::set<QString> written;
    const auto missing = [&] {
        QString out;
        for (const auto& [key, value] : values) {
            if (!written.contains(key) && value) {
                out += key + QLatin1Char('=') + Escaped(*value) + QLatin1Char('\n');
            }
        }
        return out;
    };
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // The empty piece after a final newline is not a line of its own; copying it would add a
        // blank line on each write.
        const bool last = i + 1 == lines.size();
        const auto value = values.find(line.Key);
        if (!line.Key.isEmpty() && value != values.end()) {
            if (!written.contains(line.Key) && value->second) {
                out += line.Key + QLatin1Char('=') + Escaped(*value->second) + QLatin1Char('\n');
            }
            // Recorded for a removed key too, so that its repeated lines are dropped as well.
            written.insert(line.Key);
        } else if (!(last && line.Text.isEmpty())) {
            out += line.Text;
            out += QLatin1Char('\n');
        }
        // No line with a key of the group comes after this one, so missing() yields just the keys
        // that had no line. An empty groupEnd equals no index.
        if (groupEnd == i) {
            out += missing();
            for (const auto& [key, unused] : values) {
                written.insert(key);
            }
        }
    }
    if (!groupEnd) {
        const QString keys = missing();
        // When there are only removals, no empty group is added.
        if (!keys.isEmpty()) {
            if (!out.isEmpty() && !out.endsWith(QStringLiteral("\n\n"))) {
                out += QLatin1Char('\n');
            }
            out += QLatin1Char('[') + Group + QStringLiteral("]\n") + keys;
        }
    }
    return out;
}

ProxySettings ToProxySettings(const std::map<QString, QString>& group,
                              const std::function<QString(const char*)>& getenv)
{
    const auto value = [&](const char* key) {
        const auto found = group.find(QLatin1String(key));
        // A missing key and an empty one look the same to the code below.
        return found == group.end() ? QString() : found->second.trimmed();
    };
    ProxySettings settings;
    const QString type = value("ProxyType");
    if (type == QLatin1String("2")) {
        QString script = value("Proxy Config Script");
        if (script.startsWith(QLatin1Char('/'))) {
            script = QUrl::fromLocalFile(script).toString(QUrl::FullyEncoded);
        }
        settings.AutoConfigUrl = script;
        settings.UseProxy = !script.isEmpty();
        return settings;
    }
    if (type == QLatin1String("3")) {
        settings.AutoDetect = true;
        settings.UseProxy = true;
        return settings;
    }
    // A missing ProxyType and any other value end here, with the default settings.
    if (type != QLatin1String("1") && type != QLatin1String("4")) {
        return settings;
    }
    // With ProxyType 4 each key names the environment variable that holds its value.
    const auto entry = [&](const char* key) {
        const QString text = value(key);
        // The given getenv must be callable for this type; an unset variable has to come back as
        // an empty string.
        return type == QLatin1String("4") ? getenv(text.toLocal8Bit().constData()).trimmed() : text;
    };
    QStringList parts;
    for (const auto& [key, prefix] : {std::pair{"httpProxy", "http="}, std::pair{"httpsProxy", "https="}}) {
        const QString authority = Authority(entry(key), QStringLiteral("http"));
        // Only a proxy spoken to in plain HTTP serves here.
        if (authority.startsWith(QLatin1String("http://"))) {
            parts.append(QLatin1String(prefix) + authority.mid(7));
        }
    }
    const QString socks = Authority(entry("socksProxy"), QStringLiteral("socks"));
    // A value without a scheme was given "socks" above; another one, such as socks4, is left out.
    if (socks.startsWith(QLatin1String("socks://")) || socks.startsWith(QLatin1String("socks5://"))) {
        settings.SocksProxy = socks.mid(socks.indexOf(QLatin1String("://")) + 3);
    }
    if (parts.isEmpty() && !settings.SocksProxy) {
        return settings;
    }
    if (!parts.isEmpty()) {
        settings.Proxy = parts.join(QLatin1Char(';'));
    }
    settings.TakeBypassList(entry("NoProxyFor"));
    // Read directly, not through entry: with ProxyType 4 this key still holds the value itself,
    // not the name of a variable.
    if (value("ReversedException").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        if (!settings.ProxyBypass) {
            return {}; // no host uses the proxy
        }
        settings.BypassReversed = true;
    }
    return settings;
}

namespace {

// The text of the file; empty when there is none.
std::optional<QString> ReadText(const QString& path, QString* error)
{
    RegularFileOptions options;
    options.MaxSize = MaxFileBytes;
    const FileResult<std::string> read = ReadRegularFile(path.toStdString(), options);
    if (!read) {
        // A missing file counts as an empty one, so readers find no settings and WriteValues can
        // create it. Other errors yield no value.
        if (read.Errno() == ENOENT) {
            return QString();
        }
        if (error) {
            *error = path + QStringLiteral(": ") + QString::fromStdString(read.Error().Message);
        }
        return std::nullopt;
    }
    return QString::fromUtf8(read.Value());
}

} // namespace

std::optional<Cascade> ReadCascade(const QStringList& systemPaths, const QString& userPath, QString* error)
{
    // Least important first, so that later files overwrite earlier ones: system paths A, B give
    // the order B, A, person's file. The person's path is taken out first so that it is read once,
    // and last.
    QStringList order(systemPaths.rbegin(), systemPaths.rend());
    order.removeAll(userPath);
    order.append(userPath);
    Cascade cascade;
    std::set<QString> lockedKeys;
    for (const QString& path : order) {
        // A locked file ends the cascade; the more important files after it are not even read.
        if (cascade.LockedIn) {
            break;
        }
        const std::optional<QString> text = ReadText(path, error);
        if (!text) {
            return std::nullopt;
        }
        std::set<QString> locksHere;
        for (auto& [key, value] : ParseGroup(*text, &locksHere)) {
            if (!lockedKeys.contains(key)) {
                cascade.Group[key] = std::move(value);
            }
        }
        // Added only after the file's own values are taken; otherwise a lock would shut out the
        // very value it protects.
        lockedKeys.insert(locksHere.begin(), locksHere.end());
        if (IsLocked(*text)) {
            cascade.LockedIn = path;
        }
    }
    if (cascade.LockedIn == userPath) {
        cascade.LockedIn.reset(); // the person's own lock keeps nothing of theirs out
    }
    return cascade;
}

std::optional<ProxySettings> ReadSessionSettings(const std::function<QString(const char*)>& getenv, QString* error)
{
    const std::optional<Cascade> cascade = ReadCascade(SystemFilePaths(), FilePath(), error);
    if (!cascade) {
        return std::nullopt;
    }
    return ToProxySettings(cascade->Group, getenv);
}

// An empty result means either that no system file locks the group or that the cascade could not
// be read.
std::optional<QString> LockedBySystem()
{
    const std::optional<Cascade> cascade = ReadCascade(SystemFilePaths(), FilePath());
    return cascade ? cascade->LockedIn : std::nullopt;
}

std::optional<std::map<QString, QString>> ReadGroup(const QString& path, QString* error)
{
    const std::optional<QString> text = ReadText(path, error);
    if (!text) {
        return std::nullopt;
    }
    // Shows one file alone, without the cascade and without telling which keys are locked.
    return ParseGroup(*text);
}

bool WriteValues(const QString& path, const Values& values, QString* error)
{
    // A link (a dotfile manager's, say) keeps pointing at the file it names.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const std::optional<QString> text = ReadText(target, error);
    if (!text) {
        return false;
    }
    // Only a lock on the whole file or group in the target itself is checked; locks in system
    // files are reported by LockedBySystem, and locks on single keys do not stop the write.
    if (IsLocked(*text)) {
        if (error) {
            *error = target + QStringLiteral(": the proxy settings are locked ([$i])");
        }
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Kept in a variable because the string_view passed below points into it.
    const QByteArray bytes = WithValues(*text, values).toUtf8();
    const FileResult<void> written =
        ReplaceFileAtomically(target.toStdString(), std::string_view(bytes.constData(), bytes.size()));
    if (!written) {
        if (error) {
            *error = target + QStringLiteral(": ") + QString::fromStdString(written.Error().Message);
        }
        return false;
    }
    return true;
}

} // namespace Veyra::Common::KdeProxy
