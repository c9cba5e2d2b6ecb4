// SPDX-License-Identifier: GPL-3.0-or-later
// Fixture of the plugin tests: temporary file-system roots, a recording log and an empty
// registration list, all restored afterwards.
#pragma once

#include "host/plugin-host/PluginsCore.h"
#include "plugin-api/PluginTexts.h"

#include "RecordingLogger.h"
#include "common/core/common/FileSystem.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace PluginTest {

class PluginFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Veyra::Common::FileSystem::InitFileSystem(root.path());
        Veyra::Common::Log::ResetForTesting();
        Veyra::Common::Log::FactorySource = [this] { return logs; };
        Veyra::Zentrix::Plugins::PluginsCore::ResetForTesting();
        Veyra::Zentrix::Plugins::PluginTexts::SetLookup(nullptr);
    }

    void TearDown() override
    {
        Veyra::Zentrix::Plugins::PluginsCore::ResetForTesting();
        Veyra::Zentrix::Plugins::PluginTexts::SetLookup(nullptr);
        Veyra::Common::Log::ResetForTesting();
        Veyra::Common::IOPath::SetDirectorySources({}, {});
    }

    // The rendered messages of the entries logged at the level.
    QStringList Logged(Veyra::Common::LogLevel level) const
    {
        QStringList messages;
        for (const auto& entry : logs->Entries()) {
            if (entry.level == level) {
                messages.append(entry.rendered);
            }
        }
        return messages;
    }

    QTemporaryDir root;
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs = std::make_shared<LumoraTest::RecordingLoggerFactory>();
};

} // namespace PluginTest
