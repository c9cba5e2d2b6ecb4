// SPDX-License-Identifier: GPL-3.0-or-later
// The QObject faces of the script view models for the QML views: the script list page and the
// workshop page, each with a list model of its visible rows. They hold no decisions of their
// own: every property reads the view model, every invokable calls it, and one `changed` signal
// follows the view model's announcements. UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

// Declared only: moc reads this header, and the record headers behind the view models are more
// than it can parse.
class ScriptPageViewModel;
class ScriptStorePageViewModel;
class ScriptAddAndInspectViewModel;
class ScriptSettingsViewModel;
class ScriptItemViewModel;
class ScriptInspectorAdapter;

// Rows from a getter of role values; reset whenever its owner announces a change of the list.
class ScriptRowsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using Rows = std::function<int()>;
    using Value = std::function<QVariant(int row, const QByteArray& role)>;
    ScriptRowsModel(QList<QByteArray> roles, Rows rows, Value value, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset();

private:
    QList<QByteArray> roles_;
    Rows rows_;
    Value value_;
};

class ScriptPageAdapter final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* rows READ Rows CONSTANT)
    Q_PROPERTY(QStringList filterTabs READ FilterTabs CONSTANT)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY changed)
    Q_PROPERTY(int selectedFilterIndex READ SelectedFilterIndex WRITE SetSelectedFilterIndex NOTIFY changed)
    Q_PROPERTY(QString totalCountText READ TotalCountText NOTIFY changed)
    Q_PROPERTY(QString enabledCountText READ EnabledCountText NOTIFY changed)
    Q_PROPERTY(QString updatesCountText READ UpdatesCountText NOTIFY changed)
    Q_PROPERTY(bool hasAvailableUpdates READ HasAvailableUpdates NOTIFY changed)
    Q_PROPERTY(QString updateBannerMessage READ UpdateBannerMessage NOTIFY changed)
    Q_PROPERTY(bool isCompletelyEmpty READ IsCompletelyEmpty NOTIFY changed)
    Q_PROPERTY(bool isFilteredEmpty READ IsFilteredEmpty NOTIFY changed)
    Q_PROPERTY(bool showRestartProxyHint READ ShowRestartProxyHint NOTIFY changed)
    Q_PROPERTY(bool canRunBatch READ CanRunBatch NOTIFY changed)
    Q_PROPERTY(bool isCheckingUpdates READ IsCheckingUpdates NOTIFY changed)
    Q_PROPERTY(bool isUpdatingAll READ IsUpdatingAll NOTIFY changed)
    Q_PROPERTY(bool hasAnyScripts READ HasAnyScripts NOTIFY changed)
    Q_PROPERTY(bool hasCoreScript READ HasCoreScript NOTIFY changed)
    Q_PROPERTY(bool hasLastUpdateCheckSummary READ HasLastUpdateCheckSummary NOTIFY changed)
    Q_PROPERTY(QString lastUpdateCheckSummary READ LastUpdateCheckSummary NOTIFY changed)
    // The add-and-inspect dialog while one is open (null otherwise), with its buttons.
    Q_PROPERTY(QObject* inspector READ Inspector NOTIFY inspectorChanged)
    Q_PROPERTY(bool inspectorIsAddMode READ InspectorIsAddMode NOTIFY inspectorChanged)
    // The workshop dialog while it is open (null otherwise).
    Q_PROPERTY(QObject* store READ Store NOTIFY storeChanged)
