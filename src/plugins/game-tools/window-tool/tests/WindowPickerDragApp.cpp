// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the game window page on the current X display with the real window engine, for the test
// that drags the crosshair with XTest. It prints "ready <window> <x> <y>" with its X window and
// the crosshair's centre in that window's coordinates once the page is shown, then one line per event of the crosshair
// control: "drag-started", then "keyboard" once the crosshair holds the keyboard (its window is the active one and
// the control has the focus: only then does a key pressed now reach it), "cancelled" and "dropped <title of the
// selected window, or ->" (the drop's pick has run by then). Ends when its standard input closes.
#include "plugins/game-tools/window-tool/BorderlessGamePageViewModel.h"

#include "common/core/window-tools/WindowToolsController.h"

#include "PageView.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSocketNotifier>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

using Veyra::Zentrix::UI::ViewModels::BorderlessGamePageViewModel;

class Reporter final : public QObject
{
    Q_OBJECT
public:
    explicit Reporter(BorderlessGamePageViewModel& viewModel) : viewModel_(viewModel) {}
    std::function<void()> AfterDragStarted;

public slots:
    void DragStarted()
    {
        Say("drag-started");
        if (AfterDragStarted)
            AfterDragStarted();
    }
    void Cancelled() { Say("cancelled"); }
    void Dropped()
    {
        const QString title = viewModel_.HasSelectedWindow() ? viewModel_.SelectedTitle() : QStringLiteral("-");
        Say(("dropped " + title.toStdString()).c_str());
    }

private:
    static void Say(const char* line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
    BorderlessGamePageViewModel& viewModel_;
};

} // namespace

int main(int argc, char** argv)
{
    using namespace Veyra::Zentrix;
    QGuiApplication app(argc, argv);
    auto engine = std::make_shared<Client::WindowTools::WindowToolsController>(
        Client::WindowTools::WindowToolsController::Config{});
    BorderlessGamePageViewModel viewModel(engine, nullptr, {}, {}, {}, {});
    Reporter reporter(viewModel);

    QQuickView view;
    if (!UI::Testing::LoadGameWindowPage(view, &viewModel))
        return 1;
    auto* picker = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("windowPicker"));
    if (!picker) {
        std::fprintf(stderr, "no crosshair control on the page\n");
        return 1;
    }
    QObject::connect(picker, SIGNAL(dragStarted()), &reporter, SLOT(DragStarted()));
    // After each drag start, "keyboard" as soon as keys go to the crosshair: the window manager
    // may hand the window the focus only some time after the press that started the drag.
    bool awaitingKeyboard = false;
    const auto reportKeyboard = [&] {
        if (!awaitingKeyboard || !view.isActive() || !picker->hasActiveFocus())
            return;
        awaitingKeyboard = false;
        std::printf("keyboard\n");
        std::fflush(stdout);
    };
    QObject::connect(picker, &QQuickItem::activeFocusChanged, &app, reportKeyboard);
    QObject::connect(&view, &QWindow::activeChanged, &app, reportKeyboard);
    reporter.AfterDragStarted = [&] {
        awaitingKeyboard = true;
        reportKeyboard();
    };
    QObject::connect(picker, SIGNAL(cancelled()), &reporter, SLOT(Cancelled()));
    QObject::connect(picker, SIGNAL(dropped()), &reporter, SLOT(Dropped()));

    view.setPosition(0, 0);
    view.resize(760, 860);
    // Ready once the page is drawn: the crosshair's place in the window is final then (where the
    // window manager put the window the test asks of the X server).
    bool announced = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        if (announced)
            return;
        announced = true;
        const QPointF centre = picker->mapToItem(nullptr, QPointF(picker->width() / 2, picker->height() / 2));
        std::printf("ready %llu %d %d\n", static_cast<unsigned long long>(view.winId()), qRound(centre.x()),
                    qRound(centre.y()));
        std::fflush(stdout);
    });
    view.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

#include "WindowPickerDragApp.moc"
