// SPDX-License-Identifier: GPL-3.0-or-later
// The essentials services without a facade of their own: the application's name and version
// (given by the host), e-mail composition and the permission gate. Any thread.
#pragma once

#include <QString>

namespace Veyra::Common {

class IApplicationVersionService
{
public:
    virtual ~IApplicationVersionService() = default;
    // The application's display name (the default title of the file dialogs).
    virtual QString ApplicationName() const = 0;
    // The running version as a four-part text ("1.2.3.0").
    virtual QString VersionString() const = 0;
};

class IEmailPlatformService
{
public:
    virtual ~IEmailPlatformService() = default;
    // Opens the user's mail program with a new message; false when no handler took it.
    virtual bool Compose(const QString& to, const QString& subject, const QString& body) = 0;
};

// The desktop's mailto: handler, reached through Browser.
class EmailPlatformServiceImpl final : public IEmailPlatformService
{
public:
    bool Compose(const QString& to, const QString& subject, const QString& body) override;
    // The mailto: link for a message: the address and the fields percent-encoded, so that text
    // from outside cannot add recipients or fields of its own.
    static QString MailtoLink(const QString& to, const QString& subject, const QString& body);
};

enum class PermissionStatus : int { Unknown = 0, Denied = 1, Disabled = 2, Granted = 3, Restricted = 4 };

class IPermissionsPlatformService
{
public:
    virtual ~IPermissionsPlatformService() = default;
    virtual PermissionStatus CheckStatus(const QString& permission) const = 0;
};

// The desktop gives a user's programs the files, network and devices of that user without a
// per-application consent prompt (no sandbox gate here), so every permission counts as granted;
// what the user may not do fails at the operation itself.
class PermissionsPlatformServiceImpl final : public IPermissionsPlatformService
{
public:
    PermissionStatus CheckStatus(const QString&) const override { return PermissionStatus::Granted; }
};

} // namespace Veyra::Common
