// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/services/XunYouGameViewModel.h"

#include "plugin-api/PluginTexts.h"

#include <QLocale>

#include <cmath>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

using TextValue = Tessaly::Models::Text;

// Holds the observable state of one game: setters store a value, announce the names of the
// properties that depend on it and then emit a grouped signal where there is one, while the text
// and picture getters compute their result from the stored fields on each call. ToStored and
// FromStored convert between this object and the settings entry, leaving out live state such as
// ping and progress. The comparer orders games for display, falling back on the order of the saved
// list, and the Find methods look up areas and servers in the game info.
QString FromText(const TextValue& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

// A missing text stays missing and an empty one stays empty, so the difference survives a save and
// a load; FromText, meant for display, merges the two.
std::optional<QString> ToStoredText(const TextValue& text)
{
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

TextValue FromStoredText(const std::optional<QString>& text)
{
    return text ? TextValue(text->toStdString()) : std::nullopt;
}

// Missing, empty and whitespace-only texts all count as blank. Trimming serves this test only; the
// text itself is shown untrimmed.
bool Blank(const TextValue& text)
{
    return !text || QString::fromStdString(*text).trimmed().isEmpty();
}

// The first address that is not missing (an empty one counts as present).
QString FirstPresent(std::initializer_list<const TextValue*> candidates)
{
    for (const TextValue* candidate : candidates) {
        if (candidate != nullptr && *candidate) {
            return QString::fromStdString(**candidate);
        }
    }
    return QString();
}

// Null means the info or the chosen picture is missing; a non-null result can still point to a
// missing text, which is why FirstPresent tests both. The pointer leads into info and must not
// outlive it.
const TextValue* UrlOf(const std::optional<Tessaly::Models::XunYouPicInfo>& info,
                       std::optional<Tessaly::Models::XunYouPicInfoUrl> Tessaly::Models::XunYouPicInfo::*picture)
{
    if (!info || !((*info).*picture)) {
        return nullptr;
    }
    return &((*info).*picture)->Url;
}

// NaN is unequal to itself, so without the second test a repeated NaN would be announced as a
// change every time.
bool SameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

std::shared_ptr<StoredGameServer> StoreServer(const Tessaly::Models::XunYouGameServer& server)
{
    return std::make_shared<StoredGameServer>(StoredGameServer{server.Id, ToStoredText(server.Name)});
}

Tessaly::Models::XunYouGameServer LoadServer(const StoredGameServer& server)
{
    return {server.Id, FromStoredText(server.Name)};
}

} // namespace

QString GameText(QStringView key, QStringView english)
{
    return PluginTexts::Get(key, english);
}

XunYouGameViewModel::XunYouGameViewModel(Game game, QObject* parent) : QObject(parent), model_(std::move(game)) {}

QString XunYouGameViewModel::Name() const
{
    return FromText(model_.Name);
}

// Call this after the field is stored, since a directly connected listener may read the property
// back at once. Names are converted as Latin-1.
void XunYouGameViewModel::Announce(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        emit propertyChanged(QString::fromLatin1(name));
    }
}

// The three addresses are announced too because each is computed from the picture info.
void XunYouGameViewModel::SetPicInfo(std::optional<Tessaly::Models::XunYouPicInfo> value)
{
    if (value == picInfo_) {
        return;
    }
    picInfo_ = std::move(value);
    Announce({"PicInfo", "CoverImageUrl", "HeroCoverImageUrl", "BestIconUrl"});
    emit picturesChanged();
}

// There is no equality check here, unlike in the other setters: each call announces, even when the
// same info is set again. Pointers obtained from FindArea or FindServer lead into the old info and
// must not be kept across this call.
void XunYouGameViewModel::SetGameInfo(std::optional<Tessaly::Models::XunYouGameInfo> value)
{
    gameInfo_ = std::move(value);
    Announce({"GameInfo", "ShowStart"});
    emit stateChanged();
}

