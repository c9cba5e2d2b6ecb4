// SPDX-License-Identifier: GPL-3.0-or-later
// Text forms of OnOffToggle.
#include "host/startup/OnOffToggle.h"

namespace Veyra::Zentrix::Client {

QString ToString(OnOffToggle value)
{
    switch (value) {
    case OnOffToggle::Toggle:
        return QStringLiteral("Toggle");
    case OnOffToggle::On:
        return QStringLiteral("On");
    case OnOffToggle::Off:
        return QStringLiteral("Off");
    }
    return QString::number(static_cast<int>(value));
}

bool TryParseOnOffToggle(const QString& text, OnOffToggle& value)
{
    value = OnOffToggle::Toggle;
    if (text == QLatin1String("Toggle")) {
        return true;
    }
    if (text == QLatin1String("On")) {
        value = OnOffToggle::On;
        return true;
    }
    if (text == QLatin1String("Off")) {
        value = OnOffToggle::Off;
        return true;
    }
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    if (ok) {
        value = static_cast<OnOffToggle>(number);
    }
    return ok;
}

} // namespace Veyra::Zentrix::Client
