// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue, script, forwarding and partner records: golden bytes of new and given instances,
// a filled instance through every form, JSON names, the split rule and the tri-state selection.
#include "web-service/models/CatalogueRecords.h"

#include "RecordForms.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::WebService {
namespace {

using namespace Testing;
using Golden::Hex;
using Golden::ToHex;

// The first hex string is the compact form, which opens with a one-byte member count; the second
// is MessagePack, whose records are arrays opening with the same count. Adding, dropping or moving
// an encoded member changes these strings and so the wire format.
TEST(CatalogueRecordsGolden, NewInstancesInBothFormsAndFilledOnesThroughEveryForm)
{
    // 0E and 9E both say fourteen members. The fifteen zero bytes after 0E are Name (an empty
    // string, 4), Port (2), two more empty strings (8) and a flag (1). Null4 stands where
    // MessagePack has C0, so an absent string or list stays distinct from an empty one.
    ExpectRecordForms<AccelerateProjectDTO>("AccelerateProjectDTO",
                                            "0E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" + Null4 +
                                                "00 00 00 00 00 00" + Zeros(24) + Null4 + Null4 + "00 00 00 00",
                                            "9E A0 00 A0 A0 C2 C0 00 A0 C2" + GuidZeroPack + "00 C0 C0 A0");
    ExpectRecordForms<AccelerateProjectGroupDTO>("AccelerateProjectGroupDTO",
                                                 "05 00 00 00 00" + Null4 + Null4 + Zeros(9), "95 A0 C0 C0 C2 00");
    // Seventeen members are too many for MessagePack's one-byte array header, which ends at
    // fifteen, so the count is written as DC 00 11. The compact count still fits its single byte,
    // 11.
    ExpectRecordForms<ScriptDTO>("ScriptDTO",
                                 "11 00 00 00 00" + Null4 + Zeros(16) + Null4 + "00 00 00 00 00" + Null4 +
                                     "00 00 00 00 00" + Null4 + Null4 + Zeros(29),
                                 "DC 00 11 A0 C0 A0 A0 A0 A0 C0 A0 C2 C0 C2 A0 C0 C0 C0 00 C2");
    ExpectRecordForms<ScriptIPCDTO>("ScriptIPCDTO", "07 00 00 00 00" + Null4 + Null4 + Null4 + Zeros(8) + Null4 + Null4,
                                    "97 00 C0 C0 C0 00 C0 C0");
    ExpectRecordForms<ScriptInfoDTO>("ScriptInfoDTO", "05" + Zeros(24) + Null4 + Zeros(16),
                                     "95" + GuidZeroPack + "A0 A0 C0" + OffsetZeroPack);
    ExpectRecordForms<ScriptEvaluationDTO>("ScriptEvaluationDTO", "0D" + Zeros(96),
                                           "9D" + GuidZeroPack + GuidZeroPack + "A0" + GuidZeroPack +
                                               "A0 00 A0 00 00 00" + OffsetZeroPack + "00 C2");
    ExpectRecordForms<AddOrUpdateEvaluationRequest>("AddOrUpdateEvaluationRequest", "05" + Zeros(42),
                                                    "95 C0" + GuidZeroPack + "00 A0 00");
    // The 49 zero bytes are two GUIDs and a timestamp of 16 bytes apiece plus one byte for the
    // second member.
    ExpectRecordForms<JudgeEvaluationRequest>("JudgeEvaluationRequest", "04" + Zeros(49),
                                              "94" + GuidZeroPack + "00" + GuidZeroPack + OffsetZeroPack);
    ExpectRecordForms<XunYouVipEndTimeResponseDataSVIP>("XunYouVipEndTimeResponseDataSVIP", "05" + Zeros(32) + Null4,
                                                        "95 00 00 00 00 C0");
    // An absent nested record is the single byte FF, where an absent string takes four bytes. The
    // two 8-byte numbers around it keep their full width even at zero, while MessagePack shortens
    // them to one byte.
    ExpectRecordForms<XunYouVipEndTimeResponseData>("XunYouVipEndTimeResponseData", "03" + Zeros(8) + "FF" + Zeros(8),
                                                    "93 00 C0 00");
    ExpectRecordForms<XunYouVipEndTimeResponse>("XunYouVipEndTimeResponse", "03 00 00 00 00" + Null4 + "FF",
                                                "93 00 C0 C0");
    // This record writes the byte length of its members after the count: 16, 4, 16, 24, 4 and 1.
    // They add up to 65, which is the 16 + 4 + 45 zero bytes that follow. The lengths let a reader
    // step over members it doesn't know.
    ExpectRecordForms<XunYouGoodDTO>("XunYouGoodDTO", "06 10 04 10 18 04 01" + Zeros(16 + 4 + 45),
                                     "96" + GuidZeroPack + "A0" + DecimalZeroPack + "C0 00 C2");
}

TEST(CatalogueRecordsGolden, RecordsWithoutJson)
{
    ExpectRecordForms<ServerSideForwardDestDTO, false>("ServerSideForwardDestDTO", "02" + Null4 + Null4, "92 C0 C0");
    ExpectRecordForms<ServerSideForwardDestMappingDTO, false>("ServerSideForwardDestMappingDTO", "02 FF FF",
                                                              "92 C0 C0");
    // The fourth member is absent, as C0 shows, yet its compact form is sixteen zero bytes and not
    // a null mark: an optional plain value keeps its full width.
    ExpectRecordForms<ServerSideForwardConfigDTO, false>(
        "ServerSideForwardConfigDTO", "05" + Null4 + Null4 + Null4 + Zeros(16) + Null4, "95 C0 C0 C0 C0 C0");
    // A new instance already holds status 200 (C8) and a content type. The text has 24 bytes, so
    // its compact form starts with the complement, ~24 = -25 = E7 FF FF FF, and then 24 as 18 00
    // 00 00. MessagePack puts the same length into B8.
    ExpectRecordForms<ResponseConfig, false>(
        "ResponseConfig", "03 C8 00 00 00 E7 FF FF FF 18 00 00 00" + AsciiHex("text/plain;charset=utf-8") + Null4,
        "93 CC C8 B8" + AsciiHex("text/plain;charset=utf-8") + "C0");
    ExpectRecordForms<GenerateServerSideProxyTokenRequest, false>("GenerateServerSideProxyTokenRequest", "01" + Null4,
                                                                  "91 C0");
}

TEST(CatalogueRecordsGolden, VectorsOfGivenInstances)
{
    GetAccelerateProjectGroupRequest request;
    // The timestamp is set to its zero value so that the expected bytes can be fixed. The other
    // members are left alone, so the 4 and the 16 (hex 10) below are the constructor's defaults.
    request.DateTimeOffset = {};
    // The eight zero bytes after the timestamp are an absent optional number, which MessagePack
    // writes as C0.
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(request)),
              Golden::Normal("05" + Zeros(16) + Zeros(8) + "04 00 00 00 10 00 00 00 00"));
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(request, PlainPack())),
              Golden::Normal("95" + OffsetZeroPack + "C0 04 10 00"));
    ExpectSurvivesEveryForm(request, "GetAccelerateProjectGroupRequest");

    XunYouGoodDTO good;
    good.Name.reset();
    const auto bytes = CompactSerializer::Serialize(good);
    // One count byte, six length bytes and 65 bytes of members make 72. Removing the name doesn't
    // change the size, since a null string and an empty one both take four bytes.
    EXPECT_EQ(bytes.size(), 72u);
    EXPECT_EQ(ToHex(bytes), Golden::Normal("06 10 04 10 18 04 01" + Zeros(16) + Null4 + Zeros(45)));
    // A longer name takes the 2-byte length form.
    good.Name = std::string(200, 'a');
    const auto longer = CompactSerializer::Serialize(good);
    // The name now takes two 4-byte length words and 200 letters, 208 bytes or hex D0. That is too
    // much for the single-byte form of a length, so the mark 84 comes first and the value follows
    // as D0 00; the other lengths keep their single byte.
    EXPECT_EQ(ToHex(std::span(longer).first(9)), "06 10 84 D0 00 10 18 04 01");

    AddOrUpdateEvaluationRequest evaluation;
    const auto absentId = CompactSerializer::Serialize(evaluation);
    // An absent id starts with zero bytes and not with the FF bytes of an absent string, because
    // an optional GUID is written as a plain value with a presence flag.
    EXPECT_EQ(ToHex(std::span(absentId).first(5)), "05 00 00 00 00");
}

