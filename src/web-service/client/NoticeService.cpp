// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/NoticeService.h"

#include "web-service/client/CurrentInstance.h"
#include "web-service/client/DisplayText.h"

#include <QPointer>

#include <algorithm>

namespace Veyra::Zentrix::WebService {

namespace {

// The notices asked for and kept: the first page of the news. Of an answer holding more the first
// page is kept; thousands more would only hold memory.
constexpr std::size_t NewsPageSize = 10;

// A missing text and an empty one both come out as an empty QString, so callers need no null
// check.
QString NoticeText(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

int NoticeListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant NoticeListModel::data(const QModelIndex& index, int role) const
{
    // Rejects a row that no longer exists, for example row 9 after a reset to three notices.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= items_.size()) {
        return {};
    }
    const OfficialMessageItemDTO& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return NoticeText(item.Title);
    case ContentRole:
        return NoticeText(item.Content);
    case MessageLinkRole:
        return NoticeText(item.MessageLink);
    case PushTimeRole:
        // The date as the service wrote it, in the same form whatever the UI language.
        return QString::asprintf("%04d-%02d-%02d", item.PushTime.Year(), item.PushTime.Month(), item.PushTime.Day());
    case UnreadRole:
        return item.Unread;
    default:
        return {};
    }
}

QHash<int, QByteArray> NoticeListModel::roleNames() const
{
    // This map replaces the base class's default names, so a QML delegate reaches the title as
    // "title", not through "display".
    return {{TitleRole, "title"},
            {ContentRole, "content"},
            {MessageLinkRole, "messageLink"},
            {PushTimeRole, "pushTime"},
            {UnreadRole, "unread"}};
}

void NoticeListModel::Reset(std::vector<OfficialMessageItemDTO> items)
{
    // The vector may only change between the begin and end calls, because attached views drop
    // their indexes there. The closing call emits modelReset, which the service turns into
    // CountChanged.
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

void NoticeListModel::SetUnread(std::size_t row, bool unread)
{
    if (row >= items_.size() || items_[row].Unread == unread) {
        return;
    }
    items_[row].Unread = unread;
    const QModelIndex at = index(static_cast<int>(row));
    Q_EMIT dataChanged(at, at, {UnreadRole});
}

NoticeService::NoticeService(Options options, QObject* parent) : INoticeService(parent), options_(std::move(options))
{
    // Filled in here because MarkNotificationsHasRead calls Now without testing it, unlike the
    // other callbacks.
    if (!options_.Now) {
        options_.Now = [] { return Common::DateTimeOffset::Now(); };
    }
    connect(&notices_, &QAbstractItemModel::modelReset, this, &INoticeService::CountChanged);
    timer_.setInterval(options_.RefreshInterval);
    connect(&timer_, &QTimer::timeout, this, &NoticeService::GetNews);
    // The first tick comes one full interval after construction. The constructor itself fetches
    // nothing.
    timer_.start();
}

NoticeService::~NoticeService()
{
    CurrentInstance<NoticeService>::Clear(this);
}

NoticeService* NoticeService::Current()
{
    return CurrentInstance<NoticeService>::Get();
}

void NoticeService::SetCurrent(NoticeService* service)
{
    CurrentInstance<NoticeService>::Set(service);
}

void NoticeService::GetNews()
{
    // The lambda captures nothing and takes the pointer as a parameter. A parameter lives in the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    [](QPointer<NoticeService> self) -> QCoro::Task<void> {
        // The logger is copied before the wait, so a failure can still be logged if the service is
        // destroyed meanwhile.
        std::shared_ptr<Common::ILogger> logger = self->options_.Logger;
        std::exception_ptr failure;
        try {
            co_await self->GetNewsAsync();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && logger) {
            logger->LogWarning(failure, QStringLiteral("Failed to refresh notices."));
        }
    }(QPointer<NoticeService>(this));
}

QCoro::Task<void> NoticeService::GetNewsAsync()
{
    MicroServiceClient* client = options_.Client ? options_.Client() : nullptr;
    // Without a client even the unread state stays untouched, since Apply is not reached.
    if (client == nullptr) {
        co_return;
    }
    QPointer<NoticeService> self(this);
    const ApiRsp<Common::PagedModel<OfficialMessageItemDTO>> rsp = co_await client->GetMessage(
        options_.Platform, OfficialMessageType::News, 1, static_cast<std::int32_t>(NewsPageSize));
    // The service may have been destroyed during the request, so no member is used before this
    // check.
    if (self) {
        self->Apply(rsp);
    }
}

void NoticeService::Apply(const ApiRsp<Common::PagedModel<OfficialMessageItemDTO>>& rsp)
{
    if (rsp.IsSuccess() && rsp.Content) {
        const std::vector<OfficialMessageItemDTO>& all = rsp.Content->DataSource;
        std::vector<OfficialMessageItemDTO> items(
            all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), NewsPageSize)));
        for (OfficialMessageItemDTO& item : items) {
            // The flag that came with the answer is discarded. Unread is decided locally from the
            // last-look time, once the list is in the model.
            item.Unread = false;
            BoundDisplayText(item.Title);
            BoundDisplayText(item.Content);
            // A link cut short would lead elsewhere: an oversized one is no link.
            if (item.MessageLink && item.MessageLink->size() > MaxDisplayTextBytes) {
                item.MessageLink.reset();
            }
        }
        notices_.Reset(std::move(items));
    }
    VerifyNotificationsHasRead();
}