public:
    explicit ScriptPageAdapter(std::shared_ptr<ScriptPageViewModel> viewModel, QObject* parent = nullptr);
    ~ScriptPageAdapter() override;

    QAbstractItemModel* Rows() { return rows_; }
    QStringList FilterTabs() const;
    QString SearchText() const;
    void SetSearchText(const QString& text);
    int SelectedFilterIndex() const;
    void SetSelectedFilterIndex(int index);
    QString TotalCountText() const;
    QString EnabledCountText() const;
    QString UpdatesCountText() const;
    bool HasAvailableUpdates() const;
    QString UpdateBannerMessage() const;
    bool IsCompletelyEmpty() const;
    bool IsFilteredEmpty() const;
    bool ShowRestartProxyHint() const;
    bool CanRunBatch() const;
    bool IsCheckingUpdates() const;
    bool IsUpdatingAll() const;
    bool HasAnyScripts() const;
    bool HasCoreScript() const;
    bool HasLastUpdateCheckSummary() const;
    QString LastUpdateCheckSummary() const;
    QObject* Inspector() const;
    bool InspectorIsAddMode() const;
    QObject* Store() const;

    // The UI text of a key.
    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE void addScript();
    Q_INVOKABLE void checkAllUpdates();
    Q_INVOKABLE void updateAll();
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void clearFilter();
    Q_INVOKABLE void setRowEnabled(int row, bool enabled);
    // The actions of one row; each acts on the row's own script.
    Q_INVOKABLE void updateRow(int row);
    Q_INVOKABLE void inspectRow(int row);
    Q_INVOKABLE void checkRow(int row);
    Q_INVOKABLE void refreshRow(int row);
    Q_INVOKABLE void copyRowLink(int row);
    Q_INVOKABLE void deleteRow(int row);
    Q_INVOKABLE void editRow(int row);
    Q_INVOKABLE void openScriptStore();
    Q_INVOKABLE void installCoreScript();
    Q_INVOKABLE void closeStore();
    // The content height of the add-and-inspect and workshop dialogs in a host window this high.
    Q_INVOKABLE static double inspectDialogHeight(double hostHeight);
    Q_INVOKABLE static double storeDialogHeight(double hostHeight);
    // Closes the open add-and-inspect dialog: 1 confirmed, 0 cancelled or closed.
    Q_INVOKABLE void closeInspector(int result);

signals:
    void changed();
    void inspectorChanged();
    void inspectorClosed(int result);
    void storeChanged();
    void storeClosed();

private:
    std::shared_ptr<ScriptItemViewModel> RowItem(int row) const;
    QCoro::Task<bool> ShowInspectDialogCoreAsync(std::shared_ptr<ScriptAddAndInspectViewModel> inspector);
    QCoro::Task<> ShowScriptStoreDialogCoreAsync(std::shared_ptr<ScriptStorePageViewModel> store);
    void WatchRows();
    void ForgetRows();

    std::shared_ptr<ScriptPageViewModel> viewModel_;
    ScriptRowsModel* rows_;
    std::size_t token_ = 0;
    std::vector<std::pair<std::shared_ptr<ScriptItemViewModel>, std::size_t>> rowTokens_;
    std::shared_ptr<ScriptAddAndInspectViewModel> inspectorModel_;
    ScriptInspectorAdapter* inspector_ = nullptr;
    // What the shown dialog closed with (its closing signal carries it too).
    int inspectorResult_ = 0;
    QObject* store_ = nullptr;
};

// The script settings pane: the feature switches, the injection scope and its rules, the tester
// and the quick links.
class ScriptSettingsAdapter final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnableScript READ IsEnableScript WRITE SetIsEnableScript NOTIFY changed)
    Q_PROPERTY(
        bool isAutoCheckScriptUpdate READ IsAutoCheckScriptUpdate WRITE SetIsAutoCheckScriptUpdate NOTIFY changed)
    Q_PROPERTY(bool onlyEnableProxyScript READ OnlyEnableProxyScript WRITE SetOnlyEnableProxyScript NOTIFY changed)
    Q_PROPERTY(bool isScopeAll READ IsScopeAll WRITE SetIsScopeAll NOTIFY changed)
    Q_PROPERTY(bool isScopeSelected READ IsScopeSelected WRITE SetIsScopeSelected NOTIFY changed)
    Q_PROPERTY(bool presetSteamBrowser READ PresetSteamBrowser WRITE SetPresetSteamBrowser NOTIFY changed)
    Q_PROPERTY(bool presetChrome READ PresetChrome WRITE SetPresetChrome NOTIFY changed)
    Q_PROPERTY(bool presetEdge READ PresetEdge WRITE SetPresetEdge NOTIFY changed)
    Q_PROPERTY(bool isScopeEmptyWarning READ IsScopeEmptyWarning NOTIFY changed)
    Q_PROPERTY(QString scopeSummary READ ScopeSummary NOTIFY changed)
    Q_PROPERTY(QStringList customUserAgents READ CustomUserAgents NOTIFY changed)
    Q_PROPERTY(bool hasCustomUserAgents READ HasCustomUserAgents NOTIFY changed)
    Q_PROPERTY(QString newCustomUserAgent READ NewCustomUserAgent WRITE SetNewCustomUserAgent NOTIFY changed)
    Q_PROPERTY(bool hasCustomUserAgentError READ HasCustomUserAgentError NOTIFY changed)
    Q_PROPERTY(QString customUserAgentError READ CustomUserAgentError NOTIFY changed)
    Q_PROPERTY(QString testUserAgentInput READ TestUserAgentInput WRITE SetTestUserAgentInput NOTIFY changed)
    Q_PROPERTY(bool hasTestUserAgentInput READ HasTestUserAgentInput NOTIFY changed)
    Q_PROPERTY(bool testUserAgentMatched READ TestUserAgentMatched NOTIFY changed)
    Q_PROPERTY(QString testUserAgentResultText READ TestUserAgentResultText NOTIFY changed)
    Q_PROPERTY(QString scriptCatHome READ ScriptCatHome CONSTANT)
    Q_PROPERTY(QString greasyForkHome READ GreasyForkHome CONSTANT)
