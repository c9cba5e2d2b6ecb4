// SPDX-License-Identifier: GPL-3.0-or-later
// The task dialog's decisions: header, buttons and footer from the options, the footer behind
// its more-details button; which answers the
// closing check and the view model may refuse; the view model closing its own dialog.
#include "shell/shell/TaskDialog.h"

#include "ui-kit/texts/Strings.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

// Each test fills a TaskDialogOptions, builds a TaskDialog from it and reads the outcome back
// through the dialog's getters. This helper reduces the buttons to their result codes, so one list
// comparison covers which buttons exist and in what order. The footer test also switches the
// expanded state. The closing tests pair the dialog with a view model that counts how often it is
// asked, then close it from the outside and from the view model itself.
QList<int> ResultsOf(const TaskDialog& dialog)
{
    QList<int> results;
    for (const QVariant& button : dialog.Buttons()) {
        // A button map without a "result" key would read as 0, which no expected list holds, so
        // the comparison fails instead of passing over it.
        results.append(button.toMap().value(QStringLiteral("result")).toInt());
    }
    return results;
}

TEST(TaskDialogTest, OptionsShapeHeaderButtonsAndFooter)
{
    TaskDialogOptions options;
    options.Title = QStringLiteral("Title");
    options.ShowRetry = options.ShowConfirm = options.ShowCancel = true;
    options.ConfirmText = QStringLiteral("Install");
    options.RememberChoice = true;
    options.Wide = true;
    TaskDialog all(options, nullptr);
    EXPECT_EQ(all.Header(), QStringLiteral("Title")); // an empty header shows the title
    EXPECT_EQ(ResultsOf(all), QList<int>({5, 1, 2})); // Retry, Confirm, Cancel
    EXPECT_EQ(all.Buttons().at(1).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Install"));
    // The options give no text for Retry, so the dialog supplies one; its wording depends on the
    // language, so only its presence is checked.
    EXPECT_FALSE(all.Buttons().at(0).toMap().value(QStringLiteral("text")).toString().isEmpty());
    EXPECT_TRUE(all.ShowRememberChoice());
    // The whole list is compared, so Wide has to add this class and nothing else may come with it.
    EXPECT_EQ(all.StyleClasses(), QStringList{QStringLiteral("wide")});

    options.Header = QStringLiteral("Header");
    // ShowConfirm stays set from above, which is why the result 1 is the one left.
    options.ShowRetry = options.ShowCancel = false;
    // RememberChoice is still true here, so the hidden check box below can only be due to the
    // footer text.
    options.FooterText = QStringLiteral("Footer"); // wins over the check box
    TaskDialog some(options, nullptr);
    EXPECT_EQ(some.Header(), QStringLiteral("Header"));
    EXPECT_EQ(ResultsOf(some), QList<int>({1}));
    EXPECT_FALSE(some.ShowRememberChoice());
}

// A lone button acknowledges a notice: "OK" (确定), never the confirmation's "Yes"; beside
// Cancel it stays "Yes", and the caller's own text wins.
TEST(TaskDialogTest, ALoneButtonReadsOkAndAConfirmationYes)
{
    using Resources::Strings;
    // An empty ConfirmText stands for a caller that gave no text of its own; Cancel adds the
    // second button that turns a notice into a confirmation.
    struct Case {
        const char* Culture;
        bool Cancel;
        const char* ConfirmText;
        const char* Expected;
    };
    const Case cases[] = {{"en", false, "", "OK"},
                          {"en", true, "", "Yes"},
                          {"en", false, "Install", "Install"},
                          {"zh-CN", false, "", "\xe7\xa1\xae\xe5\xae\x9a"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Culture) + (c.Cancel ? " with Cancel" : " alone"));
        // The culture has to be set before the dialog is built and its button text read, because
        // the expected word depends on it.
        Strings::SetCulture(QLocale(QString::fromLatin1(c.Culture)));
        TaskDialogOptions options;
        options.ShowConfirm = true;
        options.ShowCancel = c.Cancel;
        options.ConfirmText = QString::fromUtf8(c.ConfirmText);
        TaskDialog dialog(options, nullptr);
        EXPECT_EQ(dialog.Buttons().at(0).toMap().value(QStringLiteral("text")).toString(),
                  QString::fromUtf8(c.Expected));
    }
    // The culture is shared by the whole process; without this reset the tests that follow would
    // run in the last row's zh-CN.
    Strings::SetCulture(std::nullopt);
}

