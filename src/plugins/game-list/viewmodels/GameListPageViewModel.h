// SPDX-License-Identifier: GPL-3.0-or-later
// The library page's view model: the library cache filtered by search (250 ms after the last
// key; the text present at construction at once), app type, installed-only and cloud-only, sorted
// by one of four orders, with the per-type counts, the persisted choices, and the per-app actions
// (details, editor, hidden apps and idle waitlist, Steam actions). The details, the editor and the
// hidden-apps manager are shown by the page while their view model is set here.
//
// Threads: every member runs on the UI thread. The filtering, sorting and counting run on the
// thread pool over copies of the apps taken on the UI thread; each run carries a number, and a
// result that arrives after a newer run was started is dropped. A filter run that a newer one
// (or the end of the view model) supersedes is told to stop and ends early.
#pragma once

#include "plugins/game-list/rules/GameListDisplayHelper.h"
#include "plugins/game-list/viewmodels/GameAppListModel.h"

#include <QFuture>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameList {

class GameDetailPageViewModel;
class EditAppInfoPageViewModel;
class HideAppsPageViewModel;

class GameListPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QString subtitle READ Subtitle CONSTANT)
    Q_PROPERTY(QObject* steamApps READ SteamAppsObject CONSTANT)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY SearchTextChanged)
    Q_PROPERTY(QStringList sortOptions READ SortOptions CONSTANT)
    Q_PROPERTY(int sortIndex READ SortIndex WRITE SetSortIndex NOTIFY SortIndexChanged)
    Q_PROPERTY(int layoutIndex READ LayoutIndex WRITE SetLayoutIndex NOTIFY LayoutIndexChanged)
    Q_PROPERTY(int layoutType READ LayoutTypeValue NOTIFY LayoutType)
    Q_PROPERTY(QVariantList appTypeFiltres READ AppTypeFiltres NOTIFY AppTypeFiltresChanged)
    Q_PROPERTY(QString typeFilterString READ TypeFilterString NOTIFY AppTypeFiltresChanged)
    Q_PROPERTY(bool isInstalledFilter READ IsInstalledFilter WRITE SetIsInstalledFilter NOTIFY IsInstalledFilterChanged)
    Q_PROPERTY(bool isCloudArchiveFilter READ IsCloudArchiveFilter WRITE SetIsCloudArchiveFilter NOTIFY
                   IsCloudArchiveFilterChanged)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY IsLoadingChanged)
    Q_PROPERTY(QString foundText READ FoundText NOTIFY FoundTextChanged)
    // The library's notice that Steam's cache could not be read whole; empty when it was.
    Q_PROPERTY(QString readFailureText READ ReadFailureText NOTIFY ReadFailureChanged)
    // While Steam runs after rewriting its cache: the saved edits wait for it; empty otherwise.
    Q_PROPERTY(QString steamWaitText READ SteamWaitText NOTIFY SteamWaitChanged)
    // The saved edits could not be read: where the damaged file was kept.
    Q_PROPERTY(QString editsStoreText READ EditsStoreText NOTIFY EditsStoreChanged)
    Q_PROPERTY(QObject* detail READ DetailObject NOTIFY DialogsChanged)
    Q_PROPERTY(QString detailHeader READ DetailHeader CONSTANT)
    Q_PROPERTY(QObject* editor READ EditorObject NOTIFY DialogsChanged)
    Q_PROPERTY(QObject* hiddenApps READ HiddenAppsObject NOTIFY DialogsChanged)

