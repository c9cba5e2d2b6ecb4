// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/texts/LineBreaks.h"

namespace Veyra::Zentrix::Client::Resources {

QString JoinHanWords(const QString& text)
{
    const auto han = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF);
    };
    QString joined;
    joined.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        joined.append(text[i]);
        if (i + 1 < text.size() && han(text[i]) && han(text[i + 1]))
            joined.append(QChar(0x2060));
    }
    return joined;
}

QString BreakablePath(const QString& path)
{
    QString out;
    out.reserve(path.size() * 2);
    bool leading = true;
    for (qsizetype i = 0; i < path.size(); ++i) {
        out += path[i];
        if (path[i] != u'/')
            leading = false;
        else if (leading)
            out += QChar(0x2060);
        else if (i + 1 < path.size() && path[i + 1] != u'/')
            out += QChar(0x200B);
    }
    return out;
}

} // namespace Veyra::Zentrix::Client::Resources
