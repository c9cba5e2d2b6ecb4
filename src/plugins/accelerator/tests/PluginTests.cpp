// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator plugin's entry: its command and its check of the accelerator executable.
#include "accelerator/Plugin.h"

#include "system/Exceptions.h"

#include "AwaitTask.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using LumoraTest::Await;

TEST(AcceleratorPluginTest, OnlyTheExactStartCommandIsTaken)
{
    Plugin plugin;
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("Start")},
          QStringList{QStringLiteral("start"), QStringLiteral("now")}, QStringList{QStringLiteral("stop")}}) {
        EXPECT_THROW(Await(plugin.OnCommandRun(arguments)), Common::ArgumentException)
            << arguments.join(QLatin1Char(' ')).toStdString();
    }
    // Without a controller in the container the start does nothing, and does not fail.
    EXPECT_NO_THROW(Await(plugin.OnCommandRun({QStringLiteral("start")})));
}

TEST(AcceleratorPluginTest, TakesTheProxyLineOfASecondInstance)
{
    Plugin plugin;
    for (const char* word : {"on", "off", "toggle"}) {
        EXPECT_NO_THROW(Await(plugin.OnCommandRun({QStringLiteral("proxy"), QString::fromLatin1(word)}))) << word;
    }
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("proxy")}, QStringList{QStringLiteral("proxy"), QStringLiteral("On")},
          QStringList{QStringLiteral("proxy"), QStringLiteral("on"), QStringLiteral("now")}}) {
        EXPECT_THROW(Await(plugin.OnCommandRun(arguments)), Common::ArgumentException)
            << arguments.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(AcceleratorPluginTest, TheAcceleratorExecutableIsLookedForBesideTheProgram)
{
    Plugin plugin;
    EXPECT_EQ(Plugin::SubProcessPath(), QDir(QCoreApplication::applicationDirPath())
                                            .filePath(QStringLiteral("modules/Accelerator/Lumora.Accelerator")));
    // A missing executable leaves the plugin usable (its pages work) and says why acceleration
    // cannot start.
    std::optional<QString> error;
    EXPECT_TRUE(plugin.HasValue(error));
    if (plugin.SubProcessExists()) {
        EXPECT_FALSE(plugin.SubProcessMissingText());
    } else {
        EXPECT_EQ(plugin.SubProcessMissingText(),
                  std::optional<QString>(QStringLiteral("The network acceleration subprocess file does not exist")));
    }
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