TEST(CatalogueRecordsReaders, DefaultsZeroValuesAndSkippedMembers)
{
    const auto& pack = PlainPack();
    // The compact form gives zero values to what a short header leaves out, MessagePack the
    // constructor's defaults.
    const auto script = CompactSerializer::Deserialize<ScriptDTO>(Hex("00"));
    // The header 00 announces no members at all and is still a valid script.
    EXPECT_EQ(script.Name, std::nullopt);
    EXPECT_EQ(script.FilePath, "");
    const auto scriptPack = MessagePackSerializer::Deserialize<ScriptDTO>(Hex("93 A1 61 A1 62 A1 63"), pack);
    // The three array elements fill the first three members in order, and the third is Version.
    // What the array leaves out, such as SourceLink and Id, stays as the constructor set it.
    EXPECT_EQ(scriptPack.Version, "c");
    EXPECT_EQ(scriptPack.SourceLink, "");
    EXPECT_EQ(scriptPack.Id, std::nullopt);
    // Hex 12 is eighteen, one more than the seventeen members of a script. Without member lengths
    // the reader could not step over the extra one, so it refuses a larger count and accepts a
    // smaller one.
    EXPECT_THROW(CompactSerializer::Deserialize<ScriptDTO>(Hex("12")), CompactSerializationException);
    // A script from a sender that knows its first five members has no grants and no connections.
    const auto five =
        CompactSerializer::Deserialize<ScriptIPCDTO>(Hex("05 07 00 00 00" + Null4 + Null4 + Null4 + Zeros(8)));
    // The number is stored with its low byte first, so 07 00 00 00 reads as 7. Members can only be
    // added at the end of such a record, because a short body is matched by position.
    EXPECT_EQ(five.LocalId, 7);
    EXPECT_EQ(five.Grants, std::nullopt);
    EXPECT_EQ(five.Connects, std::nullopt);
    const auto evaluation =
        MessagePackSerializer::Deserialize<ScriptEvaluationDTO>(Hex("93" + GuidZeroPack + GuidZeroPack + "A0"), pack);
    EXPECT_EQ(evaluation.ScriptName, "");
    EXPECT_EQ(evaluation.Content, "");

    // The version-tolerant product: surplus members skipped, a zero length leaves the member.
    const auto good = CompactSerializer::Deserialize<XunYouGoodDTO>(
        Hex("08 10 04 00 18 04 01 02 01" + Zeros(16) + "00 00 00 00" + Zeros(29) + "AA BB CC"));
    // The header names eight members with lengths 16, 4, 0, 24, 4, 1, 2 and 1. Six are known; the
    // last two cover AA BB and CC and are stepped over. Price has length 0, so a fresh record
    // keeps its zero price.
    EXPECT_EQ(good.Price, Decimal());
    EXPECT_EQ(good.Name, "");
    XunYouGoodDTO given;
    given.Price = Decimal(7);
    // The same zero length read into an existing record shows the difference between "left out"
    // and "zero": the price of 7 stays, although the other members are read from the body.
    CompactSerializer::DeserializeInto(Hex("06 10 04 00 18 04 01" + Zeros(16) + "00 00 00 00" + Zeros(29)), given);
    EXPECT_EQ(given.Price, Decimal(7));
    // This record has five members and no length table, so a count of six is refused even though
    // enough bytes follow.
    EXPECT_THROW(CompactSerializer::Deserialize<XunYouVipEndTimeResponseDataSVIP>(Hex("06" + Zeros(40))),
                 CompactSerializationException);
    const auto visibility = MessagePackSerializer::Deserialize<AddOrUpdateEvaluationRequest>(
        MessagePackSerializer::Serialize(AddOrUpdateEvaluationRequest{{}, {}, 0, "", Visibility{7}}, pack), pack);
    // An enum travels as its number, and the reader hands that number on without checking it
    // against named values. Code that switches on it has to cope with values outside its cases.
    EXPECT_EQ(static_cast<int>(visibility.Visibility), 7);
}

