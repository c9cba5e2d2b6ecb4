// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point of modules that use Qt: runs the tests inside a
// QCoreApplication on the main thread, and turns qCritical and qFatal into
// test failures so that a complaint from Qt never passes unnoticed.
#include <QCoreApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

void FailOnCritical(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        ADD_FAILURE_AT(context.file ? context.file : "<qt>", context.line) << text.constData();
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(FailOnCritical);
    return RUN_ALL_TESTS();
}
