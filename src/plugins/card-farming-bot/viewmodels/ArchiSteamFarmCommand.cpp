// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/viewmodels/ArchiSteamFarmCommand.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

// One row of the constant table below. The fields are pointers to UTF-16 literals, so the table
// needs no construction at run time; Commands() turns the rows into QString values.
struct CommandRow {
    // Without the leading "!", which the constructor adds. A mark at the end belongs to the name:
    // "loot", "loot@", "loot%" and "loot^" are four separate commands.
    const char16_t* Name;
    // Starts with the name again, followed by the parameters, and also has no "!". A renamed
    // command needs both fields changed.
    const char16_t* Syntax;
    // Key of the translated description. The keys run on with the rows, from Text040 for 2fa to
    // Text089 for version, so a row put in or moved must keep its own key with its own text.
    const char16_t* Key;
    // Handed to PluginTexts::Get together with the key.
    const char16_t* English;
};

// clang-format off
constexpr CommandRow CommandTable[] = {
        {u"2fa", u"2fa [Bots]", u"L10nVuz_Text040", u"Generate a temporary two-factor authentication token for the specified bots."},
        {u"2fano", u"2fano [Bots]", u"L10nVuz_Text041", u"Reject all pending two-factor authentication trade confirmations for the specified bots."},
        {u"2faok", u"2faok [Bots]", u"L10nVuz_Text042", u"Accept all pending two-factor authentication trade confirmations for the specified bots."},
        {u"addlicense", u"addlicense [Bots] <Licenses>", u"L10nVuz_Text043", u"Activate the given Licenses for the specified bots. See below for parameter details."},
        {u"balance", u"balance [Bots]", u"L10nVuz_Text044", u"Show the Steam wallet balance of the specified bots."},
        {u"bgr", u"bgr [Bots]", u"L10nVuz_Text045", u"Show BGR (background game redeemer) queue information for the specified bots."},
        {u"encrypt", u"encrypt <encryptionMethod> <stringToEncrypt>", u"L10nVuz_Text046", u"Encrypt a string using the given encryption method. See the explanation below."},
        {u"farm", u"farm [Bots]", u"L10nVuz_Text047", u"Restart the card farming module for the specified bots."},
        {u"fb", u"fb [Bots]", u"L10nVuz_Text048", u"List the automatic card farming blacklist for the specified bots."},
        {u"fbadd", u"fbadd [Bots] <AppIDs>", u"L10nVuz_Text049", u"Add the given AppIDs to the automatic card farming blacklist of the specified bots."},
        {u"fbrm", u"fbrm [Bots] <AppIDs>", u"L10nVuz_Text050", u"Remove the given AppIDs from the automatic card farming blacklist of the specified bots."},
        {u"fq", u"fq [Bots]", u"L10nVuz_Text051", u"List the priority card farming queue of the specified bots."},
        {u"fqadd", u"fqadd [Bots] <AppIDs>", u"L10nVuz_Text052", u"Add the given AppIDs to the priority card farming queue of the specified bots."},
        {u"fqrm", u"fqrm [Bots] <AppIDs>", u"L10nVuz_Text053", u"Remove the given AppIDs from the priority card farming queue of the specified bots."},
        {u"hash", u"hash <hashingMethod> <stringToHash>", u"L10nVuz_Text054", u"Hash the given string using the specified hashing method. See the explanation below."},
        {u"help", u"help", u"L10nVuz_Text055", u"Show help (a link to this page)."},
        {u"input", u"input [Bots] <Type> <Value>", u"L10nVuz_Text056", u"Provide the given input value for the specified bots. Available only in Headless mode; see the explanation below."},
        {u"level", u"level [Bots]", u"L10nVuz_Text057", u"Show the Steam account level of the specified bots."},
        {u"loot", u"loot [Bots]", u"L10nVuz_Text058", u"Send all LootableTypes community items from the specified bots to the Master user configured in SteamUserPermissions (the lowest steamID if there are several)."},
        {u"loot@", u"loot@ [Bots] <AppIDs>", u"L10nVuz_Text059", u"Send all LootableTypes community items matching the given AppIDs from the specified bots to the Master user configured in SteamUserPermissions (the lowest steamID if there are several). This is the opposite of loot%."},
        {u"loot%", u"loot% [Bots] <AppIDs>", u"L10nVuz_Text060", u"Send all LootableTypes community items not matching the given AppIDs from the specified bots to the Master user configured in SteamUserPermissions (the lowest steamID if there are several). This is the opposite of loot@."},
        {u"loot^", u"loot^ [Bots] <AppID> <ContextID>", u"L10nVuz_Text061", u"Send items matching the given AppID in the ContextID inventory category of the specified bots to the Master user configured in SteamUserPermissions (the lowest steamID if there are several)."},
        {u"mab", u"mab [Bots]", u"L10nVuz_Text062", u"List the App blacklist for MatchActively automatic trading."},
        {u"mabadd", u"mabadd [Bots] <AppIDs>", u"L10nVuz_Text063", u"Add the given AppIDs to the App blacklist for MatchActively automatic trading."},
        {u"mabrm", u"mabrm [Bots] <AppIDs>", u"L10nVuz_Text064", u"Remove the given AppIDs from the App blacklist for MatchActively automatic trading."},
        {u"nickname", u"nickname [Bots] <Nickname>", u"L10nVuz_Text065", u"Change the nickname of the specified bots to Nickname."},
        {u"owns", u"owns [Bots] <Games>", u"L10nVuz_Text066", u"Check whether the specified bots own Games. See below for parameter details."},
        {u"pause", u"pause [Bots]", u"L10nVuz_Text067", u"Permanently pause automatic card farming for the specified bots. VUZ will not farm these accounts again in this session unless you manually resume or restart VUZ."},
        {u"pause~", u"pause~ [Bots]", u"L10nVuz_Text068", u"Temporarily pause automatic card farming for the specified bots. Farming automatically resumes on the next game event or when the bot disconnects. Use resume to resume farming."},
        {u"pause&", u"pause& [Bots] <Seconds>", u"L10nVuz_Text069", u"Temporarily pause automatic card farming for the specified bots for Seconds seconds. Farming then resumes automatically."},
        {u"play", u"play [Bots] <AppIDs,GameName>", u"L10nVuz_Text070", u"Switch to manual farming: run the given AppIDs on the specified bots, with an optional custom GameName. Your Steam account must own valid licenses for all specified AppIDs, including free games. Use reset or resume to restore the previous state."},
        {u"points", u"points [Bots]", u"L10nVuz_Text071", u"Show the Steam store points balance of the specified bots."},
        {u"privacy", u"privacy [Bots] <Settings>", u"L10nVuz_Text072", u"Change the Steam privacy settings of the specified bots. See below for available options."},
        {u"redeem", u"redeem [Bots] <Keys>", u"L10nVuz_Text073", u"Redeem the given game keys or wallet codes for the specified bots."},
        {u"redeem^", u"redeem^ [Bots] <Modes> <Keys>", u"L10nVuz_Text074", u"Redeem the given game keys or wallet codes for the specified bots using Modes. See the explanation below for modes."},
        {u"reset", u"reset [Bots]", u"L10nVuz_Text075", u"Restore the original (previous) playing state, for use with manual farming through the play command."},
        {u"resume", u"resume [Bots]", u"L10nVuz_Text076", u"Resume automatic card farming for the specified bots."},
        {u"start", u"start [Bots]", u"L10nVuz_Text077", u"Start the specified bots."},
        {u"stats", u"stats", u"L10nVuz_Text078", u"Show process statistics, such as managed memory usage."},
        {u"status", u"status [Bots]", u"L10nVuz_Text079", u"Show the status of the specified bots."},
        {u"stop", u"stop [Bots]", u"L10nVuz_Text080", u"Stop the specified bots."},
        {u"tb", u"tb [Bots]", u"L10nVuz_Text081", u"List users on the trading blacklist of the specified bots."},
        {u"tbadd", u"tbadd [Bots] <SteamIDs64>", u"L10nVuz_Text082", u"Add the given SteamIDs to the trading blacklist of the specified bots."},
        {u"tbrm", u"tbrm [Bots] <SteamIDs64>", u"L10nVuz_Text083", u"Remove the given SteamIDs from the trading blacklist of the specified bots."},
        {u"transfer", u"transfer [Bots] <TargetBot>", u"L10nVuz_Text084", u"Transfer all TransferableTypes community items from the specified bots to a target bot."},
        {u"transfer@", u"transfer@ [Bots] <AppIDs> <TargetBot>", u"L10nVuz_Text085", u"Transfer all TransferableTypes community items matching the given AppIDs from the specified bots to a target bot. This is the opposite of transfer%."},
        {u"transfer%", u"transfer% [Bots] <AppIDs> <TargetBot>", u"L10nVuz_Text086", u"Transfer all TransferableTypes community items not matching the given AppIDs from the specified bots to a target bot. This is the opposite of transfer@."},
        {u"transfer^", u"transfer^ [Bots] <AppID> <ContextID> <TargetBot>", u"L10nVuz_Text087", u"Transfer items matching the given AppID in the ContextID inventory category of the specified bots to a target bot."},
        {u"unpack", u"unpack [Bots]", u"L10nVuz_Text088", u"Unpack all booster packs in the inventories of the specified bots."},
        {u"version", u"version", u"L10nVuz_Text089", u"Show the VUZ version."},
};
// clang-format on

} // namespace

