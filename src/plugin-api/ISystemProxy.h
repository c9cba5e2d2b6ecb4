// SPDX-License-Identifier: GPL-3.0-or-later
// The user's desktop proxy settings as the host offers them to plugins: switching the system
// proxy and the PAC address on and off, and putting back what an earlier run left switched on.
// The host registers ISystemProxy in the service container of the main process (proxy settings
// belong to the user's session, so no elevation).
//
// Thread: the main thread.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <optional>

namespace Veyra::Zentrix::Client {

class ISystemProxy
{
public:
    virtual ~ISystemProxy() = default;

    // Switch the system proxy at `address`:`port`, or the PAC address, on or off; false when a
    // setting did not take or nothing this desktop obeys could be written.
    virtual QCoro::Task<bool> SetAsSystemProxyAsync(bool on, QString address, int port) = 0;
    virtual QCoro::Task<bool> SetAsSystemPACProxyAsync(bool on, QString pacAddress) = 0;
    // After a switch on that gave false: the person's sentence that says which desktop's proxy
    // settings could not be set and why; empty when there is nothing to say.
    virtual QString LastProblem() const = 0;

    // The desktop's proxy settings as they were before this object changed them, by
    // "<schema> <key>"; empty without proxy settings to keep, none when they cannot be read. A
    // caller that must undo a change after a crash keeps these before it switches anything on.
    virtual std::optional<std::map<QString, QString>> CaptureSettings() = 0;
    // After a crash of an earlier run: switches the proxy and the PAC address off and puts back
    // what CaptureSettings gave then; false when a setting did not take.
    virtual QCoro::Task<bool> RestoreCapturedAsync(std::map<QString, QString> captured) = 0;
    // At an end that leaves no event loop (the desktop session's display went): switches off
    // what this object switched on and puts back what was there before, synchronously, within
    // `limit`. True when nothing of this object's is left switched on.
    virtual bool RestoreAtOnce(std::chrono::milliseconds limit) = 0;

protected:
    ISystemProxy() = default;
    ISystemProxy(const ISystemProxy&) = default;
    ISystemProxy& operator=(const ISystemProxy&) = default;
};

} // namespace Veyra::Zentrix::Client