public:
    static constexpr int SearchDelayMs = 250;
    static constexpr int MaxIdleApps = 32;

    // What one filter run reads: copies of the apps' searched and sorted fields, and the choices.
    struct FilterRequest {
        std::shared_ptr<const std::vector<SteamClient::SteamApp>> Apps;
        std::set<SteamClient::SteamAppType> Types;
        bool InstalledOnly = false;
        bool CloudOnly = false;
        QString Search;
        int SortIndex = 0;
        std::string Language;
        std::shared_ptr<UI::ViewModels::PinyinCache> Pinyin;
        // Set once a newer run has taken over: the run may end at once, its result is dropped.
        std::shared_ptr<const std::atomic_bool> Stop;
    };
    // The app ids to show, in their order.
    using FilterResult = std::vector<std::uint32_t>;
    using TypeCounts = std::map<SteamClient::SteamAppType, int>;
    // Where the runs are computed; by default on the thread pool.
    struct Runners {
        std::function<QFuture<FilterResult>(FilterRequest)> Filter;
        std::function<QFuture<TypeCounts>(std::vector<SteamClient::SteamAppType>)> Count;
    };

    explicit GameListPageViewModel(QObject* parent = nullptr, Runners runners = {});
    ~GameListPageViewModel() override;

    QString Name() const;
    // "Author: {0}" with the plugin's author; empty without one.
    static QString Subtitle();
    GameAppListModel& SteamApps() { return apps_; }
    QObject* SteamAppsObject() { return &apps_; }
    QString SearchText() const { return searchText_; }
    void SetSearchText(const QString& text);
    QStringList SortOptions() const;
    int SortIndex() const { return sortIndex_; }
    void SetSortIndex(int index);
    int LayoutIndex() const { return layoutIndex_; }
    void SetLayoutIndex(int index);
    int LayoutTypeValue() const
    {
        return static_cast<int>(UI::ViewModels::GameListDisplayHelper::LayoutIndexToType(layoutIndex_));
    }
    QVariantList AppTypeFiltres() const;
    QString TypeFilterString() const;
    std::vector<SteamClient::SteamAppType> EnabledTypes() const;
    bool IsInstalledFilter() const { return installedFilter_; }
    void SetIsInstalledFilter(bool on);
    bool IsCloudArchiveFilter() const { return cloudFilter_; }
    void SetIsCloudArchiveFilter(bool on);
    bool IsLoading() const;
    QString FoundText() const;
    QString ReadFailureText() const;
    QString SteamWaitText() const;
    QString EditsStoreText() const;
    int TypeCount(SteamClient::SteamAppType type) const;

    QObject* DetailObject() const;
    QObject* EditorObject() const;
    QObject* HiddenAppsObject() const;
    // The header of the details dialog.
    static QString DetailHeader();
    GameDetailPageViewModel* Detail() const { return detail_.get(); }
    EditAppInfoPageViewModel* Editor() const { return editor_.get(); }

    Q_INVOKABLE void setTypeEnabled(int typeValue, bool enabled);
    Q_INVOKABLE void activation();
    // Whether the page shows (its view says so as it shows and goes): a refresh the page asked
    // for that ends once the person has moved on shows no "Library refreshed".
    Q_INVOKABLE void setShown(bool shown);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void showAppDetail(int appId);
    // Closes the details; then the details' request (1 edit, 2 achievements) is carried out.
    Q_INVOKABLE void closeDetail();
    Q_INVOKABLE void editAppInfo(int appId);
    // Closes the editor; with save its edits are stored first.
    Q_INVOKABLE void closeEditor(bool save);
    Q_INVOKABLE void showHiddenApps();
    Q_INVOKABLE void closeHiddenApps();
    Q_INVOKABLE void addHideApp(int appId);
    Q_INVOKABLE void addIdleApp(int appId);
    Q_INVOKABLE void installOrStartApp(int appId);
    Q_INVOKABLE void navAppToSteamView(int appId);
    Q_INVOKABLE void navAppScreenshotToSteamView(int appId);
    Q_INVOKABLE void openFolder(int appId);
    Q_INVOKABLE void manageCloudArchive(int appId);
    Q_INVOKABLE void unlockAchievement(int appId);
    Q_INVOKABLE void openUrl(const QString& url);
    // An "Open Link" entry of the app menu: its tag names the page (GameListDisplayHelper::AppLinkUrl).
    Q_INVOKABLE void openAppLink(int appId, const QString& tag);

    QCoro::Task<> AddIdleAppAsync(std::uint32_t appId);
    // The tests of one filter run, cheap ones first and the search last; the passing ids sorted
    // (apps equal under the sort by ascending app id); nothing once the run is told to stop.
    // Any thread.
    static FilterResult FilterApps(const FilterRequest& request);
    static TypeCounts CountTypes(const std::vector<SteamClient::SteamAppType>& types);
    // A filter or count run was started and its result is not applied yet.
    bool IsFiltering() const { return filterRun_ != appliedFilterRun_; }
    bool IsCounting() const { return countRun_ != appliedCountRun_; }
    QCoro::Task<> CloseEditorAsync(bool save);
    // Starts the waiting search and count at once (what the end of the wait does).
    void FlushPendingForTesting();
    bool IsSearchPendingForTesting() const { return searchTimer_.isActive(); }
    int FilterPassesForTesting() const { return static_cast<int>(filterRun_); }

signals:
    void SearchTextChanged();
    void SortIndexChanged();
    void LayoutIndexChanged();
    void LayoutType();
    void AppTypeFiltresChanged();
    void IsInstalledFilterChanged();
    void IsCloudArchiveFilterChanged();
    void IsLoadingChanged();
    void FoundTextChanged();
    void ReadFailureChanged();
    void SteamWaitChanged();
    void EditsStoreChanged();
    void DialogsChanged();

private:
    void Refilter();
    void RecountTypes();
    void ApplyFilter(std::uint64_t run, const QFuture<FilterResult>& done);
    void ApplyCounts(std::uint64_t run, const QFuture<TypeCounts>& done);
    void ReportFailure(const std::exception_ptr& failure, const QString& memberName) const;
    std::shared_ptr<SteamClient::SteamAppObject> Find(int appId) const;

    GameAppListModel apps_;
    QString searchText_;
    QString appliedSearch_;
    int sortIndex_ = 0;
    int layoutIndex_ = 2;
    bool installedFilter_ = false;
    bool cloudFilter_ = false;
    std::set<SteamClient::SteamAppType> enabledTypes_;
    std::map<SteamClient::SteamAppType, int> typeCounts_;
    bool activated_ = false;
    bool shown_ = false;
    Runners runners_;
    std::uint64_t filterRun_ = 0;
    // The stop flag of the newest filter run.
    std::shared_ptr<std::atomic_bool> filterStop_;
    std::uint64_t appliedFilterRun_ = 0;
    std::uint64_t countRun_ = 0;
    std::uint64_t appliedCountRun_ = 0;
    QTimer searchTimer_;
    QTimer countTimer_;
    // Shared with the runs still computing.
    std::shared_ptr<UI::ViewModels::PinyinCache> pinyin_;
    std::unique_ptr<GameDetailPageViewModel> detail_;
    std::unique_ptr<EditAppInfoPageViewModel> editor_;
    std::unique_ptr<HideAppsPageViewModel> hiddenApps_;
};

} // namespace Veyra::Zentrix::Plugins::GameList