// Both strings get the "!" here, once: "farm" and "farm [Bots]" become "!farm" and "!farm [Bots]".
// Suggestions() compares against this form, so table rows must not carry the mark themselves.
ArchiSteamFarmCommand::ArchiSteamFarmCommand(const QString& name, const QString& syntax, QString description)
    : Command(u'!' + name), CommandText(u'!' + syntax), Description(std::move(description))
{
}

// Builds a new list on each call, in table order. The descriptions are looked up each time and not
// cached here, and since the caller owns the list it may move elements out of it.
std::vector<ArchiSteamFarmCommand> ArchiSteamFarmCommand::Commands()
{
    std::vector<ArchiSteamFarmCommand> commands;
    // Room for all rows at once, so the vector does not reallocate and move the commands while it
    // grows.
    commands.reserve(std::size(CommandTable));
    for (const CommandRow& row : CommandTable) {
        // Without a length, fromUtf16 reads up to the terminating zero and copies, so the QString
        // does not point into the table.
        commands.emplace_back(QString::fromUtf16(row.Name), QString::fromUtf16(row.Syntax),
                              Plugins::PluginTexts::Get(row.Key, row.English));
    }
    return commands;
}

// Two ways of asking: "!" compares with the command as it is shown, "/" with its bare name. Text
// that starts with neither, an empty line included, gives an empty list. Matches keep the table's
// order.
std::vector<ArchiSteamFarmCommand> ArchiSteamFarmCommand::Suggestions(const QString& typed)
{
    std::vector<ArchiSteamFarmCommand> matches;
    if (typed.startsWith(u'!')) {
        // The temporary list lives until the loop ends and belongs to it alone, which is why
        // matches can be moved out.
        for (ArchiSteamFarmCommand& command : Commands()) {
            // The whole typed text must be a prefix of the command: "!fq" gives !fq, !fqadd and
            // !fqrm, and "!" alone gives all. Once parameters follow, as in "!farm bot1", nothing
            // matches any more. Case does not matter.
            if (command.Command.startsWith(typed, Qt::CaseInsensitive)) {
                matches.push_back(std::move(command));
            }
        }
    } else if (typed.startsWith(u'/')) {
        // For "/" alone the rest is empty, and every name starts with an empty string, so the
        // complete list is offered.
        const QString rest = typed.mid(1);
        for (ArchiSteamFarmCommand& command : Commands()) {
            // A copy, because the marks are stripped only for the comparison; the suggestion that
            // is returned keeps its "!".
            QString name = command.Command;
            while (name.startsWith(u'/') || name.startsWith(u'!')) {
                name.remove(0, 1);
            }
            // "/loot" finds !loot, !loot@, !loot% and !loot^. Only the command's marks were
            // stripped, not those in the typed text, so "/!loot" finds nothing.
            if (name.startsWith(rest, Qt::CaseInsensitive)) {
                matches.push_back(std::move(command));
            }
        }
    }
    return matches;
}