TEST(CatalogueRecordsJson, NamesAndPartnerNames)
{
    // The order of the names is compared too. They are the same fourteen members that the binary
    // header counts; the tri-state of the selection is not among them and has to be worked out
    // after reading.
    EXPECT_EQ(JsonNamesOf(AccelerateProjectDTO{}),
              (std::vector<std::string>{"Name", "Port", "MatchDomainNames", "ForwardDomainNames",
                                        "IgnoreSSLCertVerification", "FakeServerName", "ProxyType", "ListenDomainNames",
                                        "Checked", "Id", "Order", "FakeUserAgent", "Items", "Version"}));
    const auto project = JsonSerializer::ToJson(AccelerateProjectDTO{});
    // Empty and absent members are both written out, one as an empty string and the other as null,
    // so a reader sees the key in either case.
    EXPECT_EQ(project["ForwardDomainNames"], "");
    EXPECT_TRUE(project["Items"].is_null());
    // The count equals the seventeen members of the binary forms, so a member added to just one of
    // the forms shows up here.
    EXPECT_EQ(JsonNamesOf(ScriptDTO{}).size(), 17u);
    EXPECT_EQ(JsonNamesOf(ScriptDTO{}).back(), "IsCompile");
    // Five values are given but eight names come out: sign_type, sign_ver and brand are filled by
    // the record itself. The names are the partner's, with underscores, and differ from the member
    // names.
    EXPECT_EQ(JsonNamesOf(XunYouVipEndTimeRequest{"o", "c", "t", "s", 5}),
              (std::vector<std::string>{"open_id", "channel_no", "channel_type", "sign", "timestamp", "sign_type",
                                        "sign_ver", "brand"}));
    const XunYouVipEndTimeRequest fresh;
    EXPECT_EQ(fresh.ChannelNo, "zentradistr");
    EXPECT_EQ(fresh.Brand, "zentra");

    const auto data =
        JsonSerializer::Deserialize<XunYouVipEndTimeResponseData>(R"({"server_time":1,"etime":2,"expire_time":3})");
    EXPECT_EQ(data.ServerTime, 1);
    // The two records read the same text differently. This one takes ExpireTime from "etime" (2)
    // and passes over "expire_time", while the SVIP record below has a member for both and gets 2
    // and 3.
    EXPECT_EQ(data.ExpireTime, 2);
    const auto svip =
        JsonSerializer::Deserialize<XunYouVipEndTimeResponseDataSVIP>(R"({"server_time":1,"etime":2,"expire_time":3})");
    EXPECT_EQ(svip.ETime, 2);
    EXPECT_EQ(svip.ExpireTime, 3);
    // The C++ member name is not accepted as a JSON name. The key is skipped without an error, and
    // the time stays 0.
    EXPECT_EQ(JsonSerializer::Deserialize<XunYouVipEndTimeResponseData>(R"({"ServerTime":1})").ServerTime, 0);
    const auto response =
        JsonSerializer::Deserialize<XunYouVipEndTimeResponse>(R"({"code":-1,"message":"m","data":{"etime":1000}})");
    EXPECT_EQ(response.Code, XunYouBaseResponseCode::失败);
    ASSERT_TRUE(response.Data);
    EXPECT_EQ(response.Data->ExpireTime, 1000);
    // The nested "data" has no SVIP part, which leaves it absent and doesn't make the read fail.
    EXPECT_FALSE(response.Data->SVIP);

    // Local state never travels.
    const auto script = JsonSerializer::Deserialize<ScriptDTO>(R"({"FilePath":"/x","IsExist":true,"Name":null})");
    EXPECT_EQ(script.FilePath, "");
    EXPECT_FALSE(script.IsExist);
    // An explicit null is accepted for Name and gives no name, unlike the two local members above,
    // whose values in the text are ignored.
    EXPECT_EQ(script.Name, std::nullopt);
}

