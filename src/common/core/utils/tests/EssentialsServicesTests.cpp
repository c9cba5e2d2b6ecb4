// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/Browser.h"
#include "common/core/utils/DeviceInfo.h"
#include "common/core/utils/EssentialsServices.h"
#include "common/core/utils/FilePicker.h"

#include "common/core/common/ServiceProvider.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;

namespace {

// Checks how the essentials registration fills gaps in a service collection, how file dialogs are
// found through the picker, and how a mail becomes a mailto link. The registration tests add the
// host's services first, call TryAddEssentials, build the provider and compare the resolved
// objects by identity. They end by clearing the static supported flag, which would otherwise carry
// over into later tests.
class TestVersion final : public IApplicationVersionService
{
public:
    QString ApplicationName() const override { return QStringLiteral("Test"); }
    QString VersionString() const override { return QStringLiteral("1.2.3.0"); }
};

// Answers Denied where the default service answers Granted for StorageRead, so the two cannot be
// confused.
class HostPermissions final : public IPermissionsPlatformService
{
public:
    PermissionStatus CheckStatus(const QString&) const override { return PermissionStatus::Denied; }
};

TEST(EssentialsServicesTests, RegistrationAddsWhatTheHostLeftOpen)
{
    ServiceCollection services;
    auto host = std::make_shared<HostPermissions>();
    services.AddSingleton<IPermissionsPlatformService>(host);
    TryAddEssentials<TestVersion>(services);
    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetService<IPermissionsPlatformService>(), host);
    ASSERT_TRUE(provider->GetService<IApplicationVersionService>());
    EXPECT_EQ(provider->GetService<IApplicationVersionService>()->VersionString(), QStringLiteral("1.2.3.0"));
    EXPECT_TRUE(provider->GetService<IEmailPlatformService>());
    EXPECT_EQ(PermissionsPlatformServiceImpl().CheckStatus(QStringLiteral("StorageRead")), PermissionStatus::Granted);
    Essentials::SetSupported(false);
}

TEST(EssentialsServicesTests, DialogServicesResolveThroughTheFilePickerService)
{
    {
        ServiceCollection services;
        TryAddEssentials(services);
        auto provider = services.BuildServiceProvider();
        auto picker = provider->GetService<IFilePickerPlatformService>();
        ASSERT_TRUE(picker);
        // The dialog is cast back to the picker interface so that both pointers can be compared:
        // it must be the same object, not a second picker.
        EXPECT_EQ(std::dynamic_pointer_cast<IFilePickerPlatformService>(provider->GetService<IOpenFileDialogService>()),
                  picker);
        EXPECT_EQ(provider->GetService<IInternalFilePickerPlatformService>(),
                  std::static_pointer_cast<IInternalFilePickerPlatformService>(picker));
        EXPECT_FALSE(provider->GetService<ISaveFileDialogService>()); // the fallback has no save dialog
    }
    // A host's own dialogs win.
    class HostPicker final : public IFilePickerPlatformService, public ISaveFileDialogService
    {
    public:
        std::shared_ptr<IOpenFileDialogService> OpenFileDialogService() override { return nullptr; }
        // Gives an empty pointer until self is set, so the assignment below must come before the
        // provider resolves the dialog.
        std::shared_ptr<ISaveFileDialogService> SaveFileDialogService() override { return self.lock(); }
        std::shared_ptr<const IFilePickerFileType> Images() const override { return nullptr; }
        QCoro::Task<std::optional<SaveFileResult>> PlatformSaveAsync(std::optional<PickOptions>) override
        {
            co_return std::nullopt;
        }
        // Weak, because a shared pointer to itself would keep the object alive for good.
        std::weak_ptr<HostPicker> self;
    };
    auto host = std::make_shared<HostPicker>();
    host->self = host;
    ServiceCollection services;
    services.AddSingleton<IFilePickerPlatformService>(host);
    TryAddEssentials(services);
    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetService<ISaveFileDialogService>(), std::static_pointer_cast<ISaveFileDialogService>(host));
    Essentials::SetSupported(false);
}

TEST(EssentialsServicesTests, MailGoesToTheShellAsOneEncodedMailtoLink)
{
    QStringList opened;
    // Catches the link instead of starting a mail program; returning true reports a successful
    // open.
    Browser::SetShellOpenForTesting([&opened](const QString& link) {
        opened.append(link);
        return true;
    });
    // Text from outside must not add recipients or fields.
    EXPECT_TRUE(EmailPlatformServiceImpl().Compose(QStringLiteral("help@example.org?cc=x@evil.test"),
                                                   QStringLiteral("A & B"),
                                                   QStringLiteral("line 1\n&bcc=y@evil.test")));
    // The hook refers to a local list, so it must be removed before the test returns.
    Browser::SetShellOpenForTesting({});
    ASSERT_EQ(opened.size(), 1);
    // In the address, ? and = become %3F and %3D, so the cc text stays part of the recipient. In
    // the body the line break becomes %0A and & becomes %26, so no bcc field starts. The @ is kept
    // in the address but written as %40 in the body.
    EXPECT_EQ(opened.front(), QStringLiteral("mailto:help@example.org%3Fcc%3Dx@evil.test?subject=A%20%26%20B&body=line%"
                                             "201%0A%26bcc%3Dy%40evil.test"));
    // Without subject and body the link has no question mark at all.
    EXPECT_EQ(EmailPlatformServiceImpl::MailtoLink(QStringLiteral("a@b.c"), {}, {}), QStringLiteral("mailto:a@b.c"));
}

} // namespace
