// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorRecoverPageViewModel.h"

#include "plugins/authenticator/viewmodels/AuthenticatorCloudBackup.h"

#include <QVariantMap>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Loads the deleted cloud backups that can still be recovered, keeps track of which are ticked,
// and asks the cloud to restore those. InitializeAsync fills entries_, setSelected changes the
// ticks in it, and RecoverAsync sends the ticked ids with answer_ and removes ticked rows on
// success. DeleteBackups builds a new list from entries_ at each read, so Changed has to follow
// every change for a view to notice it. Both coroutines can outlast the object and test a lifetime
// watch before they touch members again.
AuthenticatorRecoverPageViewModel::AuthenticatorRecoverPageViewModel(std::shared_ptr<IAuthenticatorCloudBackup> cloud,
                                                                     std::shared_ptr<IVaultPrompts> prompts,
                                                                     QString answer, QObject* parent)
    : QObject(parent), cloud_(std::move(cloud)), prompts_(std::move(prompts)), answer_(std::move(answer))
{
}

AuthenticatorRecoverPageViewModel::~AuthenticatorRecoverPageViewModel()
{
    // The answer goes with every recovery request, so it is kept for the whole life of the page
    // and wiped only here.
    WipeText(answer_);
}

QVariantList AuthenticatorRecoverPageViewModel::DeleteBackups() const
{
    QVariantList list;
    for (const auto& entry : entries_)
        list.push_back(QVariantMap{{QStringLiteral("name"), entry.Name},
                                   {QStringLiteral("remarks"), entry.Remarks},
                                   {QStringLiteral("selected"), entry.IsSelected}});
    return list;
}

void AuthenticatorRecoverPageViewModel::setSelected(int index, bool selected)
{
    // With three entries, -1 and 3 are both ignored. Setting the value an entry already has emits
    // nothing, so a view that writes its state back does not start another refresh.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size() || entries_[index].IsSelected == selected)
        return;
    entries_[index].IsSelected = selected;
    emit Changed();
}

QCoro::Task<void> AuthenticatorRecoverPageViewModel::InitializeAsync()
{
    // The watch is taken before the first co_await, while the object surely exists. It lives in
    // the coroutine's frame and can still be read after the object is gone.
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        const auto response = co_await cloud_->GetAuthenticatorDeleteBackups();
        if (!alive)
            co_return;
        // A failed response, or one without content, adds no rows. A missing name or remark
        // becomes an empty text.
        if (response.IsSuccess() && response.Content)
            for (const auto& record : *response.Content)
                if (!record.IsRecovered)
                    entries_.push_back({record.Id, QString::fromStdString(record.Name.value_or(std::string())),
                                        QString::fromStdString(record.Remarks.value_or(std::string())), false});
    } catch (const std::exception& e) {
        if (!alive)
            co_return;
        prompts_->ShowError(QString::fromUtf8(e.what()));
    }
    // Success, a failed response and an exception all arrive here, so the loading state ends in
    // each case; only a destroyed page leaves earlier.
    loading_ = false;
    emit Changed();
}

QCoro::Task<void> AuthenticatorRecoverPageViewModel::RecoverAsync()
{
    Veyra::Zentrix::WebService::UserAuthenticatorDeleteBackupRecoverRequest request;
    std::vector<Veyra::Common::Guid> ids;
    for (const auto& entry : entries_)
        if (entry.IsSelected)
            ids.push_back(entry.Id);
    // With nothing ticked no request is sent and no message appears.
    if (ids.empty())
        co_return;
    request.Id = ids;
    request.Answer = answer_.toStdString();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        const auto response = co_await cloud_->RecoverAuthenticatorsFromDeleteBackups(std::move(request));
        // An unsuccessful response keeps the rows and their ticks, so the same selection can be
        // sent again.
        if (!alive || !response.IsSuccess())
            co_return;
    } catch (const std::exception& e) {
        if (alive)
            prompts_->ShowError(QString::fromUtf8(e.what()));
        co_return;
    }
    std::erase_if(entries_, [](const Entry& entry) { return entry.IsSelected; });
    emit Changed();
    prompts_->ShowSuccess(
        AuthText(u"Auth_Sync_RecoverSuccess",
                 u"The cloud token has been restored to the cloud. You can click Cloud Sync to restore "
                 u"the corresponding token to your local computer."));
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
