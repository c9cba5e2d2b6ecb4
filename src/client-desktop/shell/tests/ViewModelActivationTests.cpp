// SPDX-License-Identifier: GPL-3.0-or-later
// A page's view model is active while the page is shown, survives a take-away-and-put-back in
// one pass, and ends with the window; the typed page base keeps data context and view model in
// step.
#include "client-desktop/shell/ViewModelActivation.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

struct CountingViewModel : QObject, ViewModelBase {
    int activations = 0;
    int deactivations = 0;
    bool Activation() override
    {
        ++activations;
        return ViewModelBase::Activation();
    }
    bool Deactivation() override
    {
        ++deactivations;
        return ViewModelBase::Deactivation();
    }
};
struct OtherViewModel : QObject, ViewModelBase {
};

TEST(ViewModelActivationTest, APageMovedWithinOnePassKeepsItsViewModelActive)
{
    CountingViewModel model;
    ViewModelActivation page;
    page.SetViewModel(&model);
    EXPECT_FALSE(model.IsActive());
    page.Attached();
    EXPECT_EQ(model.activations, 1);
    page.Detached();
    page.Attached(); // put back before the loop ran
    QCoreApplication::processEvents();
    EXPECT_EQ(model.activations, 1);
    EXPECT_EQ(model.deactivations, 0);
    EXPECT_EQ(ViewModelActivation::CountOf(&model), 1);

    page.Detached();
    EXPECT_TRUE(model.IsActive()); // until the loop has run
    QCoreApplication::processEvents();
    EXPECT_EQ(model.deactivations, 1);
    EXPECT_EQ(ViewModelActivation::CountOf(&model), 0);

    // A window that closes ends its own activation and a page's pending one at once, once.
    ViewModelActivation window;
    window.SetViewModel(&model);
    window.Attached();
    page.Attached();
    page.Detached();
    window.WindowClosed();
    EXPECT_TRUE(model.IsActive());
    EXPECT_EQ(ViewModelActivation::CountOf(&model), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ViewModelActivation::CountOf(&model), 0);
    EXPECT_EQ(model.deactivations, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.deactivations, 2);
}

TEST(ViewModelActivationTest, AChangedViewModelEndsTheOldActivationAndStartsTheNew)
{
    CountingViewModel first;
    CountingViewModel second;
    ViewModelActivation page;
    page.Attached();
    page.SetViewModel(&first);
    page.SetViewModel(&second);
    EXPECT_EQ(first.deactivations, 1);
    EXPECT_TRUE(second.IsActive());
    page.WindowClosed();
    EXPECT_FALSE(second.IsActive());
}

TEST(TypedPageBaseTest, DataContextAndViewModelStayInStep)
{
    CountingViewModel shown;
    OtherViewModel parentContext;
    TypedPageBase<CountingViewModel> page;

    page.SetInheritedDataContext(&parentContext);
    EXPECT_EQ(page.ViewModel(), nullptr);
    EXPECT_EQ(page.DataContext(), &parentContext);

    page.SetViewModel(&shown);
    EXPECT_EQ(page.DataContext(), &shown);
    EXPECT_TRUE(page.HasLocalDataContext());

    // Another type set locally: the view model goes, and with it the local context.
    OtherViewModel stranger;
    page.SetDataContext(&stranger);
    EXPECT_EQ(page.ViewModel(), nullptr);
    EXPECT_FALSE(page.HasLocalDataContext());
    EXPECT_EQ(page.DataContext(), &parentContext);

    // The untyped setter refuses another type and changes nothing.
    page.SetViewModel(&shown);
    EXPECT_THROW(page.SetViewModelObject(&stranger), Veyra::Common::InvalidCastException);
    EXPECT_EQ(page.ViewModel(), &shown);
    page.SetViewModelObject(nullptr);
    EXPECT_EQ(page.ViewModel(), nullptr);
    EXPECT_EQ(page.DataContext(), &parentContext);

    // Shown: the page's view model is active.
    page.SetViewModel(&shown);
    page.Activation().Attached();
    EXPECT_TRUE(shown.IsActive());
    page.Activation().WindowClosed();
    EXPECT_FALSE(shown.IsActive());
}

} // namespace
} // namespace Veyra::Zentrix::Client
