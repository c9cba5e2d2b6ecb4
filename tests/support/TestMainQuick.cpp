// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point of the Qt Quick view tests: views need a GUI application; the offscreen
// platform serves, drawing in software.
#include <QGuiApplication>

#include <gtest/gtest.h>

// The scene graph keeps its textures and images for the life of the process and frees none of
// them at exit; the leak checker of the sanitizer build is told so for Qt's own libraries only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Quick.so\nleak:libQt6Gui.so\nleak:libQt6Qml.so\n";
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