void XunYouGameViewModel::SetPingValueDirect(int value)
{
    if (value == pingValue_) {
        return;
    }
    pingValue_ = value;
    Announce({"PingValue", "PingDisplayText", "StatusBadgeText"});
    emit pingChanged();
    // The status badge contains the ping, so listeners of the general state need to hear of it as
    // well; the loss is not part of the badge, and SetPingSpeedLoss leaves this signal out.
    emit stateChanged();
}

void XunYouGameViewModel::SetPingValueIsInvalid(bool value)
{
    if (value == pingValueIsInvalid_) {
        return;
    }
    pingValueIsInvalid_ = value;
    Announce({"PingValueIsInvalid", "PingDisplayText", "StatusBadgeText"});
    emit pingChanged();
    emit stateChanged();
}

void XunYouGameViewModel::SetPingSpeedLoss(float value)
{
    if (SameFloat(value, pingSpeedLoss_)) {
        return;
    }
    pingSpeedLoss_ = value;
    Announce({"PingSpeedLoss", "PingLossDisplayText"});
    emit pingChanged();
}

// Entry point for a raw ping. The flag is set before the number, and each setter signals by
// itself, so a listener can be called between the two; going from invalid to 50 shows "-- ms"
// first and then "50 ms".
void XunYouGameViewModel::SetPingValue(int ping)
{
    // The unsigned cast folds both range checks into one: -1 becomes a huge number and is invalid
    // just like 1000, while 0 to 999 pass. An invalid ping is stored as 0.
    const bool invalid = static_cast<unsigned>(ping) >= 1000u;
    SetPingValueIsInvalid(invalid);
    SetPingValueDirect(invalid ? 0 : ping);
}

void XunYouGameViewModel::SetIsAccelerating(bool value)
{
    if (value == isAccelerating_) {
        return;
    }
    isAccelerating_ = value;
    Announce({"IsAccelerating", "IsActive", "StatusBadgeText"});
    emit stateChanged();
}

void XunYouGameViewModel::SetIsAccelerated(bool value)
{
    if (value == isAccelerated_) {
        return;
    }
    isAccelerated_ = value;
    Announce({"IsAccelerated", "ShowStart", "IsActive", "StatusBadgeText"});
    emit stateChanged();
}

void XunYouGameViewModel::SetIsStopAccelerating(bool value)
{
    if (value == isStopAccelerating_) {
        return;
    }
    isStopAccelerating_ = value;
    Announce({"IsStopAccelerating"});
    emit stateChanged();
}

void XunYouGameViewModel::SetAcceleratingProgress(int value)
{
    if (value == acceleratingProgress_) {
        return;
    }
    acceleratingProgress_ = value;
    Announce({"AcceleratingProgress"});
    emit stateChanged();
}

void XunYouGameViewModel::SetAccelerationStartedAt(Moment value)
{
    if (value == accelerationStartedAt_) {
        return;
    }
    accelerationStartedAt_ = value;
    Announce({"AccelerationStartedAt"});
}

void XunYouGameViewModel::SetLastAccelerateTime(Moment value)
{
    if (value == lastAccelerateTime_) {
        return;
    }
    lastAccelerateTime_ = value;
    Announce({"LastAccelerateTime"});
}

// The selected server is left as it was, so a caller that moves to another area has to set the
// server too, or AreaDisplayText joins the new area with the old server.
void XunYouGameViewModel::SetSelectedArea(std::optional<Area> value)
{
    if (value == selectedArea_) {
        return;
    }
    selectedArea_ = std::move(value);
    Announce({"SelectedArea", "AreaDisplayText"});
    emit areaChanged();
}

void XunYouGameViewModel::SetSelectedServer(std::optional<Server> value)
{
    if (value == selectedServer_) {
        return;
    }
    selectedServer_ = std::move(value);
    Announce({"SelectedServer", "AreaDisplayText"});
    emit areaChanged();
}

QString XunYouGameViewModel::CoverImageUrl() const
{
    using P = Tessaly::Models::XunYouPicInfo;
    // Small picture first, then the large one, then the address in the game record;
    // HeroCoverImageUrl swaps the first two.
    return FirstPresent({UrlOf(picInfo_, &P::Small), UrlOf(picInfo_, &P::Large), &model_.PicUrl});
}

