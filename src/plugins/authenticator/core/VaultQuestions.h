// SPDX-License-Identifier: GPL-3.0-or-later
// The questions the authenticator's pages put to the person (confirmations, passwords, texts),
// known while they are open so that a lock can answer them: the lock answers each one "no" and
// closes it before it takes away the pages that asked. A question shown through a nested event
// loop keeps the asking page's handler on the stack until it returns; whatever the lock would
// delete waits until the last such question has returned. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

namespace Veyra::Zentrix::Plugins::Authenticator {

class VaultQuestions
{
public:
    VaultQuestions() = delete;

    // An open question, from its showing until its answer; `answerNo` closes it with "no" (it may
    // be called once, while the question is open).
    class Open
    {
    public:
        Open(std::function<void()> answerNo, bool nested);
        ~Open();
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        std::uint64_t id_;
        bool nested_;
    };

    // Answers every open question "no" and closes it.
    static void AnswerAllNo();
    // How many questions shown through a nested event loop are on the stack.
    static int NestedOpen();
    // Runs `action` (while `context` lives) on the event loop's next turn after the last nested
    // question has returned: at once when none is open.
    static void AfterNestedQuestions(QObject* context, std::function<void()> action);
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
