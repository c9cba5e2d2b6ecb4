// SPDX-License-Identifier: GPL-3.0-or-later
// The base of a test suite on the private X server of TestDisplay.h: one server per suite, and
// for each test a connection of the test's own to it. A test is skipped when this machine cannot
// start the server; a derived SetUp returns when IsSkipped().
#pragma once

#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace Veyra::Zentrix::Client::WindowTools::Testing {

class X11TestSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { display_ = new TestDisplay(); }
    static void TearDownTestSuite()
    {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override
    {
        if (!display_->Ok())
            GTEST_SKIP() << "no test display: " << display_->Failure();
        c_ = xcb_connect(display_->Name().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c_));
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    void TearDown() override
    {
        if (c_)
            xcb_disconnect(c_);
        c_ = nullptr;
    }

    static inline TestDisplay* display_ = nullptr;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

} // namespace Veyra::Zentrix::Client::WindowTools::Testing
