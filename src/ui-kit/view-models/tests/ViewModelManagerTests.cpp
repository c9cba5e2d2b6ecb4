// SPDX-License-Identifier: GPL-3.0-or-later
// The view-model manager: one live view model per type, the state of a disposed single-instance
// view model carried over to the next one, disposal that runs once and leaves other view models
// alone; and the navigation item's activation event and sub-menu flag.
#include "ui-kit/view-models/ViewModelManager.h"

#include "common/base/serialization/CompactReader.h"
#include "common/base/serialization/CompactWriter.h"
#include "common/base/system/Exceptions.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {
namespace {

// A page whose chosen language is its own state, carried by the binary form.
class LanguagePage : public MenuItemViewModel
{
public:
    // Only view models that answer true here are shared and preserved by the manager; PlainPage
    // below does not override it.
    bool IsSingleInstance() const override { return true; }
    QString Name() const override { return QStringLiteral("Settings"); }
    QString SelectLanguage;
    // Each construction takes the next number, so two pages can be told apart by more than their
    // address.
    int Built = ++Constructed;
    static inline int Constructed = 0;

    void WritePreservedState(Veyra::Common::CompactWriter& writer) const override
    {
        // The base writes its part first, and ReadPreservedState reads in the same order; a value
        // added to one method needs its counterpart at the same place in the other.
        MenuItemViewModel::WritePreservedState(writer);
        writer.WriteString(SelectLanguage.toStdString());
    }
    void ReadPreservedState(Veyra::Common::CompactReader& reader) override
    {
        MenuItemViewModel::ReadPreservedState(reader);
        SelectLanguage = QString::fromStdString(reader.ReadString().value_or(std::string()));
    }
};

class PlainPage : public MenuItemViewModel
{
public:
    int Written = 0;
    void WritePreservedState(Veyra::Common::CompactWriter& writer) const override
    {
        // The counter has to change inside a const method, hence the cast; this is defined only
        // because the object in the test is not itself const.
        ++const_cast<PlainPage*>(this)->Written;
        MenuItemViewModel::WritePreservedState(writer);
    }
};

struct ManagerFixture : ::testing::Test {
    ViewModelManager Manager;
    ManagerFixture() { IViewModelManager::SetInstance(&Manager); }
    // This body runs before the member Manager is destroyed, so the static instance never points
    // at a dead manager.
    ~ManagerFixture() override { IViewModelManager::SetInstance(nullptr); }
};

TEST_F(ManagerFixture, ADisposedSingleInstanceComesBackWithItsState)
{
    const auto first = Manager.Get<LanguagePage>();
    EXPECT_EQ(Manager.Get<LanguagePage>(), first); // one live instance per type
    first->SelectLanguage = QStringLiteral("zh-CN");
    first->Badge = 3;
    first->IsSelected = true;
    first->SetPageType(QStringLiteral("SettingsPage"));
    first->Dispose();
    EXPECT_TRUE(first->Disposed());
    EXPECT_TRUE(Manager.HasPreservedState(typeid(LanguagePage)));

    const auto next = Manager.Get<LanguagePage>();
    // The comparison means something because first is still held, so its address cannot have been
    // reused for the new page.
    ASSERT_NE(next, first);
    EXPECT_NE(next->Built, first->Built);
    EXPECT_EQ(next->SelectLanguage, QStringLiteral("zh-CN"));
    EXPECT_EQ(next->Badge, 3);
    EXPECT_TRUE(next->IsSelected);
    EXPECT_EQ(next->PageType(), QStringLiteral("SettingsPage"));
    EXPECT_FALSE(next->Disposed());
    // Rebuilding uses up the preserved state; the Get that follows returns the live page and
    // restores nothing.
    EXPECT_FALSE(Manager.HasPreservedState(typeid(LanguagePage)));
    EXPECT_EQ(Manager.Get<LanguagePage>(), next);
}

TEST_F(ManagerFixture, DisposalRunsOnceAndLeavesOtherViewModelsAlone)
{
    const auto kept = Manager.Get<LanguagePage>();
    PlainPage plain; // not single-instance: the manager never hears of it
    plain.Dispose();
    plain.Dispose();
    EXPECT_TRUE(plain.Disposed());
    // Zero writes after two disposals: without IsSingleInstance no state is asked for.
    EXPECT_EQ(plain.Written, 0);
    EXPECT_FALSE(Manager.HasPreservedState(typeid(PlainPage)));
    EXPECT_EQ(Manager.Get<LanguagePage>(), kept);

    kept->SelectLanguage = QStringLiteral("en");
    kept->Dispose();
    kept->SelectLanguage = QStringLiteral("ja"); // after disposal: not preserved again
    kept->Dispose();
    // The first disposal stored "en"; had the second one written again, this would read "ja".
    EXPECT_EQ(Manager.Get<LanguagePage>()->SelectLanguage, QStringLiteral("en"));
}

TEST_F(ManagerFixture, NoViewModelToRebuildIntoFailsAndStoresNothing)
{
    Manager.Get<LanguagePage>()->Dispose();
    // The factory yields a null pointer, so there is no object to read the state into.
    EXPECT_THROW(Manager.Get<LanguagePage>([] { return std::shared_ptr<LanguagePage>(); }),
                 Veyra::Common::ArgumentNullException);
    // The failed rebuild must not use up the state, so that a later Get can still restore it.
    EXPECT_TRUE(Manager.HasPreservedState(typeid(LanguagePage)));
}

TEST(ViewModelManagerTest, ADisposalWithoutAManagerIsLoggedAndStillRuns)
{
    IViewModelManager::SetInstance(nullptr);
    LanguagePage page;
    page.Dispose();
    EXPECT_TRUE(page.Disposed());
}

TEST(ItemViewModelTest, EachActivationRecordsThePageAndTheSubMenuFlagNeedsEntries)
{
    std::vector<std::pair<QString, QString>> events;
    ItemViewModel::SetEventSink([&events](const QString& name, const std::map<QString, QString>& properties) {
        events.emplace_back(name, properties.at(QStringLiteral("PageName")));
    });
    LanguagePage page;
    EXPECT_TRUE(page.IsFirstActivation());
    page.Activation();
    page.Activation(); // already active: nothing more
    EXPECT_FALSE(page.IsFirstActivation());
    page.Deactivation();
    EXPECT_TRUE(page.IsDeactivation());
    page.Activation();
    EXPECT_FALSE(page.IsDeactivation());
    // The sink is static and holds a reference to the local events, so it has to be cleared before
    // this test returns.
    ItemViewModel::SetEventSink(nullptr);
    // Three activations give two events: the first one and the one after Deactivation. The second
    // call found the page already active.
    const std::vector<std::pair<QString, QString>> expected(
        2, {QStringLiteral("PageActivation"), QStringLiteral("Settings")});
    EXPECT_EQ(events, expected);

    EXPECT_FALSE(page.IsTaskBarSubMenu()); // the flag is set, but there is no sub-menu
    page.MenuItems.push_back(std::make_shared<PlainPage>());
    EXPECT_TRUE(page.IsTaskBarSubMenu());
    page.SetIsTaskBarSubMenu(false);
    EXPECT_FALSE(page.IsTaskBarSubMenu());
}

} // namespace
} // namespace Veyra::Zentrix::Client
