// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/view-models/Dialogs.h"

#include "host/settings/SettingsEnums.h"

#include <gtest/gtest.h>

#include <set>

namespace Veyra::Zentrix::Client {
namespace {

// A task dialog that answers as told and records what it showed.
class FakePresenter final : public IDialogPresenter
{
public:
    bool confirm = true;
    bool tick = false;
    int shown = 0;
    // Both snapshots describe the latest call only, and they stay false if no dialog was shown.
    bool lastCancelButton = false;
    bool lastShowedCheckBox = false;

    bool ShowTaskDialog(DialogWindowViewModel& viewModel, const QString&, const QString&, bool cancelButton) override
    {
        ++shown;
        lastCancelButton = cancelButton;
        lastShowedCheckBox = viewModel.IsShowRememberChoose;
        // The tick is written back even when the answer is a refusal, so it is up to MessageBox to
        // combine the two before it remembers anything.
        viewModel.RememberChoose = tick;
        return confirm;
    }
};

// An in-memory set of remembered keys. The callbacks from Store() capture this object's address,
// so it must outlive the MessageBox using them; the tests declare it first for that reason.
struct FakeStore {
    std::set<DontPromptType> keys;
    int lookups = 0;
    DontPromptStore Store()
    {
        // The first callback answers whether a key is remembered and counts each query; the second
        // stores a key and leaves the count alone.
        return {[this](DontPromptType key) {
                    ++lookups;
                    return keys.contains(key);
                },
                [this](DontPromptType key) { keys.insert(key); }};
    }
};

TEST(MessageBoxTest, AConfirmedTickedBoxIsNotShownAgain)
{
    FakePresenter presenter;
    FakeStore store;
    MessageBox box(presenter, nullptr, store.Store());
    presenter.tick = true;
    EXPECT_EQ(box.Show(QStringLiteral("Reset?"), {}, MessageBoxButton::OKCancel, MessageBoxImage::Warning,
                       DontPromptType::ResetHostsFile),
              MessageBoxResult::OK);
    EXPECT_TRUE(presenter.lastShowedCheckBox);
    EXPECT_TRUE(presenter.lastCancelButton);
    EXPECT_TRUE(store.keys.contains(DontPromptType::ResetHostsFile));

    presenter.confirm = false; // would cancel, but is not asked
    EXPECT_EQ(box.Show(QStringLiteral("Reset?"), {}, MessageBoxButton::OKCancel, MessageBoxImage::Warning,
                       DontPromptType::ResetHostsFile),
              MessageBoxResult::OK);
    // The count stays at 1, so the second OK came from the stored key: a remembered prompt counts
    // as confirmed.
    EXPECT_EQ(presenter.shown, 1);
}

TEST(MessageBoxTest, OnlyAConfirmedTickedBoxRemembers)
{
    struct Case {
        bool confirm;
        bool tick;
        MessageBoxResult result;
    };
    // The two halves of the condition are tried separately: confirmed without a tick, then ticked
    // but cancelled. Neither may store the key, and the result must still follow the button
    // pressed.
    for (const Case c : {Case{true, false, MessageBoxResult::OK}, Case{false, true, MessageBoxResult::Cancel}}) {
        // Presenter and store are new for each case, so a key stored by one could not hide the
        // dialog in the next.
        FakePresenter presenter;
        presenter.confirm = c.confirm;
        presenter.tick = c.tick;
        FakeStore store;
        MessageBox box(presenter, nullptr, store.Store());
        EXPECT_EQ(box.Show(QStringLiteral("Donate?"), {}, MessageBoxButton::OKCancel, MessageBoxImage::None,
                           DontPromptType::Donate),
                  c.result);
        EXPECT_TRUE(store.keys.empty());
    }
}

TEST(MessageBoxTest, WithoutAKeyNoCheckBoxAndNoLookup)
{
    FakePresenter presenter;
    // The tick is set although no key is passed, which shows that a tick alone stores nothing.
    presenter.tick = true;
    FakeStore store;
    MessageBox box(presenter, nullptr, store.Store());
    // With the default arguments the box has only an OK button, which is why no cancel button is
    // expected below.
    EXPECT_EQ(box.Show(QStringLiteral("Done.")), MessageBoxResult::OK);
    EXPECT_FALSE(presenter.lastShowedCheckBox);
    EXPECT_FALSE(presenter.lastCancelButton);
    EXPECT_EQ(store.lookups, 0);
    EXPECT_TRUE(store.keys.empty());
}

TEST(MessageBoxTest, AServiceShowsEvenARememberedKey)
{
    class Service final : public IMessageBoxService
    {
    public:
        int shown = 0;
        MessageBoxImage icon = MessageBoxImage::None;
        MessageBoxResult Show(const QString&, const QString&, MessageBoxButton, MessageBoxImage image) override
        {
            ++shown;
            icon = image;
            // Cancel is returned on purpose: a remembered key would give OK, so the test can tell
            // which path produced the answer.
            return MessageBoxResult::Cancel;
        }
    } service;
    FakePresenter presenter;
    FakeStore store;
    // The key is remembered beforehand. Without a service this alone would answer OK and show
    // nothing; with one, the service is still asked and the presenter is bypassed.
    store.keys.insert(DontPromptType::Donate);
    MessageBox box(presenter, &service, store.Store());
    EXPECT_EQ(box.Show(QStringLiteral("Donate?"), {}, MessageBoxButton::OKCancel, MessageBoxImage::Error,
                       DontPromptType::Donate),
              MessageBoxResult::Cancel);
    EXPECT_EQ(service.shown, 1);
    EXPECT_EQ(service.icon, MessageBoxImage::Error);
    EXPECT_EQ(presenter.shown, 0);
}

TEST(TextBoxWindowViewModelTest, ValidationAndTheConfirmedValue)
{
    std::vector<QString> toasts;
    TextBoxWindowViewModel blankRefused;
    blankRefused.ShowToast = [&toasts](const QString& text, int) { toasts.push_back(text); };
    blankRefused.NullOrWhiteSpaceMessage = QStringLiteral("Enter a name");
    // Three spaces are not empty, but they count as blank, so the whitespace rule refuses them and
    // shows its message.
    blankRefused.Value = QStringLiteral("   ");
    EXPECT_FALSE(blankRefused.InputValidator());
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0], QStringLiteral("Enter a name"));

