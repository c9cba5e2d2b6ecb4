// SPDX-License-Identifier: GPL-3.0-or-later
// The console's bot commands (for suggestions) and the history of the lines typed on one
// console page.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

struct ArchiSteamFarmCommand {
    QString Command; // "!" and the name
    QString CommandText; // "!" and the syntax
    QString Description; // in the current UI language

    ArchiSteamFarmCommand(const QString& name, const QString& syntax, QString description);

    // The 50 commands in table order, built anew on each call.
    static std::vector<ArchiSteamFarmCommand> Commands();
    // The commands offered for a typed text: after "!" those whose command begins with the
    // text, after "/" those whose name begins with what follows the slash; ignoring case.
    // Nothing for any other text.
    static std::vector<ArchiSteamFarmCommand> Suggestions(const QString& typed);
};

// Submitted lines, oldest first (repeats kept). Walking starts at the newest with Previous and
// at the oldest with Next and wraps at both ends; Escape gives back what was typed before.
class ArchiSteamFarmCommandHistory
{
public:
    void Add(const QString& line);
    bool IsEmpty() const { return lines_.isEmpty(); }
    // Up and Down of the input box: `current` is the box's text when a walk begins.
    QString Previous(const QString& current);
    QString Next(const QString& current);
    // Ends a walk; the text typed before it.
    QString Escape();
    int Position() const { return position_; }

private:
    QString Current() const;

    QStringList lines_;
    QString saved_;
    int position_ = -1;
};

} // namespace Veyra::Zentrix::UI::ViewModels
