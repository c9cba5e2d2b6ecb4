// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"

#include "common/base/serialization/FieldText.h"
#include "common/base/serialization/Serializable.h"

#include <array>
#include <limits>
#include <tuple>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

using Common::CompactReader;
using Common::CompactWriter;
using Common::ValueCodec;

// The members in slot order; the reserved slots hold no member (nullptr).
template <class Settings, class F>
void ForEachSlot(Settings& s, F&& f)
{
    f(0, s.ProxyDomains);
    f(1, s.Scripts);
    f(2, s.IsEnableScript);
    f(3, s.IsOnlyWorkSteamBrowser);
    f(4, s.ProxyPort);
    f(5, s.ProxyIp);
    f(6, s.ProxyMode);
    f(7, s.IsProxyGOG);
    f(8, s.OnlyEnableProxyScript);
    f(9, s.EnableHttpProxyToHttps);
    f(10, s.Socks5ProxyEnable);
    f(11, s.Socks5ProxyPortId);
    f(12, s.TwoLevelAgentEnable);
    f(13, s.TwoLevelAgentProxyType);
    f(14, s.TwoLevelAgentIp);
    f(15, s.TwoLevelAgentPortId);
    f(16, s.TwoLevelAgentUserName);
    f(17, s.TwoLevelAgentPassword);
    f(18, s.ProxyDNS);
    f(19, s.IsSupportIpv6);
    f(22, s.ServerSideProxyToken);
    f(23, s.ScriptInjectScopeMode);
    f(24, s.ScriptUserAgentPresets);
    f(25, s.ScriptCustomUserAgents);
    f(26, s.TwoLevelAgentBypass);
    f(27, s.TwoLevelAgentFromDesktop);
}

void AppendText(std::string& out, const ReverseProxySettings::Text& text)
{
    if (text)
        out += *text;
}

void AppendSecret(std::string& out, const ReverseProxySettings::Text& text)
{
    if (text)
        out += ReverseProxySettings::SecretMask;
}

template <class V>
void AppendCollection(std::string& out, const V& list)
{
    if (list)
        Common::AppendValueText(out, *list);
}

const char* Bool(bool value)
{
    return value ? "True" : "False";
}

} // namespace

std::vector<std::byte> ReverseProxySettings::Encode() const
{
    struct Lease {
        std::vector<std::byte> buffer = Common::Serializable::RentNativeMemoryPackWriter();
        ~Lease() { Common::Serializable::ReturnNativeMemoryPackWriter(std::move(buffer)); }
    } lease;
    std::vector<std::byte> output;
    CompactWriter slots(lease.buffer);
    std::array<std::size_t, DesktopSlotCount> ends{};
    std::size_t last = 0;
    ForEachSlot(*this, [&](std::size_t slot, const auto& member) {
        // Reserved slots before this one end where the previous member ended.
        for (; last < slot; ++last)
            ends[last] = lease.buffer.size();
        ValueCodec<std::remove_cvref_t<decltype(member)>>::WriteCompact(slots, member);
        ends[slot] = lease.buffer.size();
        last = slot + 1;
    });
    CompactWriter writer(output);
    const std::size_t count = TwoLevelAgentFromDesktop ? DesktopSlotCount
                              : TwoLevelAgentBypass    ? ExtendedSlotCount
                                                       : SlotCount;
    writer.WriteObjectHeader(static_cast<std::uint8_t>(count));
    std::size_t previous = 0;
    for (const std::size_t end : std::span(ends).first(count)) {
        const std::size_t length = end - previous;
        if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw Common::OverflowException();
        writer.WriteLengthVarInt(static_cast<std::int32_t>(length));
        previous = end;
    }
    writer.WriteBytes(std::span(lease.buffer).first(previous));
    return output;
}