public:
    explicit ScriptSettingsAdapter(std::shared_ptr<ScriptSettingsViewModel> viewModel, QObject* parent = nullptr);
    ~ScriptSettingsAdapter() override;

    bool IsEnableScript() const;
    void SetIsEnableScript(bool value);
    bool IsAutoCheckScriptUpdate() const;
    void SetIsAutoCheckScriptUpdate(bool value);
    bool OnlyEnableProxyScript() const;
    void SetOnlyEnableProxyScript(bool value);
    bool IsScopeAll() const;
    void SetIsScopeAll(bool value);
    bool IsScopeSelected() const;
    void SetIsScopeSelected(bool value);
    bool PresetSteamBrowser() const;
    void SetPresetSteamBrowser(bool value);
    bool PresetChrome() const;
    void SetPresetChrome(bool value);
    bool PresetEdge() const;
    void SetPresetEdge(bool value);
    bool IsScopeEmptyWarning() const;
    QString ScopeSummary() const;
    QStringList CustomUserAgents() const;
    bool HasCustomUserAgents() const;
    QString NewCustomUserAgent() const;
    void SetNewCustomUserAgent(const QString& text);
    bool HasCustomUserAgentError() const;
    QString CustomUserAgentError() const;
    QString TestUserAgentInput() const;
    void SetTestUserAgentInput(const QString& text);
    bool HasTestUserAgentInput() const;
    bool TestUserAgentMatched() const;
    QString TestUserAgentResultText() const;
    QString ScriptCatHome() const;
    QString GreasyForkHome() const;

    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE void addCustomUserAgent();
    Q_INVOKABLE void removeCustomUserAgent(const QString& rule);
    Q_INVOKABLE void fillSampleUserAgent(const QString& kind);
    Q_INVOKABLE void resetScope();
    Q_INVOKABLE void openScriptCat();
    Q_INVOKABLE void openGreasyFork();
    Q_INVOKABLE void openScriptStore();
    Q_INVOKABLE void openScriptsDirectory();

signals:
    void changed();

private:
    std::shared_ptr<ScriptSettingsViewModel> viewModel_;
    std::size_t token_ = 0;
};

class ScriptStoreAdapter final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* rows READ Rows CONSTANT)
    Q_PROPERTY(QStringList filterTabs READ FilterTabs CONSTANT)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY changed)
    Q_PROPERTY(int selectedFilterIndex READ SelectedFilterIndex WRITE SetSelectedFilterIndex NOTIFY changed)
    Q_PROPERTY(QString countSummary READ CountSummary NOTIFY changed)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY changed)
    Q_PROPERTY(bool hasError READ HasError NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ ErrorMessage NOTIFY changed)
    Q_PROPERTY(bool showEmptyState READ ShowEmptyState NOTIFY changed)
    Q_PROPERTY(bool hasActiveFilter READ HasActiveFilter NOTIFY changed)
public:
    explicit ScriptStoreAdapter(std::shared_ptr<ScriptStorePageViewModel> viewModel, QObject* parent = nullptr);
    ~ScriptStoreAdapter() override;

    QAbstractItemModel* Rows() { return rows_; }
    QStringList FilterTabs() const;
    QString SearchText() const;
    void SetSearchText(const QString& text);
    int SelectedFilterIndex() const;
    void SetSelectedFilterIndex(int index);
    QString CountSummary() const;
    bool IsLoading() const;
    bool HasError() const;
    QString ErrorMessage() const;
    bool ShowEmptyState() const;
    bool HasActiveFilter() const;

    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void download(int row);
    Q_INVOKABLE void clearFilter();
    // The row's script page in the browser (web addresses only).
    Q_INVOKABLE void openSource(int row);

signals:
    void changed();

private:
    std::shared_ptr<ScriptStorePageViewModel> viewModel_;
    ScriptRowsModel* rows_;
    std::size_t token_ = 0;
};

