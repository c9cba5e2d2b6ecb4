// SPDX-License-Identifier: GPL-3.0-or-later
// The home page ("Welcome"): the newest three articles of the maker's web service, the row of
// navigation banners (advertisements of the desktop home banner type) and shortcuts to the
// feature pages. Each list has its own loading flag; a list whose request fails keeps what it
// showed, and the failure is shown as an error toast. Without a configured service the page says
// so once, naming the settings file where the address is set, and offers no retry: nothing would
// change until the address is set.
//
// Thread: the UI thread; the requests come in through Options so that tests can stand in for
// the web service.
#pragma once

#include "common/core/toast/IToast.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// moc cannot read the web-service records (identifiers outside ASCII); it needs none of them.
#ifndef Q_MOC_RUN
#include "common/base/primitives/PagedModel.h"
#include "web-service/models/ApiRsp.h"
#include "web-service/models/BasicRecords.h"
#endif

namespace Veyra::Zentrix::Client::Pages {

class HomePageViewModel : public QObject, public MenuItemViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QVariantList articles READ Articles NOTIFY ArticlesChanged)
    Q_PROPERTY(QVariantList navigationBanners READ NavigationBanners NOTIFY NavigationBannersChanged)
    Q_PROPERTY(bool isArticlesLoading READ IsArticlesLoading NOTIFY IsArticlesLoadingChanged)
    Q_PROPERTY(bool isShopsLoading READ IsShopsLoading NOTIFY IsShopsLoadingChanged)
    Q_PROPERTY(bool isBannersLoading READ IsBannersLoading NOTIFY IsBannersLoadingChanged)
    // What the articles card says instead of articles once loading ended: that there are none,
    // or that the service cannot be reached (with its reason); empty while loading and when
    // articles are shown. The same for the banner row, which says nothing while the articles load
    // or when they failed too: the person reads of the unreachable service once.
    Q_PROPERTY(QString articlesMessage READ ArticlesMessage NOTIFY ArticlesChanged)
    Q_PROPERTY(QString bannersMessage READ BannersMessage NOTIFY BannersMessageChanged)
    // True where loading the articles failed, so that a retry may help.
    Q_PROPERTY(bool articlesRetryable READ ArticlesRetryable NOTIFY ArticlesChanged)
    // The page's one message when no service address is configured (what needs one and where it
    // is set); empty where a service is configured.
    Q_PROPERTY(QString serviceMessage READ ServiceMessage CONSTANT)
    // Whether an article opens (on the maker's site, whose address is a setting).
    Q_PROPERTY(bool articlesOpen READ ArticlesOpen CONSTANT)

public:
    struct Options {
        // One page of articles: no category, order 1, page 1, page size 10.
        std::function<QCoro::Task<WebService::ApiRsp<Common::PagedModel<WebService::ArticleItemDTO>>>()> Order;
        // The advertisements of a type.
        std::function<QCoro::Task<WebService::ApiRsp<std::vector<WebService::AdvertisementDTO>>>(
            WebService::AdvertisementType)>
            Advertisements;
        std::shared_ptr<Common::IToast> Toast;
        // Shows the page of a menu item ("the page type"); nothing when it is shown already.
        std::function<void(const QString& pageType)> Navigate;
        // The web service's base address, for banner images and links.
        QString ServiceBase;
        // The maker's site, for the article links.
        QString WebsiteBase;
        // The settings file in which the service's address is set.
        QString ServiceSettingsFile;
        // Opens an address in the browser (a failure is said there).
        std::function<void(const QString& url)> OpenBrowser;
    };

    explicit HomePageViewModel(Options options, QObject* parent = nullptr);

    QString Name() const override;
    QVariantList Articles() const { return articles_; }
    const QString& ArticlesMessage() const noexcept { return articlesMessage_; }
    QString BannersMessage() const;
    bool ArticlesRetryable() const noexcept { return articlesRetryable_; }
    const QString& ServiceMessage() const noexcept { return serviceMessage_; }
    QVariantList NavigationBanners() const { return banners_; }
    bool IsArticlesLoading() const { return isArticlesLoading_; }
    bool IsShopsLoading() const { return isShopsLoading_; }
    bool IsBannersLoading() const { return isBannersLoading_; }

    // Loads the three lists together; a call while a load runs returns at once.
    QCoro::Task<> GetServerContent();
    Q_INVOKABLE void getServerContent();
    Q_INVOKABLE void navgationToMenuPage(const QString& pageType);
    // "<site>/article/detail?id=<id>", or the article list for an empty id; empty without a site
    // address (an absolute http or https address).
    Q_INVOKABLE QString articleUrl(const QString& id) const;
    bool ArticlesOpen() const;
    // Opens the article in the browser, or says why it cannot: no site address is set.
    Q_INVOKABLE void openArticle(const QString& id);

signals:
    void ArticlesChanged();
    void NavigationBannersChanged();
    void BannersMessageChanged();
    void IsArticlesLoadingChanged();
    void IsShopsLoadingChanged();
    void IsBannersLoadingChanged();

private:
    QCoro::Task<> LoadArticles();
    QCoro::Task<> LoadBanners();
    void SetFlag(bool& flag, bool value, void (HomePageViewModel::*changed)());

    Options options_;
    bool loading_ = false;
    bool isArticlesLoading_ = true;
    bool isShopsLoading_ = true;
    bool isBannersLoading_ = true;
    QVariantList articles_;
    QVariantList banners_;
    QString articlesMessage_;
    QString bannersMessage_;
    QString serviceMessage_;
    bool articlesRetryable_ = false;
};

} // namespace Veyra::Zentrix::Client::Pages