TEST(CatalogueRecordsComputed, SplitRuleAndScriptState)
{
    // No value and a blank value both give an empty list, so callers don't have to tell them
    // apart.
    EXPECT_TRUE(SplitValues(std::nullopt).empty());
    EXPECT_TRUE(SplitValues(std::string(" ")).empty());
    // The text splits at each semicolon into "", "a.com", "", "b.com " and "". The empty pieces
    // are dropped, but the others are not trimmed, so blanks next to a semicolon stay part of the
    // value.
    EXPECT_EQ(SplitValues(std::string(";a.com;;b.com ;")), (std::vector<std::string>{"a.com", "b.com "}));
    EXPECT_EQ(SplitValues(std::string("a.com; b.com")), (std::vector<std::string>{"a.com", " b.com"}));

    ScriptDTO script;
    // Unlike SplitValues, this keeps "absent" apart from "empty": no RequiredJs gives no list, and
    // an empty RequiredJs gives a list without elements.
    EXPECT_EQ(script.RequiredJsArray(), std::nullopt);
    script.RequiredJs = "";
    EXPECT_EQ(script.RequiredJsArray(), std::vector<std::string>{});
    script.FilePath = "C:\\scripts\\a.user.js";
    // Backslash and slash both separate folders, whatever platform the test runs on.
    EXPECT_EQ(script.FileName(), "a.user.js");
    script.FilePath = "/home/u/b.js";
    EXPECT_EQ(script.FileName(), "b.js");
    // Both view states are computed from the flags. With IsLoading false this one is true; setting
    // IsLoading turns it false and DownloadLoading true.
    EXPECT_TRUE(script.DownloadButtonLoading());
    script.IsLoading = true;
    EXPECT_TRUE(script.DownloadLoading());
    EXPECT_FALSE(script.DownloadButtonLoading());
    script.IsExist = true;
    script.IsUpdate = true;
    // IsLoading is still true here, so the exist and update flags don't bring the state back.
    EXPECT_FALSE(script.DownloadButtonLoading());

    AccelerateProjectDTO project;
    // Redirect has no storage of its own: the setter writes ProxyType and the getter compares it.
    // A value such as 9 therefore reads as "no redirect" without an error.
    project.SetRedirect(true);
    EXPECT_EQ(project.ProxyType, ProxyType::Redirect);
    project.ProxyType = ProxyType{9};
    EXPECT_FALSE(project.Redirect());
}