// The add-and-inspect dialog: the address card (paste, fetch, a local file, the script sites),
// and what the script will do before it is installed - its summary, warnings, rules,
// permissions, requires, links and raw header - with the two install options. The script's texts
// are shown cut and its lists as their first entries (ScriptViewModels.h), however long its
// author made them; the raw header is copied whole.
class ScriptInspectorAdapter final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString dialogTitle READ DialogTitle NOTIFY changed)
    Q_PROPERTY(bool isAddMode READ IsAddMode CONSTANT)
    Q_PROPERTY(bool showUrlInputBar READ ShowUrlInputBar CONSTANT)
    Q_PROPERTY(QString urlInput READ UrlInput WRITE SetUrlInput NOTIFY changed)
    Q_PROPERTY(bool showReadyHint READ ShowReadyHint NOTIFY changed)
    Q_PROPERTY(bool isBusy READ IsBusy NOTIFY changed)
    Q_PROPERTY(bool hasError READ HasError NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ ErrorMessage NOTIFY changed)
    Q_PROPERTY(bool hasResult READ HasResult NOTIFY changed)
    Q_PROPERTY(QString scriptIconUrl READ ScriptIconUrl NOTIFY changed)
    Q_PROPERTY(QString scriptName READ ScriptName NOTIFY changed)
    Q_PROPERTY(QString scriptVersion READ ScriptVersion NOTIFY changed)
    Q_PROPERTY(QString scriptAuthor READ ScriptAuthor NOTIFY changed)
    Q_PROPERTY(QString scriptAuthorLine READ ScriptAuthorLine NOTIFY changed)
    Q_PROPERTY(bool hasDescription READ HasDescription NOTIFY changed)
    Q_PROPERTY(QString scriptDescription READ ScriptDescription NOTIFY changed)
    Q_PROPERTY(QString sourceOriginLabel READ SourceOriginLabel NOTIFY changed)
    Q_PROPERTY(bool isUpgradeOrReplace READ IsUpgradeOrReplace NOTIFY changed)
    Q_PROPERTY(QString installModeBadge READ InstallModeBadge NOTIFY changed)
    Q_PROPERTY(QString sizeDisplay READ SizeDisplay NOTIFY changed)
    Q_PROPERTY(QString runAt READ RunAt NOTIFY changed)
    Q_PROPERTY(bool hasHomepageUrl READ HasHomepageUrl NOTIFY changed)
    Q_PROPERTY(QString homepageUrl READ HomepageUrl NOTIFY changed)
    Q_PROPERTY(bool hasDownloadUrl READ HasDownloadUrl NOTIFY changed)
    Q_PROPERTY(QString downloadUrl READ DownloadUrl NOTIFY changed)
    Q_PROPERTY(bool hasUpdateUrl READ HasUpdateUrl NOTIFY changed)
    Q_PROPERTY(QString updateUrl READ UpdateUrl NOTIFY changed)
    Q_PROPERTY(bool hasHeaderPreview READ HasHeaderPreview NOTIFY changed)
    Q_PROPERTY(QString headerPreview READ HeaderPreview NOTIFY changed)
    Q_PROPERTY(bool hasWarnings READ HasWarnings NOTIFY changed)
    Q_PROPERTY(QVariantList warnings READ Warnings NOTIFY changed)
    Q_PROPERTY(bool hasMatchRules READ HasMatchRules NOTIFY changed)
    Q_PROPERTY(int matchRulesCount READ MatchRulesCount NOTIFY changed)
    Q_PROPERTY(QStringList matchRules READ MatchRules NOTIFY changed)
    Q_PROPERTY(bool hasExcludeRules READ HasExcludeRules NOTIFY changed)
    Q_PROPERTY(int excludeRulesCount READ ExcludeRulesCount NOTIFY changed)
    Q_PROPERTY(QStringList excludeRules READ ExcludeRules NOTIFY changed)
    Q_PROPERTY(bool hasPermissions READ HasPermissions NOTIFY changed)
    Q_PROPERTY(bool hasGrants READ HasGrants NOTIFY changed)
    Q_PROPERTY(QStringList grants READ Grants NOTIFY changed)
    Q_PROPERTY(bool hasConnects READ HasConnects NOTIFY changed)
    Q_PROPERTY(QStringList connects READ Connects NOTIFY changed)
    Q_PROPERTY(bool hasRequires READ HasRequires NOTIFY changed)
    Q_PROPERTY(int requiresCount READ RequiresCount NOTIFY changed)
    Q_PROPERTY(QStringList requires READ Requires NOTIFY changed)
    Q_PROPERTY(QString matchRulesMore READ MatchRulesMore NOTIFY changed)
    Q_PROPERTY(QString excludeRulesMore READ ExcludeRulesMore NOTIFY changed)
    Q_PROPERTY(QString grantsMore READ GrantsMore NOTIFY changed)
    Q_PROPERTY(QString connectsMore READ ConnectsMore NOTIFY changed)
    Q_PROPERTY(QString requiresMore READ RequiresMore NOTIFY changed)
    Q_PROPERTY(QString confirmButtonText READ ConfirmButtonText NOTIFY changed)
    Q_PROPERTY(bool canConfirmInstall READ CanConfirmInstall NOTIFY changed)
    Q_PROPERTY(bool enableAfterAdd READ EnableAfterAdd WRITE SetEnableAfterAdd NOTIFY changed)
    Q_PROPERTY(bool compileRequires READ CompileRequires WRITE SetCompileRequires NOTIFY changed)
