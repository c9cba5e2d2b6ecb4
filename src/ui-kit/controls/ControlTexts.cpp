// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/ControlTexts.h"

#include "ui-kit/texts/LineBreaks.h"
#include "ui-kit/texts/Strings.h"

#include <QKeySequence>
#include <QRegularExpression>

namespace Veyra::Zentrix::Client {

QString ControlTexts::text(const QString& key, const QString& english)
{
    if (auto found = Resources::Strings::GetString(key); found && !found->isEmpty()) {
        return *std::move(found);
    }
    return english.isEmpty() ? key : english;
}

QString ControlTexts::format(const QString& key, const QVariantList& arguments, const QString& english)
{
    if (Resources::Strings::GetString(key)) {
        return Resources::Strings::Format(key, arguments);
    }
    QStringList texts;
    texts.reserve(arguments.size());
    for (const QVariant& argument : arguments) {
        texts.append(argument.toString());
    }
    // A text of the view's own (no key in the table): its placeholders filled plainly.
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)(?::[^}]*)?\\}"));
    const QString pattern = english.isEmpty() ? key : english;
    QString filled;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const auto match = it.next();
        filled += QStringView(pattern).mid(last, match.capturedStart() - last);
        const qsizetype index = match.captured(1).toLongLong();
        filled += index < texts.size() ? texts[index] : match.captured();
        last = match.capturedEnd();
    }
    filled += QStringView(pattern).mid(last);
    return filled;
}

QString ControlTexts::count(const QString& key, qint64 count, const QVariantList& arguments, const QString& english)
{
    if (Resources::Strings::GetString(key)) {
        return Resources::Strings::FormatCount(key, count < 0 ? 0 : static_cast<std::uint64_t>(count), arguments);
    }
    return format(key, arguments, english);
}

QString ControlTexts::keys(int standardKey)
{
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(standardKey));
    return bindings.isEmpty() ? QString() : bindings.first().toString(QKeySequence::NativeText);
}

QString ControlTexts::joinHanWords(const QString& text)
{
    return Resources::JoinHanWords(text);
}

QString ControlTexts::breakablePath(const QString& path)
{
    return Resources::BreakablePath(path);
}

QString ControlTexts::escape(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return escaped;
}

bool ControlTexts::italicReads()
{
    // Without a culture of their own the tables read in their neutral language, Chinese.
    const QLocale::Language language = Resources::Strings::Culture().value_or(QLocale(QLocale::Chinese)).language();
    return language != QLocale::Chinese && language != QLocale::Japanese && language != QLocale::Korean;
}

} // namespace Veyra::Zentrix::Client