QString XunYouGameViewModel::HeroCoverImageUrl() const
{
    using P = Tessaly::Models::XunYouPicInfo;
    return FirstPresent({UrlOf(picInfo_, &P::Large), UrlOf(picInfo_, &P::Small), &model_.PicUrl});
}

QString XunYouGameViewModel::BestIconUrl() const
{
    using P = Tessaly::Models::XunYouPicInfo;
    return FirstPresent({UrlOf(picInfo_, &P::Icon), &model_.IconUrl});
}

QString XunYouGameViewModel::AreaDisplayText() const
{
    // An area without a usable name reads as not selected, even though its id is set.
    if (!selectedArea_ || Blank(selectedArea_->Name)) {
        return GameText(u"GameAccelerator_AreaNotSelected", u"No region selected · Click to set");
    }
    const QString area = FromText(selectedArea_->Name);
    if (!selectedServer_ || Blank(selectedServer_->Name)) {
        return area;
    }
    return area + QStringLiteral(" · ") + FromText(selectedServer_->Name);
}

QString XunYouGameViewModel::PingDisplayText() const
{
    // Zero doubles as "no value yet", so it gets the placeholder although SetPingValue treats it
    // as valid.
    if (pingValueIsInvalid_ || pingValue_ == 0) {
        return QStringLiteral("-- ms");
    }
    return QString::number(pingValue_) + QStringLiteral(" ms");
}

QString XunYouGameViewModel::PingLossDisplayText() const
{
    QString text = QLocale().toString(static_cast<double>(pingSpeedLoss_), 'f', 1);
    // The suffix is built from the locale, so "2.0" becomes "2" and a comma locale's "2,0" does as
    // well. Only the separator with its zero is cut: "10.0" gives "10", and "2.5" stays.
    const QString zero = QLocale().decimalPoint() + QLocale().zeroDigit();
    if (text.endsWith(zero)) {
        text.chop(zero.size());
    }
    return text + QStringLiteral("%");
}

QString XunYouGameViewModel::StatusBadgeText() const
{
    // Connecting takes precedence over any ping already known. After that, a ping of 42 gives the
    // accelerated text followed by "42 ms", and an invalid or zero ping gives that text alone.
    if (isAccelerating_) {
        return GameText(u"GameAccelerator_Status_Connecting", u"Connecting to acceleration node...");
    }
    const QString accelerated = GameText(u"GameAccelerator_Status_Accelerated", u"Accelerated");
    if (pingValueIsInvalid_ || pingValue_ == 0) {
        return accelerated;
    }
    return accelerated + QStringLiteral(" · ") + QString::number(pingValue_) + QStringLiteral(" ms");
}

StoredGameEntry XunYouGameViewModel::ToStored() const
{
    StoredGameEntry stored;
    // The values are matched by position and most share one type, so a swapped pair would still
    // compile; keep the order of the StoredGame members.
    stored.Model = std::make_shared<StoredGame>(
        StoredGame{model_.Id, ToStoredText(model_.Name), ToStoredText(model_.IconUrl), ToStoredText(model_.PicUrl),
                   ToStoredText(model_.PicMD5), ToStoredText(model_.LogoUrl), ToStoredText(model_.LogoMD5)});
    if (selectedArea_) {
        auto area = std::make_shared<StoredGameArea>();
        area->Id = selectedArea_->Id;
        area->Name = ToStoredText(selectedArea_->Name);
        // A missing server list stays null rather than becoming an empty one, and FromStored keeps
        // the same distinction.
        if (selectedArea_->Servers) {
            area->Servers = std::make_shared<std::vector<StoredGameServer>>();
            for (const Server& server : *selectedArea_->Servers) {
                area->Servers->push_back(*StoreServer(server));
            }
        }
        stored.SelectedArea = std::move(area);
    }
    if (selectedServer_) {
        stored.SelectedServer = StoreServer(*selectedServer_);
    }
    stored.LastAccelerateTime = lastAccelerateTime_;
    return stored;
}