ReverseProxySettings ReverseProxySettings::Decode(std::span<const std::byte> bytes)
{
    CompactReader reader(bytes);
    const std::uint8_t count = reader.ReadByte();
    ReverseProxySettings result;
    if (count == CompactWriter::NullObject)
        return result;
    std::array<std::int32_t, 255> lengths{};
    for (std::size_t i = 0; i < count; ++i) {
        lengths[i] = reader.ReadLengthVarInt();
        if (lengths[i] < 0)
            throw Common::OverflowException();
    }
    std::array<std::span<const std::byte>, 255> slots{};
    for (std::size_t i = 0; i < count; ++i)
        slots[i] = reader.ReadBytes(static_cast<std::size_t>(lengths[i]));
    ForEachSlot(result, [&](std::size_t slot, auto& member) {
        if (slot >= count || slots[slot].empty())
            return;
        CompactReader slotReader(slots[slot]);
        ValueCodec<std::remove_cvref_t<decltype(member)>>::ReadCompact(slotReader, member);
    });
    return result;
}

std::string ReverseProxySettings::ToString() const
{
    std::string out = "ReverseProxySettings { ProxyDomains = ";
    AppendCollection(out, ProxyDomains);
    out += ", Scripts = ";
    AppendCollection(out, Scripts);
    out += ", IsEnableScript = ";
    out += Bool(IsEnableScript);
    out += ", IsOnlyWorkSteamBrowser = ";
    out += Bool(IsOnlyWorkSteamBrowser);
    out += ", ProxyPort = " + std::to_string(ProxyPort);
    out += ", ProxyIp = ";
    AppendText(out, ProxyIp);
    out += ", ProxyMode = " + Accelerator::ToString(ProxyMode);
    out += ", IsProxyGOG = ";
    out += Bool(IsProxyGOG);
    out += ", OnlyEnableProxyScript = ";
    out += Bool(OnlyEnableProxyScript);
    out += ", EnableHttpProxyToHttps = ";
    out += Bool(EnableHttpProxyToHttps);
    out += ", Socks5ProxyEnable = ";
    out += Bool(Socks5ProxyEnable);
    out += ", Socks5ProxyPortId = " + std::to_string(Socks5ProxyPortId);
    out += ", TwoLevelAgentEnable = ";
    out += Bool(TwoLevelAgentEnable);
    out += ", TwoLevelAgentProxyType = " + Accelerator::ToString(TwoLevelAgentProxyType);
    out += ", TwoLevelAgentIp = ";
    AppendText(out, TwoLevelAgentIp);
    out += ", TwoLevelAgentPortId = " + std::to_string(TwoLevelAgentPortId);
    out += ", TwoLevelAgentUserName = ";
    AppendText(out, TwoLevelAgentUserName);
    out += ", TwoLevelAgentPassword = ";
    AppendSecret(out, TwoLevelAgentPassword);
    out += ", ProxyDNS = ";
    AppendText(out, ProxyDNS);
    out += ", IsSupportIpv6 = ";
    out += Bool(IsSupportIpv6);
    out += ", ServerSideProxyToken = ";
    AppendSecret(out, ServerSideProxyToken);
    out += ", ScriptInjectScopeMode = " + Accelerator::ToString(ScriptInjectScopeMode);
    out += ", ScriptUserAgentPresets = " + Accelerator::ToString(ScriptUserAgentPresets);
    out += ", ScriptCustomUserAgents = ";
    AppendText(out, ScriptCustomUserAgents);
    if (TwoLevelAgentBypass) {
        out += ", TwoLevelAgentBypass = " + *TwoLevelAgentBypass;
    }
    if (TwoLevelAgentFromDesktop) {
        out += ", TwoLevelAgentFromDesktop = True";
    }
    out += " }";
    return out;
}

bool operator==(const ReverseProxySettings& a, const ReverseProxySettings& b)
{
    bool equal = true;
    std::array<const void*, ReverseProxySettings::DesktopSlotCount> others{};
    ForEachSlot(b, [&](std::size_t slot, const auto& member) { others[slot] = &member; });
    ForEachSlot(a, [&](std::size_t slot, const auto& member) {
        using M = std::remove_cvref_t<decltype(member)>;
        equal = equal && Common::ValueEquals(member, *static_cast<const M*>(others[slot]));
    });
    return equal;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
