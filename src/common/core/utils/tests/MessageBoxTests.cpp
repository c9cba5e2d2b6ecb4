// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/MessageBox.h"

#include "common/base/system/Exceptions.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;

// Checks that a bad argument is reported by its parameter name before the presenter is called, and
// that a valid call reaches the presenter once and returns its answer. A counting presenter stands
// in for the real box. The closing table checks the default button flag on its own.
TEST(MessageBoxTests, ArgumentsAreCheckedBeforeAnythingIsShown)
{
    int shown = 0;
    MessageBoxRequest last;
    MessageBox::SetPresenter([&](const MessageBoxRequest& request) {
        ++shown;
        last = request;
        return MessageBoxResult::No;
    });
    // Without the explicit failure, a call that throws nothing would pass unnoticed.
    const auto failsFor = [](auto&& call, const char* parameter) {
        try {
            call();
            ADD_FAILURE() << "no failure for " << parameter;
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), parameter);
        }
    };
    failsFor([] { MessageBox::ShowCore(false, {}, {}, 2, 16, 0, 0); }, "button");
    failsFor([] { MessageBox::ShowCore(false, {}, {}, 0, 17, 0, 0); }, "icon");
    failsFor([] { MessageBox::ShowCore(false, {}, {}, 0, 16, 3, 0); }, "defaultResult");
    failsFor([] { MessageBox::ShowCore(false, {}, {}, 0, 16, 0, 0x40000); }, "options");
    // The same option is accepted in the call below, where the first argument is false.
    EXPECT_THROW(MessageBox::ShowCore(true, {}, {}, 0, 16, 0, 0x200000), ArgumentException);
    EXPECT_EQ(shown, 0);

    EXPECT_EQ(MessageBox::ShowCore(false, QStringLiteral("t"), QStringLiteral("Error"), 3, 16, 7, 0x200000),
              MessageBoxResult::No);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(last.DefaultButtonFlag, 0x100);
    EXPECT_EQ(last.Caption, QStringLiteral("Error"));
    // The presenter holds references to locals of this test, so it must not stay installed.
    MessageBox::SetPresenter({});

    // The flag follows the button's position: Cancel is third in YesNoCancel (0x200) but second in
    // OKCancel (0x100). A first button, or a result the box does not offer, gives 0.
    const std::tuple<MessageBoxButton, MessageBoxResult, int> flags[] = {
        {MessageBoxButton::YesNoCancel, MessageBoxResult::Cancel, 0x200},
        {MessageBoxButton::YesNoCancel, MessageBoxResult::No, 0x100},
        {MessageBoxButton::OKCancel, MessageBoxResult::Cancel, 0x100},
        {MessageBoxButton::YesNo, MessageBoxResult::No, 0x100},
        {MessageBoxButton::OK, MessageBoxResult::Cancel, 0},
        {MessageBoxButton::YesNo, MessageBoxResult::Yes, 0},
    };
    for (const auto& [button, result, flag] : flags) {
        EXPECT_EQ(MessageBox::DefaultButtonFlag(button, result), flag);
    }
}