TEST(CatalogueSelection, StateFlowsDownAndBackUp)
{
    // Records are identified by address. The list is declared before the selection because the
    // callback holds a reference to it.
    std::vector<const void*> announced;
    const AccelerateSelection selection([&](const void* record, std::string_view property) {
        EXPECT_EQ(property, "ThreeStateEnable");
        announced.push_back(record);
    });
    AccelerateProjectGroupDTO group;
    group.Items.emplace(3);
    // The vectors must not grow from here on, since the reference and the recorded addresses point
    // into them.
    auto& items = *group.Items;
    items[0].Items.emplace(2);

    // Setting a project to "some" checks it and every sub-project.
    selection.SetThreeStateEnable(items[0], std::nullopt);
    EXPECT_TRUE(items[0].Checked);
    // The "some" that was asked for is not kept: the project ends as true, and its sub-projects
    // follow. A group treats the same request the other way round, as shown further down.
    EXPECT_EQ(items[0].ThreeStateEnable, true);
    EXPECT_EQ((*items[0].Items)[1].ThreeStateEnable, true);
    EXPECT_TRUE((*items[0].Items)[1].Checked);

    // A group's tri-state follows its projects: true, false, true is "some".
    items[0].ThreeStateEnable = true;
    // These states are written straight into the records, past the selection, so nothing is
    // announced for them and the group doesn't follow until Evaluate runs.
    items[1].ThreeStateEnable = false;
    items[2].ThreeStateEnable = true;
    group.Checked = true;
    announced.clear();
    selection.Evaluate(group);
    EXPECT_EQ(group.ThreeStateEnable, std::nullopt);
    // Checked was true before the call and is still true while the tri-state says "some"; the two
    // values need not agree.
    EXPECT_TRUE(group.Checked);
    EXPECT_EQ(announced, std::vector<const void*>{&group});
    // An unchanged state is not announced again.
    selection.Evaluate(group);
    EXPECT_EQ(announced.size(), 1u);

    // Setting the group to "some" unchecks it and everything below.
    selection.SetThreeStateEnable(group, std::nullopt);
    // For a group, "some" leads to unchecked, while for a project it led to checked. The change
    // reaches two levels down, to the sub-projects of the first project.
    EXPECT_FALSE(group.Checked);
    for (const auto& item : items)
        EXPECT_EQ(item.ThreeStateEnable, false);
    EXPECT_FALSE((*items[0].Items)[0].Checked);
    // Setting the value the state already holds is still announced.
    announced.clear();
    selection.SetThreeStateEnable(group, std::nullopt);
    // The group comes last in the list, after anything announced for the records below it.
    // Evaluate, in contrast, stays silent when the state is unchanged.
    EXPECT_EQ(announced.back(), &group);

    // A project without sub-projects shows its Checked; a decoded catalogue is brought in step.
    AccelerateProjectGroupDTO decoded;
    decoded.Items.emplace(2);
    (*decoded.Items)[0].Checked = true;
    (*decoded.Items)[1].Checked = true;
    // Decoding fills Checked but not the tri-state, so this has to run after reading. The projects
    // take true from their Checked, and the group then takes true from its two projects.
    selection.AfterRead(decoded);
    EXPECT_EQ((*decoded.Items)[0].ThreeStateEnable, true);
    EXPECT_EQ(decoded.ThreeStateEnable, true);
    AccelerateProjectGroupDTO empty;
    selection.AfterRead(empty);
    // A group without a project list counts as unchecked, not as "some" or as wholly checked.
    EXPECT_EQ(empty.ThreeStateEnable, false);
}

