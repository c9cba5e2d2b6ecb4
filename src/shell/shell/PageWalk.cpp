// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/PageWalk.h"
#include "shell/shell/ShellController.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace Veyra::Zentrix::Client {

namespace {
// Shows the pages one after another and ends the program with a pass or fail exit code. Start
// waits for start-up to finish; then ShowNext and Check queue each other through zero timers,
// ShowNext navigating and Check inspecting the loader found by its object name. Engine warnings
// gather in one list, cleared before each navigation, so they count against the page shown at the
// time. One bad page fails the whole walk, but the remaining pages are still shown.
QQuickItem* FindNamed(QQuickItem* item, const QString& name)
{
    if (item == nullptr || item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

void PrintLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line, so the pages already reported are not lost if a later one brings the
    // program down.
    std::fflush(stdout);
}
} // namespace

bool PageWalk::Requested()
{
    return qEnvironmentVariable("LUMORA_PAGE_WALK") == QLatin1String("1");
}

PageWalk::PageWalk(ShellController& shell, QQmlEngine& engine, QWindow& window, QObject* parent)
    : QObject(parent), shell_(shell), window_(&window)
{
    connect(&engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) { warnings_ << warnings; });
}

void PageWalk::Start()
{
    const auto begin = [this] {
        pages_ = shell_.PageTypes();
        next_ = 0;
        QTimer::singleShot(0, this, [this] { ShowNext(); });
    };
    if (shell_.StartupDone()) {
        begin();
        return;
    }
    // Single-shot, because a second signal would reset the index and start a second chain of
    // timers.
    connect(&shell_, &ShellController::StartupDoneChanged, this, begin, Qt::SingleShotConnection);
}

QQuickItem* PageWalk::Frame() const
{
    // The pointer is null once the window is destroyed; Check then finds no loader and counts the
    // page as failed.
    auto* quick = qobject_cast<QQuickWindow*>(window_.data());
    return quick != nullptr ? FindNamed(quick->contentItem(), QStringLiteral("pluginPage")) : nullptr;
}

void PageWalk::ShowNext()
{
    if (next_ >= pages_.size()) {
        PrintLine(failed_ ? QStringLiteral("page walk failed") : QStringLiteral("page walk done"));
        QCoreApplication::exit(failed_ ? 1 : 0);
        return;
    }
    warnings_.clear();
    shell_.navigate(pages_.at(next_));
    // The page's first bindings and deferred work run before it is checked.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { Check(); }); });
}

void PageWalk::Check()
{
    // The index moves on before the checks, so a failing page is still followed by the next one.
    const QString page = pages_.at(next_++);
    QQuickItem* loader = Frame();
    QString view = QStringLiteral("none");
    QString viewModel = QStringLiteral("none");
    bool ok = shell_.CurrentPage() == page;
    if (loader != nullptr && loader->property("active").toBool()) {
        const int status = loader->property("status").toInt(); // Loader.Ready is 1
        auto* item = loader->property("item").value<QObject*>();
        view = status == 1 && item != nullptr ? QStringLiteral("ready") : QStringLiteral("error");
        ok = ok && view == QLatin1String("ready");
        // A page registered without a view model prints "none" here and does not fail for it.
        if (shell_.PageHasViewModel(page)) {
            const bool bound = item != nullptr && item->property("viewModel").value<QObject*>() != nullptr;
            viewModel = bound ? QStringLiteral("yes") : QStringLiteral("no");
            ok = ok && bound;
        }
    } else {
        ok = false;
    }
    ok = ok && warnings_.isEmpty();
    failed_ = failed_ || !ok;
    PrintLine(QStringLiteral("page %1 view=%2 viewModel=%3 warnings=%4")
                  .arg(page, view, viewModel, QString::number(warnings_.size())));
    for (const QQmlError& warning : warnings_) {
        PrintLine(QStringLiteral("  ") + warning.toString());
    }
    QTimer::singleShot(0, this, [this] { ShowNext(); });
}

} // namespace Veyra::Zentrix::Client
