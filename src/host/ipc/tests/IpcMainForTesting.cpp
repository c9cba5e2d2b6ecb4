// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in main process for the tests: starts the elevated service (without elevation), prints
// its process id once it has connected, and then serves until it is killed.
#include "host/ipc/IPCMainProcessServiceImpl.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace Veyra::Zentrix::Client;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <lumora executable>\n", argv[0]);
        return 2;
    }
    auto hub = std::make_unique<IPCMainProcessServiceImpl>(std::make_shared<IpcServiceTable>());
    hub->SetStartWithoutElevationForTesting(true);
    hub->SetExecutableForTesting(QString::fromLocal8Bit(argv[1]));
    QString error;
    if (!hub->Run(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    QTimer::singleShot(0, [&hub] {
        [](IPCMainProcessServiceImpl* service) -> QCoro::Task<> {
            QString failure;
            IpcPeer* peer = co_await service->AdministratorAsync(&failure);
            if (peer == nullptr) {
                std::fprintf(stderr, "%s\n", qPrintable(failure));
                QCoreApplication::exit(4);
                co_return;
            }
            std::printf("%lld\n", static_cast<long long>(service->AdministratorProcess()->processId()));
            std::fflush(stdout);
        }(hub.get());
    });
    return app.exec();
}