TEST(TaskDialogTest, TheFooterShowsNeverAlwaysOrBehindMoreDetails)
{
    struct Case {
        TaskDialogFooterVisibility Visibility;
        // The first value is expected before SetFooterExpanded(true), the second after it. Only
        // Auto differs between the two: Never stays hidden when expanded, and Always needs no
        // expanding.
        bool ShownAtFirst, ShownExpanded;
    };
    const Case cases[] = {{TaskDialogFooterVisibility::Never, false, false},
                          {TaskDialogFooterVisibility::Auto, false, true},
                          {TaskDialogFooterVisibility::Always, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Visibility));
        TaskDialogOptions options;
        options.FooterText = QStringLiteral("The file is kept as hosts.lmr.bak");
        options.FooterVisibility = c.Visibility;
        TaskDialog dialog(options, nullptr);
        // Taken while the footer is closed, as the reference for the button's text changing on
        // opening and returning on closing.
        const QString collapsed = dialog.MoreDetailsText();
        EXPECT_EQ(dialog.FooterShown(), c.ShownAtFirst);
        dialog.SetFooterExpanded(true);
        EXPECT_EQ(dialog.FooterShown(), c.ShownExpanded);
        if (c.Visibility == TaskDialogFooterVisibility::Auto) {
            // "MoreInfo" while closed, "Retract" while open.
            EXPECT_NE(dialog.MoreDetailsText(), collapsed);
            dialog.SetFooterExpanded(false);
            EXPECT_EQ(dialog.MoreDetailsText(), collapsed);
            EXPECT_FALSE(dialog.FooterShown());
        }
    }
}

// A view model whose refusal the test switches on, and which counts each closing question put to
// it.
class VetoingViewModel : public WindowViewModel
{
public:
    bool Veto = false;
    int Asked = 0;
    void OnClosing(bool& cancel) override
    {
        ++Asked;
        // The incoming value is kept with an "or": a refusal already standing when the view model
        // is asked must not be undone by a view model that has no objection.
        cancel = cancel || Veto;
    }
};

TEST(TaskDialogTest, ClosingCheckViewModelVetoAndTheViewModelsOwnClose)
{
    // CheckKeepsOpen is what the closing check returns, Veto what the view model answers; Closes
    // and CheckAsked are the outcome expected from the two.
    struct Case {
        const char* Name;
        TaskDialogResult Answer;
        bool CheckKeepsOpen;
        bool Veto;
        bool Closes;
        bool CheckAsked;
    };
    // The Cancel and No rows set a check that would refuse, yet expect the dialog to close: those
    // answers must go past the check. The last row shows that a view model can still stop a
    // Cancel.
    const Case cases[] = {
        {"confirm, check passes", TaskDialogResult::OK, false, false, true, true},
        {"confirm, check refuses", TaskDialogResult::OK, true, false, false, true},
        {"retry, check refuses", TaskDialogResult::Retry, true, false, false, true},
        {"cancel never asks the check", TaskDialogResult::Cancel, true, false, true, false},
        {"no never asks the check", TaskDialogResult::No, true, false, true, false},
        {"the view model keeps it", TaskDialogResult::Cancel, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int checks = 0;
        TaskDialogOptions options;
        // Returning true keeps the dialog open, so true is the refusal here.
        options.ClosingCheck = [&](TaskDialogResult) {
            ++checks;
            return c.CheckKeepsOpen;
        };
        auto viewModel = std::make_shared<VetoingViewModel>();
        viewModel->Veto = c.Veto;
        TaskDialog dialog(options, viewModel);
        int finished = 0;
        QObject::connect(&dialog, &TaskDialog::finished, [&finished] { ++finished; });
        // close reports whether the dialog really closed, and a refused close must not emit
        // finished either.
        EXPECT_EQ(dialog.close(static_cast<int>(c.Answer)), c.Closes);
        EXPECT_EQ(finished, c.Closes ? 1 : 0);
        EXPECT_EQ(checks > 0, c.CheckAsked);
        // Asked exactly once in each row, including those where the check has already refused.
        EXPECT_EQ(viewModel->Asked, 1);
    }

    auto viewModel = std::make_shared<VetoingViewModel>();
    TaskDialog dialog(TaskDialogOptions{}, viewModel);
    // Building the dialog has to leave a callable in the view model's Close; the test stops here
    // if it did not, since the next line calls it.
    ASSERT_TRUE(viewModel->Close);
    // True from the view model arrives as the OK result.
    viewModel->Close(true);
    EXPECT_EQ(dialog.Result(), TaskDialogResult::OK);
    viewModel->Close(false); // finished already: nothing more
    EXPECT_EQ(dialog.Result(), TaskDialogResult::OK);
}

} // namespace
} // namespace Veyra::Zentrix::Client