// The result is a new object owned by parent, or by the caller when parent is null. An entry
// without a record yields a game with default values.
XunYouGameViewModel* XunYouGameViewModel::FromStored(const StoredGameEntry& stored, QObject* parent)
{
    Game game;
    if (stored.Model) {
        const StoredGame& m = *stored.Model;
        game = Game{m.Id,
                    FromStoredText(m.Name),
                    FromStoredText(m.IconUrl),
                    FromStoredText(m.PicUrl),
                    FromStoredText(m.PicMD5),
                    FromStoredText(m.LogoUrl),
                    FromStoredText(m.LogoMD5)};
    }
    auto* entry = new XunYouGameViewModel(std::move(game), parent);
    if (stored.SelectedArea) {
        Area area{stored.SelectedArea->Id, FromStoredText(stored.SelectedArea->Name), nullptr};
        if (stored.SelectedArea->Servers) {
            area.Servers = std::make_shared<std::vector<Server>>();
            for (const StoredGameServer& server : *stored.SelectedArea->Servers) {
                area.Servers->push_back(LoadServer(server));
            }
        }
        // The setters emit signals, but nothing outside has had the chance to connect to the new
        // object yet.
        entry->SetSelectedArea(std::move(area));
    }
    if (stored.SelectedServer) {
        entry->SetSelectedServer(LoadServer(*stored.SelectedServer));
    }
    entry->SetLastAccelerateTime(stored.LastAccelerateTime);
    return entry;
}

// A negative result puts x first. The order is: accelerating, accelerated, latest acceleration
// time, games with a time before those without, then saved position or id. Null pointers go last.
// The result depends on live state, so a sorted list is outdated once that state changes.
int LastAccelerateTimeComparer::Compare(const XunYouGameViewModel* x, const XunYouGameViewModel* y) const
{
    if (x == y) {
        return 0;
    }
    if (x == nullptr) {
        return 1;
    }
    if (y == nullptr) {
        return -1;
    }
    if (x->IsAccelerating() != y->IsAccelerating()) {
        return x->IsAccelerating() ? -1 : 1;
    }
    if (x->IsAccelerated() != y->IsAccelerated()) {
        return x->IsAccelerated() ? -1 : 1;
    }
    const auto& a = x->LastAccelerateTime();
    const auto& b = y->LastAccelerateTime();
    // Ticks in UTC compare the instants themselves, whatever offset each time carries. Equal
    // instants fall through to the id comparison at the end.
    if (a && b && a->UtcTicks() != b->UtcTicks()) {
        return a->UtcTicks() > b->UtcTicks() ? -1 : 1;
    }
    if (a.has_value() != b.has_value()) {
        return a ? -1 : 1;
    }
    // Neither game was ever accelerated, so the one added earlier comes first. A game absent from
    // the saved list keeps -1 and sorts ahead of listed ones; if both are absent the ids decide.
    if (!a && !b) {
        if (const auto games = GameAcceleratorSettings::MyGames().Value()) {
            int px = -1, py = -1, index = 0;
            for (const auto& [id, entry] : *games) {
                if (id == x->Id()) {
                    px = index;
                }
                if (id == y->Id()) {
                    py = index;
                }
                ++index;
            }
            if (px != py) {
                return px < py ? -1 : 1;
            }
        }
    }
    return x->Id() < y->Id() ? -1 : (x->Id() > y->Id() ? 1 : 0);
}

// Null covers both game info that has not been set and an unknown id. With duplicate ids the first
// match wins.
const XunYouGameViewModel::Area* XunYouGameViewModel::FindArea(int id) const
{
    if (!gameInfo_ || !gameInfo_->Areas) {
        return nullptr;
    }
    for (const auto& area : *gameInfo_->Areas) {
        if (area.Id == id) {
            return &area;
        }
    }
    return nullptr;
}

// Accepts a null area, so the result of FindArea can be passed straight in.
const XunYouGameViewModel::Server* XunYouGameViewModel::FindServer(const Area* area, int id)
{
    if (area == nullptr || !area->Servers) {
        return nullptr;
    }
    for (const auto& server : *area->Servers) {
        if (server.Id == id) {
            return &server;
        }
    }
    return nullptr;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
