// SPDX-License-Identifier: GPL-3.0-or-later
// The watch on the display's end lets the default category's warnings through to itself whatever
// the logging rules say; what it hands on is still what the person's rules show.
#include "shell/shell/DisplayLoss.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

QStringList handedOn;

TEST(DisplayLossTests, TheWatchHandsOnOnlyTheWarningsThePersonsRulesShow)
{
    const QtMessageHandler outer = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { handedOn.append(message); });
    DisplayLoss::Install();
    const QLoggingCategory other("lumora.test.display");
    const QString warning = QStringLiteral("default warning");
    const QString critical = QStringLiteral("default critical");
    const QString otherWarning = QStringLiteral("other warning");
    struct Case {
        const char* rules;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {warning, critical, otherWarning}},
        {"*.warning=false", {critical}},
        {"default.warning=false", {critical, otherWarning}},
        {"lumora.test.display.warning=false", {warning, critical}},
    };
    for (const Case& c : cases) {
        QLoggingCategory::setFilterRules(QString::fromLatin1(c.rules));
        handedOn.clear();
        qWarning("default warning");
        qCritical("default critical");
        qCWarning(other, "other warning");
        EXPECT_EQ(handedOn, c.expected) << c.rules;
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(outer);
}

} // namespace
} // namespace Veyra::Zentrix::Client