// Ends any browsing, even for an empty line: that line is not stored, but the position and the
// saved draft are still reset. Repeated lines are stored again, and the list has no upper limit
// here.
void ArchiSteamFarmCommandHistory::Add(const QString& line)
{
    if (!line.isEmpty()) {
        lines_.append(line);
    }
    // -1 means that no line is being browsed. Previous() and Next() take it as the sign to save
    // the text being typed.
    position_ = -1;
    saved_.clear();
}

QString ArchiSteamFarmCommandHistory::Current() const
{
    // Any position outside the list gives the saved draft, so lines_ is never indexed out of
    // range.
    if (lines_.isEmpty() || position_ < 0 || position_ >= lines_.size()) {
        return saved_;
    }
    return lines_[position_];
}

// Steps to the next older line and wraps from the oldest to the newest. With an empty history the
// caller's text comes back unchanged and no draft is saved.
QString ArchiSteamFarmCommandHistory::Previous(const QString& current)
{
    if (lines_.isEmpty()) {
        return current;
    }
    // Only the first step saves the text. On later steps current is a recalled line, and saving it
    // would overwrite the draft that Escape() has to give back; changes made to a recalled line
    // are therefore dropped.
    if (position_ == -1) {
        saved_ = current;
    }
    --position_;
    // Covers both the start and the wrap. With three lines, -1 becomes -2 and then 2, the newest;
    // further steps give 1 and 0, and the next one -1 and again 2. The draft is not a stop on this
    // round.
    if (position_ < 0) {
        position_ = static_cast<int>(lines_.size()) - 1;
    }
    return Current();
}

// The counterpart of Previous(), towards newer lines. When no line is being browsed it starts with
// the oldest one, not the newest.
QString ArchiSteamFarmCommandHistory::Next(const QString& current)
{
    if (lines_.isEmpty()) {
        return current;
    }
    if (position_ == -1) {
        saved_ = current;
    }
    // From -1 this gives 0 without a special case. With three lines, 2 becomes 3, which is past
    // the end and wraps to 0.
    ++position_;
    if (position_ >= lines_.size()) {
        position_ = 0;
    }
    return Current();
}

// Leaves browsing and returns the text that was typed before it began. The draft is handed out
// once: a second call, or one right after Add(), returns an empty string and not what is currently
// typed.
QString ArchiSteamFarmCommandHistory::Escape()
{
    // exchange takes the draft and empties saved_ in one step, so no old draft is left for
    // Current() to return.
    QString text = std::exchange(saved_, QString());
    position_ = -1;
    return text;
}

} // namespace Veyra::Zentrix::UI::ViewModels