    TextBoxWindowViewModel emptyRefused;
    // The copied callback still refers to the same vector, so the toasts of both models add up.
    emptyRefused.ShowToast = blankRefused.ShowToast;
    emptyRefused.NullOrEmptyMessage = QStringLiteral("Required");
    emptyRefused.Value = QStringLiteral("   ");
    // Only the empty rule has a message here, so the same three spaces pass and no toast is added.
    EXPECT_TRUE(emptyRefused.InputValidator());
    emptyRefused.Value = QString();
    EXPECT_FALSE(emptyRefused.InputValidator());
    // Value can also hold nothing at all, which is refused just like an empty string.
    emptyRefused.Value.reset();
    EXPECT_FALSE(emptyRefused.InputValidator());
    // One toast from the blank value, one from the empty string and one from the missing value
    // make three.
    EXPECT_EQ(toasts.size(), 3U);

    FakePresenter presenter;
    TextBoxWindowViewModel untouched;
    // Confirming without typing gives an empty string, not a missing result, so callers can tell
    // it from a cancel.
    const auto confirmed = TextBoxWindowViewModel::ShowDialog(presenter, untouched);
    ASSERT_TRUE(confirmed);
    EXPECT_TRUE(confirmed->isEmpty());
    presenter.confirm = false;
    untouched.Value = QStringLiteral("typed");
    // Cancelling returns no value even though text was typed.
    EXPECT_FALSE(TextBoxWindowViewModel::ShowDialog(presenter, untouched));
}

TEST(DesktopFilePickerFileTypeFilterTest, PatternsThenMimeTypesThenIdentifiersPerItem)
{
    DesktopFilePickerFileTypeFilter filter;
    // The two nullopt fields add nothing to the result, so this item contributes just its one
    // pattern.
    filter.Items.push_back({QStringLiteral("Steam"), {QStringLiteral("steam.exe")}, std::nullopt, std::nullopt});
    EXPECT_EQ(filter.GetPlatformFileType(), QStringList{QStringLiteral("steam.exe")});
    filter.Items.push_back({QStringLiteral("Images"),
                            {QStringLiteral("*.png"), QStringLiteral("*.jpg")},
                            QStringList{QStringLiteral("image/png")},
                            QStringList{QStringLiteral("public.png")}});
    // Entries are grouped by item, not by kind: the first item's pattern, then the second item's
    // two patterns, its MIME type and its identifier, five in all.
    EXPECT_EQ(filter.GetPlatformFileType(),
              (QStringList{QStringLiteral("steam.exe"), QStringLiteral("*.png"), QStringLiteral("*.jpg"),
                           QStringLiteral("image/png"), QStringLiteral("public.png")}));
}

} // namespace
} // namespace Veyra::Zentrix::Client