public:
    explicit ScriptInspectorAdapter(std::shared_ptr<ScriptAddAndInspectViewModel> viewModel, QObject* parent = nullptr);
    ~ScriptInspectorAdapter() override;

    QString DialogTitle() const;
    bool IsAddMode() const;
    bool ShowUrlInputBar() const;
    QString UrlInput() const;
    void SetUrlInput(const QString& text);
    bool ShowReadyHint() const;
    bool IsBusy() const;
    bool HasError() const;
    QString ErrorMessage() const;
    // The summary and the rules exist only with a result: while a script is still being read,
    // or when reading it failed, there is nothing of it to show.
    bool HasResult() const;
    QString ScriptIconUrl() const;
    QString ScriptName() const;
    QString ScriptVersion() const;
    QString ScriptAuthor() const;
    QString ScriptAuthorLine() const;
    bool HasDescription() const;
    QString ScriptDescription() const;
    QString SourceOriginLabel() const;
    bool IsUpgradeOrReplace() const;
    QString InstallModeBadge() const;
    QString SizeDisplay() const;
    QString RunAt() const;
    bool HasHomepageUrl() const;
    QString HomepageUrl() const;
    bool HasDownloadUrl() const;
    QString DownloadUrl() const;
    bool HasUpdateUrl() const;
    QString UpdateUrl() const;
    bool HasHeaderPreview() const;
    QString HeaderPreview() const;
    bool HasWarnings() const;
    // Each warning as {severity: 0 info, 1 warning, 2 critical; isWarning; isCritical; title; detail}.
    QVariantList Warnings() const;
    bool HasMatchRules() const;
    int MatchRulesCount() const;
    QStringList MatchRules() const;
    bool HasExcludeRules() const;
    int ExcludeRulesCount() const;
    QStringList ExcludeRules() const;
    bool HasPermissions() const;
    bool HasGrants() const;
    QStringList Grants() const;
    bool HasConnects() const;
    QStringList Connects() const;
    bool HasRequires() const;
    int RequiresCount() const;
    QStringList Requires() const;
    // "… and {n} more" past the entries a list shows, empty for a list shown whole.
    QString MatchRulesMore() const;
    QString ExcludeRulesMore() const;
    QString GrantsMore() const;
    QString ConnectsMore() const;
    QString RequiresMore() const;
    QString ConfirmButtonText() const;
    bool CanConfirmInstall() const;
    bool EnableAfterAdd() const;
    void SetEnableAfterAdd(bool value);
    bool CompileRequires() const;
    void SetCompileRequires(bool value);

    Q_INVOKABLE QString text(const QString& key) const;
    // The commands of the address card.
    Q_INVOKABLE void pasteUrl();
    Q_INVOKABLE void inspectUrl();
    Q_INVOKABLE void pickLocalFile();
    Q_INVOKABLE void openScriptStore();
    Q_INVOKABLE void openScriptCat();
    Q_INVOKABLE void openGreasyFork();
    // The buttons of the summary and the links.
    Q_INVOKABLE void openBrowser(const QString& address);
    Q_INVOKABLE void copyToClipboard(const QString& text);
    // The raw header, whole, to the clipboard; the links, whole (the dialog shows their start),
    // to the browser or the clipboard.
    Q_INVOKABLE void copyHeader();
    Q_INVOKABLE void openHomepage();
    Q_INVOKABLE void copyDownloadUrl();
    Q_INVOKABLE void copyUpdateUrl();

signals:
    void changed();

private:
    std::shared_ptr<ScriptAddAndInspectViewModel> viewModel_;
    std::size_t token_ = 0;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
