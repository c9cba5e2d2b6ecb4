// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering of logging message templates.
#include "common/core/common/LogMessageTemplate.h"

#include "common/core/common/QStringExtensions.h"

#include <QLocale>

#include <cstdlib>

namespace Veyra::Common {

namespace {

// Widest alignment honoured; a larger one is treated as malformed rather than allocated.
constexpr int kMaxAlignment = 10000;

struct Hole {
    qsizetype end = -1; // index of the closing brace, -1 when unclosed
    QStringView name;
    QStringView alignment; // without the comma; empty when absent
    QStringView format; // without the colon; empty when absent
    bool hasAlignment = false;
};

// Parses the placeholder whose opening brace is at `open`.
Hole ParseHole(QStringView text, qsizetype open)
{
    Hole hole;
    const qsizetype close = text.indexOf(u'}', open + 1);
    if (close < 0) {
        return hole;
    }
    hole.end = close;
    const QStringView body = text.mid(open + 1, close - open - 1);
    qsizetype nameEnd = body.size();
    const qsizetype comma = body.indexOf(u',');
    const qsizetype colon = body.indexOf(u':');
    if (comma >= 0 && (colon < 0 || comma < colon)) {
        nameEnd = comma;
        hole.hasAlignment = true;
        hole.alignment = body.mid(comma + 1, (colon < 0 ? body.size() : colon) - comma - 1);
    } else if (colon >= 0) {
        nameEnd = colon;
    }
    if (colon >= 0) {
        hole.format = body.mid(colon + 1);
    }
    hole.name = body.left(nameEnd);
    return hole;
}

} // namespace

QString LogMessageTemplate::Format(const QString& messageTemplate, const LogArguments& args)
{
    if (args.isEmpty()) {
        return messageTemplate;
    }
    const QStringView text(messageTemplate);
    const QLocale invariant = QLocale::c();
    QString out;
    out.reserve(text.size() + 16 * args.size());
    qsizetype argument = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((c == u'{' || c == u'}') && i + 1 < text.size() && text[i + 1] == c) {
            out.append(c);
            ++i;
            continue;
        }
        if (c != u'{') {
            out.append(c);
            continue;
        }
        const Hole hole = ParseHole(text, i);
        if (hole.end < 0) {
            out.append(text.mid(i));
            break;
        }
        const QStringView raw = text.mid(i, hole.end - i + 1);
        const qsizetype index = argument++;
        bool alignmentOk = true;
        int alignment = 0;
        if (hole.hasAlignment) {
            alignment = hole.alignment.trimmed().toInt(&alignmentOk);
            alignmentOk = alignmentOk && alignment >= -kMaxAlignment && alignment <= kMaxAlignment;
        }
        if (index >= args.size() || !alignmentOk) {
            out.append(raw);
        } else {
            std::optional<QString> formatted =
                QStringExtensions::TryFormatValue(args[index], hole.format, invariant, true);
            if (!formatted) {
                // A format that does not suit the value: its default text.
                formatted = QStringExtensions::TryFormatValue(args[index], {}, invariant, true);
            }
            const QString value = formatted.value_or(QString());
            const qsizetype pad = std::abs(alignment) - value.size();
            if (alignment > 0 && pad > 0) {
                out.append(QString(pad, u' '));
            }
            out.append(value);
            if (alignment < 0 && pad > 0) {
                out.append(QString(pad, u' '));
            }
        }
        i = hole.end;
    }
    return out;
}

QStringList LogMessageTemplate::PlaceholderNames(const QString& messageTemplate)
{
    const QStringView text(messageTemplate);
    QStringList names;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((c == u'{' || c == u'}') && i + 1 < text.size() && text[i + 1] == c) {
            ++i;
            continue;
        }
        if (c != u'{') {
            continue;
        }
        const Hole hole = ParseHole(text, i);
        if (hole.end < 0) {
            break;
        }
        names.push_back(hole.name.trimmed().toString());
        i = hole.end;
    }
    return names;
}

} // namespace Veyra::Common
