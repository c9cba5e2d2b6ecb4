// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/pages/HomePageViewModel.h"

#include "common/core/common/Log.h"
#include "common/core/common/TaskExtensions.h"
#include "ui-kit/texts/Strings.h"

#include <QUrl>
#include <QVariantMap>

namespace Veyra::Zentrix::Client::Pages {

using Resources::Strings;

namespace {

// The banner row shows a handful of cards; an answer of thousands would only hold memory and the
// UI thread.
constexpr qsizetype MostBannersShown = 6;

// Texts of the web service are optional; a missing one becomes an empty string, so the page needs
// no null case.
QString FromText(const WebService::Text& text)
{
    return QString::fromStdString(text.value_or(std::string()));
}

} // namespace

HomePageViewModel::HomePageViewModel(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    // The banner row's failure shows only beside articles that loaded (see BannersMessage).
    for (auto changed : {&HomePageViewModel::NavigationBannersChanged, &HomePageViewModel::ArticlesChanged,
                         &HomePageViewModel::IsArticlesLoadingChanged}) {
        connect(this, changed, this, &HomePageViewModel::BannersMessageChanged);
    }
    // The message appears only when both requests are absent. With one of them configured, the
    // other list just stays empty and the page says nothing about the service.
    if (!options_.Order && !options_.Advertisements) {
        serviceMessage_ = Strings::Format(u"Home_ServiceNotConfigured", options_.ServiceSettingsFile);
    }
}

QString HomePageViewModel::Name() const
{
    return Strings::Welcome();
}

// Stores the value before it emits, so a slot that reads the flag sees the new state, and emits
// only on a real change. The loading flags start as true, so the first load raises no signal when
// it sets them; later loads do.
void HomePageViewModel::SetFlag(bool& flag, bool value, void (HomePageViewModel::*changed)())
{
    if (flag != value) {
        flag = value;
        emit(this->*changed)();
    }
}

QCoro::Task<> HomePageViewModel::GetServerContent()
{
    if (loading_) {
        co_return;
    }
    // Set before the first suspension, so a second call that arrives while the requests are
    // pending finds it and returns. A plain bool is enough because everything runs on the UI
    // thread.
    loading_ = true;
    SetFlag(isBannersLoading_, true, &HomePageViewModel::IsBannersLoadingChanged);
    SetFlag(isShopsLoading_, true, &HomePageViewModel::IsShopsLoadingChanged);
    SetFlag(isArticlesLoading_, true, &HomePageViewModel::IsArticlesLoadingChanged);
    // Both requests are under way before either is awaited.
    QCoro::Task<> articles = LoadArticles();
    QCoro::Task<> banners = LoadBanners();
    SetFlag(isShopsLoading_, false, &HomePageViewModel::IsShopsLoadingChanged);
    // A QCoro task starts running when it is created, so the order of these awaits does not matter
    // to the page: each load clears its own flag as soon as its reply is in. Both loads catch
    // their own exceptions, so the line that resets loading_ is reached even when a request fails.
    co_await std::move(articles);
    co_await std::move(banners);
    loading_ = false;
}

void HomePageViewModel::getServerContent()
{
    Common::TaskExtensions::ForgetAndDispose(GetServerContent());
}

namespace {

// The card's text when the service failed: what failed, then the service's own message or the
// reply's code.
QString FailureText(QStringView key, WebService::ApiRspCode code, const std::optional<std::string>& message)
{
    // An empty message counts as missing. The message "Timeout" is shown as it is; without one,
    // the number of the reply code stands as the reason.
    const QString reason = message && !message->empty() ? QString::fromStdString(*message)
                                                        : QStringLiteral("%1").arg(static_cast<int>(code));
    return Strings::Format(u"Home_FailureReason", Strings::GetString(key).value_or(QString()), reason);
}

} // namespace

// Ends in one of several outcomes: no request configured, a reply that reports failure, an empty
// list, articles, or an exception. Each of them emits ArticlesChanged after the fields are set,
// because the articles, their message and the retry flag all notify through that one signal.
QCoro::Task<> HomePageViewModel::LoadArticles()
{
    articlesMessage_.clear();
    articlesRetryable_ = false;
    try {
        if (!options_.Order) {
            // The page's own message says it.
            emit ArticlesChanged();
        } else {
            const auto rsp = co_await options_.Order();
            if (!rsp.IsSuccess()) {
                // articles_ is left alone here and in the catch block, so cards from an earlier
                // load stay.
                articlesMessage_ = FailureText(u"Home_ArticlesUnavailable", rsp.Code, rsp.InternalMessage);
                articlesRetryable_ = true;
                emit ArticlesChanged();
            } else if (!rsp.Content || rsp.Content->DataSource.empty()) {
                // An empty answer is a valid one: it replaces the earlier articles, and since
                // articlesRetryable_ stays false no retry is offered.
                articles_.clear();
                articlesMessage_ = Strings::GetString(u"Home_NoArticles").value_or(QString());
                emit ArticlesChanged();
            } else {
                QVariantList list;
                for (const WebService::ArticleItemDTO& item : rsp.Content->DataSource) {
                    // The request asks for a page of ten; the loop stops at the fourth item, so
                    // three cards are kept.
                    if (list.size() == 3) {
                        break;
                    }
                    QVariantMap article;
                    // The page reads these entries by key name. Renaming a key here breaks it
                    // without a compile error.
                    article.insert(QStringLiteral("id"), QString::fromStdString(item.Id.ToString('D')));
                    article.insert(QStringLiteral("title"), FromText(item.Title));
                    article.insert(QStringLiteral("introduction"), FromText(item.Introduction));
                    article.insert(QStringLiteral("authorName"), FromText(item.AuthorName));
                    article.insert(QStringLiteral("coverUrl"), FromText(item.CoverUrl));
                    list.append(article);
                }
                // The list is built aside and assigned only when complete, so an exception during
                // the conversion leaves the previous articles in place.
                articles_ = list;
                emit ArticlesChanged();
            }
        }
    } catch (...) {
        Common::Log::Error(QStringLiteral("LoadArticles"), std::current_exception(),
                           QStringLiteral("The articles cannot be loaded."));
        // An exception brings no reply, hence no code or message from the service; the number of
        // ClientException becomes the reason shown.
        articlesMessage_ = FailureText(u"Home_ArticlesUnavailable", WebService::ApiRspCode::ClientException, {});
        articlesRetryable_ = true;
        emit ArticlesChanged();
        if (options_.Toast) {
            options_.Toast->Show(Common::ToastIcon::Error, Strings::Error());
        }
    }
    // Cleared last, when the articles and the message are final. The signal also makes the page
    // read the banner message again, which is held back while this flag is set.
    SetFlag(isArticlesLoading_, false, &HomePageViewModel::IsArticlesLoadingChanged);
}

QCoro::Task<> HomePageViewModel::LoadBanners()
{
    bannersMessage_.clear();
    try {
        if (!options_.Advertisements) {
            emit NavigationBannersChanged();
        } else {
            const auto rsp = co_await options_.Advertisements(WebService::AdvertisementType::DeskTopHomeBanner);
            if (!rsp.IsSuccess()) {
                bannersMessage_ = FailureText(u"Home_BannersUnavailable", rsp.Code, rsp.InternalMessage);
                emit NavigationBannersChanged();
            } else if (rsp.Content) {
                // A successful reply with an empty list clears the row. One without any content
                // does not get here, and the earlier banners stay.
                banners_.clear();
                const std::string base = options_.ServiceBase.toStdString();
                for (const WebService::AdvertisementDTO& item : *rsp.Content) {
                    if (banners_.size() == MostBannersShown) {
                        break; // the row shows a handful
                    }
                    QVariantMap banner;
                    banner.insert(QStringLiteral("name"), FromText(item.Name));
                    banner.insert(QStringLiteral("imageUrl"), QString::fromStdString(item.ImageUrl(base)));
                    banner.insert(QStringLiteral("url"), QString::fromStdString(item.Url(base)));
                    banners_.append(banner);
                }
                emit NavigationBannersChanged();
            }
        }
    } catch (...) {
        Common::Log::Error(QStringLiteral("LoadBanners"), std::current_exception(),
                           QStringLiteral("The banners cannot be loaded."));
        bannersMessage_ = FailureText(u"Home_BannersUnavailable", WebService::ApiRspCode::ClientException, {});
        emit NavigationBannersChanged();
        if (options_.Toast) {
            options_.Toast->Show(Common::ToastIcon::Error, Strings::Error());
        }
    }
    SetFlag(isBannersLoading_, false, &HomePageViewModel::IsBannersLoadingChanged);
}

// An empty article list is no failure, so the banner row's own message does show beside it.
QString HomePageViewModel::BannersMessage() const
{
    // A service that cannot be reached is said once, by the articles card with its retry.
    return isArticlesLoading_ || articlesRetryable_ ? QString() : bannersMessage_;
}

void HomePageViewModel::navgationToMenuPage(const QString& pageType)
{
    if (options_.Navigate && !pageType.isEmpty()) {
        options_.Navigate(pageType);
    }
}

// Requires a scheme and a host. A bare host name without a scheme is refused, because QUrl reads
// it as a relative path with no host.
bool HomePageViewModel::ArticlesOpen() const
{
    const QUrl site(options_.WebsiteBase.trimmed());
    const QString scheme = site.scheme().toLower();
    return site.isValid() && !site.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

void HomePageViewModel::openArticle(const QString& id)
{
    if (!ArticlesOpen()) {
        // Never a relative address: the view would take it for one of its own resources.
        if (options_.Toast) {
            options_.Toast->Show(Common::ToastIcon::Warning,
                                 Strings::Format(u"Home_ArticleNoSite_", options_.ServiceSettingsFile));
        }
        return;
    }
    if (options_.OpenBrowser) {
        options_.OpenBrowser(articleUrl(id));
    }
}

QString HomePageViewModel::articleUrl(const QString& id) const
{
    if (!ArticlesOpen()) {
        return QString();
    }
    QString base = options_.WebsiteBase.trimmed();
    // Removes every trailing slash, so a setting that ends in "//" still gives a single slash
    // before "article".
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    if (id.isEmpty()) {
        return base + QStringLiteral("/article");
    }
    // Encoding keeps an id from altering the query: "a&b" becomes "a%26b" and stays one value. The
    // encoded bytes are pure ASCII, so fromLatin1 loses nothing.
    return base + QStringLiteral("/article/detail?id=") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace Veyra::Zentrix::Client::Pages
