// SPDX-License-Identifier: GPL-3.0-or-later
// A developer's check of the main window's pages (LUMORA_PAGE_WALK=1): once the start-up tasks
// are done, every registered page is shown in the frame in turn, one per turn of the event loop,
// and one line per page goes to standard output:
//   page <type> view=<ready|error|none> viewModel=<yes|no|none> warnings=<count>
// followed by the engine's warnings of that page; then the program ends with exit code 0 when
// every page's view loaded with its view model and without a warning, else 1.
//
// Threads: UI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlError>
#include <QStringList>

class QQmlEngine;
class QQuickItem;
class QWindow;

namespace Veyra::Zentrix::Client {

class ShellController;

class PageWalk : public QObject
{
    Q_OBJECT
public:
    // Whether the environment asks for a walk.
    static bool Requested();

    PageWalk(ShellController& shell, QQmlEngine& engine, QWindow& window, QObject* parent = nullptr);

    // Starts with the first page once the start-up tasks are done.
    void Start();

private:
    void ShowNext();
    void Check();
    QQuickItem* Frame() const;

    ShellController& shell_;
    QPointer<QWindow> window_;
    QStringList pages_;
    qsizetype next_ = 0;
    QList<QQmlError> warnings_;
    bool failed_ = false;
};

} // namespace Veyra::Zentrix::Client