TEST(CatalogueSelection, ContainersFollowAChangeMadeInTheGroup)
{
    AccelerateSelection selection;
    std::vector<const void*> announced;
    // Observers can also be added after construction, through the selection's own list.
    selection.Observers().Subscribe([&](const void* record, std::string_view) { announced.push_back(record); });
    AccelerateProjectGroupDTO group;
    group.Items.emplace(2);
    auto& items = *group.Items;
    items[0].Items.emplace(2);
    auto& subs = *items[0].Items;

    // One of two sub-projects checked: the project is "some", the group still has none.
    selection.SetChecked(group, subs[0], true);
    // The group is passed along with the sub-project because a record doesn't lead to its
    // containers; the selection needs the group to bring the levels above in step.
    EXPECT_EQ(subs[0].ThreeStateEnable, true);
    EXPECT_EQ(items[0].ThreeStateEnable, std::nullopt);
    // A project at "some" doesn't count as checked for the group: "some" and false together give
    // false.
    EXPECT_EQ(group.ThreeStateEnable, false);
    // The order runs from the inside out. The group is missing because its state was false before
    // and after.
    EXPECT_EQ(announced, (std::vector<const void*>{&subs[0], &items[0]}));

    // Both: the project is all, the group is "some"; then the other project: the group is all.
    announced.clear();
    selection.SetChecked(group, subs[1], true);
    EXPECT_EQ(items[0].ThreeStateEnable, true);
    // The projects are now true and false, which makes the group "some". Checking the second
    // project below gives true and true, and so true.
    EXPECT_EQ(group.ThreeStateEnable, std::nullopt);
    EXPECT_EQ(announced, (std::vector<const void*>{&subs[1], &items[0], &group}));
    selection.SetChecked(group, items[1], true);
    EXPECT_EQ(group.ThreeStateEnable, true);

    // The value a project already has changes nothing.
    announced.clear();
    selection.SetChecked(group, subs[1], true);
    // SetChecked returns early in effect when the value is already held, unlike
    // SetThreeStateEnable, which announces again.
    EXPECT_TRUE(announced.empty());

    // Unchecking a project through its state passes down and back up to the group.
    selection.SetThreeStateEnable(group, items[0], false);
    EXPECT_FALSE(subs[0].Checked);
    EXPECT_EQ(subs[1].ThreeStateEnable, false);
    // The first project is now false and the second is still true, so the group falls back from
    // true to "some".
    EXPECT_EQ(group.ThreeStateEnable, std::nullopt);

    AccelerateProjectDTO stranger;
    // A project that isn't in the given group is refused before anything is written, so its
    // Checked stays false.
    EXPECT_THROW(selection.SetChecked(group, stranger, true), Common::ArgumentException);
    EXPECT_FALSE(stranger.Checked);
}

