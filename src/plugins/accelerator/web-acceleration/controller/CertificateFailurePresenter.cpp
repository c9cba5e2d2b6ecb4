// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/CertificateFailurePresenter.h"

#include "plugin-api/PluginTexts.h"

#include <QDir>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {
constexpr int WarningIcon = 48;
constexpr int ErrorIcon = 16;
} // namespace

std::optional<CertificateFailureMessage> CertificateFailurePresenter::MessageFor(StartProxyResultCode code)
{
    const QString title = PluginTexts::Get(u"L10nAccel_092", u"Acceleration certificate unavailable");
    switch (code) {
    case StartProxyResultCode::TrustRootCertificateCanceled:
        return std::nullopt;
    case StartProxyResultCode::KeyIsolationServiceDisabled:
    case StartProxyResultCode::KeyIsolationServiceStopped: {
        const QString state = code == StartProxyResultCode::KeyIsolationServiceDisabled
                                  ? PluginTexts::Get(u"L10nAccel_086", u"disabled")
                                  : PluginTexts::Get(u"L10nAccel_087", u"not running");
        const QString content =
            PluginTexts::Get(u"L10nAccel_088",
                             u"Cannot generate or load the acceleration certificate: the Windows CNG Key Isolation "
                             u"service is {0}.\n\nClick OK to open Windows Services. Set this service to Manual and "
                             u"start it, then return and try again.")
                .replace(QStringLiteral("{0}"), state);
        return CertificateFailureMessage{
            content, PluginTexts::Get(u"L10nAccel_089", u"Certificate service unavailable"), WarningIcon};
    }
    case StartProxyResultCode::GenerateCertificateFail:
        // The root on disk cannot be read or made (a key and a certificate that no longer belong
        // together, as a kill between their writes leaves): the way out is named.
        return CertificateFailureMessage{
            PluginTexts::Get(u"L10nAccel_CertificateUnusable_",
                             u"Cannot load or make the acceleration certificate: its files may be damaged or no "
                             u"longer belong together. Click \"{0}\" on the routing page, then start routing "
                             u"again: a new certificate is made and you are asked again to trust it. Details have "
                             u"been recorded in the acceleration service log.")
                .replace(QStringLiteral("{0}"),
                         PluginTexts::Get(u"CommunityFix_DeleteCertificate", u"Remove certificate")),
            title, ErrorIcon};
    case StartProxyResultCode::NoBrowserCertificateStore:
        // Browsers here trust what their own NSS databases hold; the places are those the
        // accelerator looks in (NssTrust.h).
        return CertificateFailureMessage{
            PluginTexts::Get(u"L10nAccel_NoBrowserCertificateStore_",
                             u"No browser certificate store was found, so no browser would trust the acceleration "
                             u"certificate. Stores are looked for in {0}/.pki/nssdb (Chromium, Google Chrome and "
                             u"other Chromium-based browsers), in the Firefox profiles under {0}/.mozilla/firefox, "
                             u"and in the same places inside {0}/snap and {0}/.var/app for Snap and Flatpak "
                             u"browsers. Open your browser once so that it makes its store, then start routing "
                             u"again.")
                .replace(QStringLiteral("{0}"), QDir::homePath()),
            title, ErrorIcon};
    case StartProxyResultCode::TrustRootCertificateFail:
        return CertificateFailureMessage{
            PluginTexts::Get(u"L10nAccel_090", u"The acceleration certificate could not be installed or trusted. "
                                               u"Check system certificate permissions and try again."),
            title, ErrorIcon};
    default:
        return CertificateFailureMessage{
            PluginTexts::Get(u"L10nAccel_091",
                             u"Cannot generate or load the acceleration certificate. Check the certificate files and "
                             u"system cryptographic services. Details have been recorded in the acceleration service "
                             u"log."),
            title, ErrorIcon};
    }
}

QCoro::Task<> CertificateFailurePresenter::ShowAsync(StartProxyResultCode code, MessageBox show)
{
    const std::optional<CertificateFailureMessage> message = MessageFor(code);
    if (message && show) {
        co_await show(*message);
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
