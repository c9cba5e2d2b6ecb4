// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/VaultQuestions.h"

#include <QTimer>

#include <map>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

namespace {

// The QPointer turns null when the context is destroyed, and Post then drops the action.
struct Waiting {
    QPointer<QObject> Context;
    std::function<void()> Action;
};

// Open holds all open questions, Nested counts only those with their own event loop. AfterNested
// is filled only while Nested is above zero.
struct State {
    std::uint64_t NextId = 1;
    std::map<std::uint64_t, std::function<void()>> Open;
    int Nested = 0;
    std::vector<Waiting> AfterNested;
};

State& Questions()
{
    static State state;
    return state;
}

// Queued, so that it runs from the event loop that the asking handler returns to.
void Post(Waiting waiting)
{
    if (!waiting.Context)
        return;
    // The context also guards the time until the timer fires: if it is destroyed first, the action
    // does not run.
    QTimer::singleShot(0, waiting.Context.data(), std::move(waiting.Action));
}

} // namespace

VaultQuestions::Open::Open(std::function<void()> answerNo, bool nested) : id_(Questions().NextId++), nested_(nested)
{
    Questions().Open.emplace(id_, std::move(answerNo));
    if (nested_)
        ++Questions().Nested;
}

VaultQuestions::Open::~Open()
{
    auto& state = Questions();
    // Erasing an id that AnswerAllNo has already taken out does nothing.
    state.Open.erase(id_);
    if (nested_ && --state.Nested == 0) {
        // With two nested questions open, the first to end leaves Nested at 1 and the list waits;
        // the second posts it.
        auto waiting = std::exchange(state.AfterNested, {});
        for (auto& entry : waiting)
            Post(std::move(entry));
    }
}

void VaultQuestions::AnswerAllNo()
{
    // A closed question leaves the list itself (its Open ends); each is answered once.
    auto open = std::exchange(Questions().Open, {});
    // The loop walks a list of its own, so an Open that ends inside answerNo cannot invalidate the
    // iterator.
    for (auto& [id, answerNo] : open) {
        if (answerNo)
            answerNo();
    }
}

int VaultQuestions::NestedOpen()
{
    return Questions().Nested;
}

void VaultQuestions::AfterNestedQuestions(QObject* context, std::function<void()> action)
{
    Waiting waiting{QPointer<QObject>(context), std::move(action)};
    if (Questions().Nested == 0)
        Post(std::move(waiting));
    else
        Questions().AfterNested.push_back(std::move(waiting));
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
