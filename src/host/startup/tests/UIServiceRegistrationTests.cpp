// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop shell's services in the host's container: registered through the shell's hook in
// UI processes only, resolved as the contracts the view models and services ask for, and safe
// to use before the UI loop has made a main window.
#include "HostTestSupport.h"

#include "shell/shell/App.h"
#include "shell/shell/DesktopFilePicker.h"
#include "shell/shell/DesktopWindowManager.h"
#include "shell/shell/Snackbars.h"

#include "host/startup/ProcessSetUp.h"
#include "host/startup/ServiceRegistration.h"

#include "AwaitTask.h"
#include "common/base/system/Exceptions.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/DeviceInfo.h"
#include "common/core/utils/FilePicker.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using HostTest::TestStartup;
using Veyra::Common::ServiceCollection;
using Veyra::Zentrix::Client::App;
using Veyra::Zentrix::Client::AppServicesLevel;
using Veyra::Zentrix::Client::DesktopFilePickerPlatformService;
using Veyra::Zentrix::Client::DesktopToastServiceImpl;
using Veyra::Zentrix::Client::DesktopWindowManagerImpl;
using Veyra::Zentrix::Client::IWindowManager;
using Veyra::Zentrix::Client::ProcessSetUp;
using Veyra::Zentrix::Client::ServiceRegistration;

class UIServiceRegistrationTest : public HostTest::HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        ProcessSetUp::SetDesktopUIServices(&App::ConfigureServices);
    }
    void TearDown() override
    {
        ProcessSetUp::SetDesktopUIServices({});
        HostFixture::TearDown();
    }

    // The host's demand registrations for the level, then the essentials as the required step
    // adds them (their dialog services come from the registered file picker).
    static std::shared_ptr<Veyra::Common::ServiceProvider> Build(TestStartup& startup, AppServicesLevel level)
    {
        ProcessSetUp::ApplyServiceFlags(startup, level);
        ServiceCollection services;
        ServiceRegistration::ConfigureDemandServices(startup, services);
        Veyra::Common::TryAddEssentials(services);
        return services.BuildServiceProvider();
    }
};

TEST_F(UIServiceRegistrationTest, UIProcessResolvesTheShellsToastsFilePickerAndWindowManager)
{
    TestStartup startup;
    const auto provider = Build(startup, static_cast<AppServicesLevel>(0x04));

    const auto toasts = provider->GetService<DesktopToastServiceImpl>();
    ASSERT_NE(toasts, nullptr);
    EXPECT_EQ(provider->GetService<Veyra::Common::IToast>(), std::static_pointer_cast<Veyra::Common::IToast>(toasts));
    // A toast reaches the main window's snackbars once the UI loop has attached them, and none
    // after it detached them.
    Veyra::Zentrix::Client::SnackbarHost snackbars;
    toasts->SetSnackbarHost(&snackbars);
    provider->GetService<Veyra::Common::IToast>()->Show(Veyra::Common::ToastIcon::Warning, QStringLiteral("Disk full"));
    ASSERT_EQ(snackbars.Items().size(), 1);
    EXPECT_EQ(snackbars.Items().front().toMap().value(QStringLiteral("message")).toString(),
              QStringLiteral("Disk full"));
    toasts->SetSnackbarHost(nullptr);
    toasts->Show(Veyra::Common::ToastIcon::Info, QStringLiteral("unseen"));
    EXPECT_EQ(snackbars.Items().size(), 1);

    const auto picker = provider->GetService<DesktopFilePickerPlatformService>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(provider->GetService<Veyra::Common::IFilePickerPlatformService>(),
              std::static_pointer_cast<Veyra::Common::IFilePickerPlatformService>(picker));
    // The common pickers open the desktop's dialogs, save dialog included.
    EXPECT_EQ(provider->GetService<Veyra::Common::IOpenFileDialogService>(),
              std::static_pointer_cast<Veyra::Common::IOpenFileDialogService>(picker));
    EXPECT_EQ(provider->GetService<Veyra::Common::ISaveFileDialogService>(),
              std::static_pointer_cast<Veyra::Common::ISaveFileDialogService>(picker));

    const auto windows = provider->GetService<IWindowManager>();
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(windows, std::static_pointer_cast<IWindowManager>(provider->GetService<DesktopWindowManagerImpl>()));
    provider->Dispose();
}

TEST_F(UIServiceRegistrationTest, WindowManagerBeforeTheUILoopFailsTheDialogAndLeavesWindowsAlone)
{
    TestStartup startup;
    const auto provider = Build(startup, static_cast<AppServicesLevel>(0x04));
    const auto windows = provider->GetService<DesktopWindowManagerImpl>();
    ASSERT_NE(windows, nullptr);
    ASSERT_EQ(App::Instance(), nullptr);

    EXPECT_EQ(windows->GetWindowTopLevel(), nullptr);
    // The failure is the answer's, never a crash at the call.
    auto answer = windows->ShowTaskDialogAsync(nullptr, {});
    EXPECT_THROW(LumoraTest::Await(std::move(answer)), Veyra::Common::InvalidOperationException);
    EXPECT_THROW(windows->OpenTaskDialog(nullptr, {}), Veyra::Common::InvalidOperationException);
    Veyra::Zentrix::Client::WindowViewModel viewModel;
    EXPECT_FALSE(windows->IsVisibleWindow(viewModel));
    windows->HideWindow(viewModel);
    windows->CloseWindow(viewModel);
    provider->Dispose();
}

TEST_F(UIServiceRegistrationTest, ProcessesWithoutUIOrWithoutTheShellCarryNoneOfIt)
{
    struct Case {
        const char* name;
        AppServicesLevel level;
        bool shellInstalled;
    };
    for (const Case& c : {Case{"elevated service process", static_cast<AppServicesLevel>(0x110), true},
                          Case{"Steam-only child", AppServicesLevel::Steam, true},
                          Case{"UI process without the shell", static_cast<AppServicesLevel>(0x04), false}}) {
        SCOPED_TRACE(c.name);
        ProcessSetUp::SetDesktopUIServices(c.shellInstalled ? ProcessSetUp::DesktopUIServices(&App::ConfigureServices)
                                                            : ProcessSetUp::DesktopUIServices());
        TestStartup startup;
        ProcessSetUp::ApplyServiceFlags(startup, c.level);
        ServiceCollection services;
        ServiceRegistration::ConfigureDemandServices(startup, services);
        EXPECT_FALSE(services.Contains<Veyra::Common::IToast>());
        EXPECT_FALSE(services.Contains<IWindowManager>());
        EXPECT_FALSE(services.Contains<Veyra::Common::IFilePickerPlatformService>());
    }
}

} // namespace