TEST(CatalogueSelection, ObserversMayLeaveWhileBeingNotified)
{
    PropertyChangedObservers observers;
    std::vector<std::string> heard;
    // The callback needs its own number to unsubscribe, and gets it only when Subscribe returns.
    // It therefore captures this variable by reference, which is set before the first Notify.
    std::size_t first = 0;
    first = observers.Subscribe([&](const void*, std::string_view property) {
        heard.push_back("first " + std::string(property));
        observers.Unsubscribe(first);
    });
    observers.Subscribe(
        [&](const void*, std::string_view property) { heard.push_back("second " + std::string(property)); });
    // An empty callback is not stored and gets 0 instead of a number, so Notify never has to call
    // one.
    EXPECT_EQ(observers.Subscribe({}), 0u);
    observers.Notify(nullptr, "A");
    observers.Notify(nullptr, "B");
    // The first observer removes itself while "A" is being passed round, and the second still
    // hears "A". "B" then reaches just the second, which is also the one left in the count.
    EXPECT_EQ(heard, (std::vector<std::string>{"first A", "second A", "second B"}));
    EXPECT_EQ(observers.Count(), 1u);
}

TEST(ScriptNotifications, StateFlagsAnnounceTheDerivedViewStates)
{
    ScriptDTO script;
    PropertyNotifications notifications;
    std::vector<std::string> heard;
    // Both lists write into the same vector, so the test can check the order between "changing"
    // and "changed".
    notifications.Changing.Subscribe(
        [&](const void*, std::string_view name) { heard.push_back("changing " + std::string(name)); });
    notifications.Changed.Subscribe(
        [&](const void*, std::string_view name) { heard.push_back("changed " + std::string(name)); });

    EXPECT_TRUE(SetNotifying(script, script.IsLoading, true, "IsLoading", notifications));
    // The notice before the write comes first, then the one after it. The two view states computed
    // from IsLoading are announced last, so that a view bound to them reads them again.
    EXPECT_EQ(heard, (std::vector<std::string>{"changing IsLoading", "changed IsLoading", "changed DownloadLoading",
                                               "changed DownloadButtonLoading"}));
    EXPECT_TRUE(script.DownloadLoading());
    heard.clear();
    // The result says whether the value changed. Writing the value already held returns false and
    // sends neither kind of notice.
    EXPECT_FALSE(SetNotifying(script, script.IsLoading, true, "IsLoading", notifications));
    EXPECT_TRUE(heard.empty());

    // A read script assigned back: only the encoded notifying members that differ speak.
    ScriptDTO incoming = script;
    incoming.Version = "2.0";
    incoming.Describe = "new text";
    AssignMembers(script, incoming, notifications);
    EXPECT_EQ(heard, (std::vector<std::string>{"changing Version", "changed Version"}));
    // Describe differs as well and is copied, but it is not a notifying member, so the list above
    // shows just Version. A view that shows Describe gets no notice from this.
    EXPECT_EQ(script.Describe, "new text");
}

} // namespace
} // namespace Veyra::Zentrix::WebService