void NoticeService::VerifyNotificationsHasRead()
{
    const std::vector<OfficialMessageItemDTO>& items = notices_.Items();
    if (items.empty()) {
        return;
    }
    // Without a stored last look the minimum time is used, so practically every notice counts as
    // unread. UTC ticks make times with different offsets comparable.
    const std::int64_t lastLook =
        options_.LastLook ? options_.LastLook().UtcTicks() : Common::DateTimeOffset::MinValue().UtcTicks();
    int unread = 0;
    for (std::size_t row = 0; row < items.size(); ++row) {
        // Strictly newer: with a last look at tick 200, pushes at 300, 200 and 100 give a count of
        // 1.
        if (items[row].PushTime.UtcTicks() > lastLook) {
            notices_.SetUnread(row, true);
            ++unread;
        }
    }
    // The count is settled before the pop-up checks, so it is right even with pop-ups turned off.
    if (unread != unread_) {
        unread_ = unread;
        Q_EMIT UnreadNotificationsCountChanged();
    }
    // Leaving here does not advance the announced mark, so notices held back while pop-ups are off
    // can still be announced by a later check.
    if (unread_ == 0 || !options_.PopupEnabled || !options_.PopupEnabled()) {
        return;
    }
    // The first unread notice that this run has not announced yet.
    const auto first = std::find_if(items.begin(), items.end(), [this](const OfficialMessageItemDTO& item) {
        return item.Unread && (!announcedUpToTicks_ || item.PushTime.UtcTicks() > *announcedUpToTicks_);
    });
    if (first == items.end()) {
        return;
    }
    if (options_.ShowNotification) {
        options_.ShowNotification(NoticeText(first->Title), NoticeText(first->Content));
    }
    // One pop-up covers all notices unread now. With unread pushes at 300, 200 and 100 and nothing
    // announced, the first in list order is shown and the mark becomes 300. The next check stays
    // silent until a push above 300 arrives.
    std::int64_t newest = announcedUpToTicks_.value_or(first->PushTime.UtcTicks());
    for (const OfficialMessageItemDTO& item : items) {
        if (item.Unread) {
            newest = std::max(newest, item.PushTime.UtcTicks());
        }
    }
    announcedUpToTicks_ = newest;
}

void NoticeService::MarkNotificationsHasRead()
{
    if (options_.Track) {
        options_.Track(QStringLiteral("MarkNotificationsHasRead"));
    }
    // The time must be stored before the check below, which reads it back through LastLook to
    // recompute the count.
    if (options_.SetLastLook) {
        options_.SetLastLook(options_.Now());
    }
    VerifyNotificationsHasRead();
}

bool NoticeService::IsOpenableLink(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

void NoticeService::openNotice(int row)
{
    const std::vector<OfficialMessageItemDTO>& items = notices_.Items();
    if (row < 0 || static_cast<std::size_t>(row) >= items.size()) {
        return;
    }
    // Strict parsing makes a malformed link invalid instead of repairing it, so surrounding blanks
    // are trimmed first. A notice without a link yields an empty, invalid address and ends in the
    // warning.
    const QUrl url(NoticeText(items[static_cast<std::size_t>(row)].MessageLink).trimmed(), QUrl::StrictMode);
    if (!IsOpenableLink(url)) {
        if (options_.ShowWarning) {
            options_.ShowWarning(QStringLiteral("Failed to open link"));
        }
        return;
    }
    if (options_.OpenBrowser) {
        options_.OpenBrowser(url);
    }
}

} // namespace Veyra::Zentrix::WebService
