// SPDX-License-Identifier: GPL-3.0-or-later
// The response envelope and the paging request: golden bytes of both binary forms, how the
// decoders treat null, short, long, malformed and compressed bodies, and the factories.
#include "web-service/models/ApiRspExtensions.h"
#include "web-service/models/ApiRspHelper.h"
#include "web-service/models/PageQueryRequest.h"
#include "web-service/models/ResponseStrings.h"

#include "GoldenBytes.h"
#include "common/base/primitives/JWTEntity.h"
#include "common/base/primitives/PagedModel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace Veyra::Zentrix::WebService {
namespace {

using namespace Veyra::Common;
using Golden::FailureText;
using Golden::Hex;
using Golden::Normal;
using Golden::ToHex;

// One envelope with its expected bytes in both forms, MessagePack with the web service's options.
template <class T>
Golden::BinaryForms Case(const std::string& name, const T& value, std::string compactHex, std::string messagePackHex)
{
    // The compact string comes first and MessagePack second. The service's options turn on
    // compression for long bodies, but short envelopes stay plain, so the expected bytes can be
    // written out by hand.
    return Golden::BinaryFormsOf<CompactSerializer, MessagePackSerializer>(
        name, value, std::move(compactHex), std::move(messagePackHex), ApiMessagePack::Options());
}

// Both golden tests below run over this list, so a case added here is checked for its exact bytes
// and for its behaviour when cut short.
std::vector<Golden::BinaryForms> GoldenCases()
{
    std::vector<Golden::BinaryForms> cases;
    // An envelope without a content type has two members, the others three. The code 1003 is hex
    // 03EB: compact writes the low byte first (EB 03 00 00), MessagePack the high byte first (CD
    // 03 EB). The absent message is four FF bytes or C0.
    cases.push_back(Case("ApiRsp{1003}", ApiRsp<>(ApiRspCode::ClientDeserializeFail), "02 EB 03 00 00 FF FF FF FF",
                         "92 CD 03 EB C0"));
    // Giving the content alone sets the code to 200. That is above 127, so MessagePack needs the
    // prefix CC before C8.
    cases.push_back(
        Case("ApiRsp<bool>{200, true}", ApiRsp<bool>(true), "03 C8 00 00 00 FF FF FF FF 01", "93 CC C8 C0 C3"));
    cases.push_back(Case("ApiRsp<int>{200, 5}", ApiRsp<std::int32_t>(5), "03 C8 00 00 00 FF FF FF FF 05 00 00 00",
                         "93 CC C8 C0 05"));
    // The code 404 is hex 0194. The message "no" has two bytes, so compact writes ~2 = -3 (FD FF
    // FF FF), then 2, then the letters. The missing string content takes four FF bytes.
    cases.push_back(Case("ApiRsp<string> without content", ApiRsp<std::string>(ApiRspCode::NotFound, "no"),
                         "03 94 01 00 00 FD FF FF FF 02 00 00 00 6E 6F FF FF FF FF", "93 CD 01 94 A2 6E 6F C0"));
    // A new page is not all zeros: it has an empty list, current page 1, page size 10 (0A) and
    // total 0. In the compact form the page has its own count byte, 04, inside the envelope.
    cases.push_back(Case(
        "ApiRsp<PagedModel> of a new page", ApiRsp<PagedModel<std::int32_t>>(PagedModel<std::int32_t>{}),
        "03 C8 00 00 00 FF FF FF FF 04 00 00 00 00 01 00 00 00 0A 00 00 00 00 00 00 00", "93 CC C8 C0 94 90 01 0A 00"));
    // Missing content of a record type is a single FF after the four FF bytes of the missing
    // message, which makes five in a row.
    cases.push_back(Case("ApiRsp<JWTEntity> without content", ApiRsp<JWTEntity>(ApiRspCode::Unauthorized),
                         "03 91 01 00 00 FF FF FF FF FF", "93 CD 01 91 C0 C0"));
    // Compact stores the first three groups of the GUID with their bytes reversed (00112233
    // becomes 33 22 11 00) and the rest as written. MessagePack stores the text instead: D9 24
    // announces 36 characters, in lower case with hyphens.
    cases.push_back(
        Case("ApiRsp<Guid[]> of one GUID",
             ApiRsp<std::vector<Guid>>(std::vector<Guid>{Guid::Parse("00112233-4455-6677-8899-aabbccddeeff")}),
             "03 C8 00 00 00 FF FF FF FF 01 00 00 00 33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF",
             "93 CC C8 C0 91 D9 24 30 30 31 31 32 32 33 33 2D 34 34 35 35 2D 36 36 37 37 2D 38 38 39 39 2D 61 "
             "61 62 62 63 63 64 64 65 65 66 66"));
    // An absent envelope is one byte in either form. The decoding tests below show what the helper
    // makes of it.
    cases.push_back(Case("null ApiRsp", std::optional<ApiRsp<>>{}, "FF", "C0"));
    // A new request starts at page 0 with size 15 (0F), unlike a new page, which starts at 1 with
    // size 10.
    cases.push_back(
        Case("new PageQueryRequest", PageQueryRequest<JWTEntity>{}, "03 00 00 00 00 0F 00 00 00 FF", "93 00 0F C0"));
    return cases;
}

TEST(EnvelopeGolden, BytesOfBothFormsAndTheirRoundTrips)
{
    for (const auto& c : GoldenCases()) {
        Golden::ExpectGolden(c.Compact);
        Golden::ExpectGolden(c.MessagePack);
    }
}

// A smaller member count is legal, but a cut body isn't: its first byte still promises members
// whose bytes are gone. Cutting the first case after "02 EB 03", for example, ends inside the
// code.
TEST(EnvelopeGolden, EveryTruncatedFormFails)
{
    for (const auto& c : GoldenCases()) {
        Golden::ExpectEveryPrefixFails<CompactSerializationException>(c.Compact);
        // The MessagePack side is checked against the common base type, since its reader doesn't
        // report a cut body with the compact reader's exception.
        Golden::ExpectEveryPrefixFails<Exception>(c.MessagePack);
    }
}

TEST(EnvelopeDecoding, BodiesThatDecodeToNothingGiveCode1003)
{
    const auto nil = ApiRspHelper::Deserialize<bool>(Hex("C0"));
    // FF alone says "null", and the reader stops there: the bytes behind it are not read and don't
    // cause an error.
    const auto compactNull = ApiRspHelper::CompactDeserialize<JWTEntity>(Hex("FF 03 C8"));
    const auto jsonNull = ApiRspHelper::JsonPackDeserialize<std::int32_t>(" null ");
    // The three envelopes have different content types. They share the content-less envelope as
    // base, so a pointer to it lets one loop check them all.
    for (const ApiRsp<>* rsp : {static_cast<const ApiRsp<>*>(&nil), static_cast<const ApiRsp<>*>(&compactNull),
                                static_cast<const ApiRsp<>*>(&jsonNull)}) {
        // A null body doesn't raise. The caller gets an ordinary envelope with code 1003 and
        // neither message nor exception, so the code is the only sign of what happened.
        EXPECT_EQ(rsp->Code, ApiRspCode::ClientDeserializeFail);
        EXPECT_FALSE(rsp->IsSuccess());
        EXPECT_FALSE(rsp->InternalMessage.has_value());
        EXPECT_FALSE(rsp->ClientException);
    }
}

TEST(EnvelopeDecoding, EmptyAndMalformedBodiesRaise)
{
    // An empty body is not a null body: it raises, and the exception type depends on the form that
    // was read.
    EXPECT_THROW(ApiRspHelper::Deserialize<bool>({}), EndOfStreamException);
    EXPECT_THROW(ApiRspHelper::CompactDeserialize<bool>({}), CompactSerializationException);
    EXPECT_THROW(ApiRspHelper::JsonPackDeserialize<bool>(""), JsonException);
    // The JSON form is an object with names, so an array is refused here, although MessagePack
    // writes the envelope as an array.
    EXPECT_THROW(ApiRspHelper::JsonPackDeserialize<bool>("[1]"), JsonException);
    // Hex 83 is 131, a map of three entries; the decoder wants an array and names the code it met.
    EXPECT_EQ(FailureText([] { ApiRspHelper::Deserialize<bool>(Hex("83 00 00")); }),
              "Unexpected msgpack code 131 (fixmap) encountered.");
    // The code is a plain number and can't be null, so C0 (192) in first place fails. In second
    // place the same byte is a valid missing message.
    EXPECT_EQ(FailureText([] { ApiRspHelper::Deserialize<bool>(Hex("93 C0 C0 C0")); }),
              "Unexpected msgpack code 192 (nil) encountered.");
    // The header promises three elements and two follow. With 92 as header the same two elements
    // are a valid short envelope.
    EXPECT_THROW(ApiRspHelper::Deserialize<bool>(Hex("93 CC C8 C0")), EndOfStreamException);
}

TEST(EnvelopeDecoding, CompactMemberCounts)
{
    // The count 4 is refused from the header, before the members matter. The wording is compared
    // exactly, so the text of the message is part of what this test fixes.
    EXPECT_EQ(FailureText([] { ApiRspHelper::CompactDeserialize<bool>(Hex("04 C8 00 00 00 FF FF FF FF 01 00")); }),
              "ApiRsp property count is 3 but binary's header maked as 4, can't deserialize about versioning.");
    // The content-less shape meets a body of three members.
    EXPECT_EQ(FailureText([] { ApiRspHelper::CompactDeserialize<void>(Hex("03 C8 00 00 00 FF FF FF FF 01")); }),
              "ApiRsp property count is 2 but binary's header maked as 3, can't deserialize about versioning.");

    // Two of three members are present: 200 and the message, with ~1 = FE FF FF FF, length 1 and
    // 78 for "x". The content that isn't sent reads as 0, which can't be told from a sent 0.
    const auto two = ApiRspHelper::CompactDeserialize<std::int32_t>(Hex("02 C8 00 00 00 FE FF FF FF 01 00 00 00 78"));
    EXPECT_TRUE(two.IsSuccess());
    EXPECT_EQ(two.InternalMessage, "x");
    EXPECT_EQ(two.Content, 0);

    // The code alone is enough: 2B 01 00 00 is hex 012B, or 299, the last code that counts as
    // success.
    const auto one = ApiRspHelper::CompactDeserialize<std::string>(Hex("01 2B 01 00 00"));
    EXPECT_TRUE(one.IsSuccess());
    EXPECT_FALSE(one.InternalMessage.has_value());
    EXPECT_FALSE(one.Content.has_value());

    // Filling an existing envelope keeps what a short header leaves out.
    ApiRsp<std::string> existing(std::string("kept"));
    existing.InternalMessage = "old";
    // 2C 01 is 300, the first code past success. Just the code is replaced, so the envelope now
    // reports failure while it still carries the earlier message and content; reuse an envelope
    // with that in mind.
    CompactSerializer::DeserializeInto(Hex("01 2C 01 00 00"), existing);
    EXPECT_FALSE(existing.IsSuccess());
    EXPECT_EQ(existing.InternalMessage, "old");
    EXPECT_EQ(existing.Content, "kept");
}

TEST(EnvelopeDecoding, MessagePackArraysOfOtherLengths)
{
    const auto two = ApiRspHelper::Deserialize<JWTEntity>(Hex("92 CC C8 A1 6D"));
    EXPECT_TRUE(two.IsSuccess());
    EXPECT_EQ(two.InternalMessage, "m");
    EXPECT_FALSE(two.Content.has_value());
    // A bool content has no "absent" state, so leaving it out gives false.
    EXPECT_FALSE(ApiRspHelper::Deserialize<bool>(Hex("92 CC C8 C0")).Content);

    // The extra elements, a string and a nested array, are skipped whole. So MessagePack accepts
    // longer envelopes where the compact form refuses them.
    const auto five = ApiRspHelper::Deserialize<std::int32_t>(Hex("95 CC C8 C0 07 A1 78 92 01 02"));
    EXPECT_EQ(five.Content, 7);

    // The envelope without content steps over the third element, here C3 (true), and still reads
    // code 500 (hex 01F4) and the message.
    const auto plain = ApiRspHelper::Deserialize<void>(Hex("93 CD 01 F4 A1 65 C3"));
    EXPECT_EQ(plain.Code, ApiRspCode::InternalServerError);
    EXPECT_EQ(plain.InternalMessage, "e");

    // An empty array keeps the constructor's values, so the page size is 15 and not 0.
    const auto page = MessagePackSerializer::Deserialize<PageQueryRequest<JWTEntity>>(Hex("90"));
    EXPECT_EQ(page.Current, 0);
    EXPECT_EQ(page.PageSize, 15);
    EXPECT_FALSE(page.Params.has_value());
}

TEST(EnvelopeDecoding, JsonNamesAndTheContentlessShape)
{
    // The three emoji are the JSON names of code, message and content, in that order. They must
    // match the server's names byte for byte.
    const auto rsp = ApiRspHelper::JsonPackDeserialize<PagedModel<std::int32_t>>(
        R"({"🦄":200,"🐴":null,"🦓":{"DataSource":[4],"Current":2,"PageSize":1,"Total":9}})");
    ASSERT_TRUE(rsp.Content.has_value());
    EXPECT_EQ(rsp.Content->DataSource, std::vector<std::int32_t>{4});
    EXPECT_EQ(rsp.Content->Total, 9);

    // The content-less shape passes over the content, whatever its type, so one can read code and
    // message before knowing what the body holds.
    const auto plain = ApiRspHelper::JsonPackDeserialize<void>(R"({"🦄":1002,"🐴":"no","🦓":[1,2,3]})");
    EXPECT_EQ(plain.Code, ApiRspCode::Fail);
    EXPECT_EQ(plain.InternalMessage, "no");

    // Names are matched exactly: other letter case or member names are not the envelope's.
    EXPECT_EQ(ApiRspHelper::JsonPackDeserialize<bool>(R"({"Code":200,"Content":true})").Code, ApiRspCode{});

    // The missing message is written as null and not dropped. The content-less envelope below
    // writes no content name at all.
    EXPECT_EQ(JsonSerializer::Serialize(ApiRspHelper::Ok<bool>(true)), R"({"🦄":200,"🐴":null,"🦓":true})");
    EXPECT_EQ(JsonSerializer::Serialize(ApiRsp<>(ApiRspCode::Fail, "x")), R"({"🦄":1002,"🐴":"x"})");
}

TEST(EnvelopeDecoding, SuccessFollowsTheDecodedCode)
{
    struct Row {
        std::int32_t Code;
        bool Success;
    };
    // The rows sit on both sides of the limits: 200 to 299 is success, 199 and 300 are not.
    // Negative codes down to the smallest 32-bit number check that the range test doesn't
    // overflow.
    for (const Row row : {Row{199, false}, Row{200, true}, Row{299, true}, Row{300, false}, Row{-1, false},
                          Row{std::numeric_limits<std::int32_t>::min(), false}}) {
        // The count 2 is put in by hand, and the writers then append the code and a null message
        // to the same buffer.
        std::vector<std::byte> compact{std::byte{2}};
        CompactWriter(compact).WriteValue(row.Code);
        CompactWriter(compact).WriteNullString();
        EXPECT_EQ(ApiRspHelper::CompactDeserialize<>(compact).IsSuccess(), row.Success) << row.Code;

        std::vector<std::byte> packed;
        MessagePackWriter writer(packed);
        // One element is enough for MessagePack, and the content type is bool here although the
        // body has no content.
        writer.WriteArrayHeader(1);
        writer.WriteInt64(row.Code);
        EXPECT_EQ(ApiRspHelper::Deserialize<bool>(packed).IsSuccess(), row.Success) << row.Code;
    }
    // A code without a member passes through.
    EXPECT_EQ(static_cast<std::int32_t>(ApiRspHelper::Deserialize<>(Hex("91 CD 30 39")).Code), 12345);
}

TEST(EnvelopeDecoding, LongBodiesAreCompressedAndBothFramingsRead)
{
    // Each number from 1000 to 1039 takes three bytes in MessagePack, so the page grows past 120
    // bytes, long enough to be compressed.
    PagedModel<std::int32_t> page;
    for (int i = 0; i < 40; ++i)
        page.DataSource.push_back(1000 + i);
    const auto rsp = ApiRspHelper::Ok<PagedModel<std::int32_t>>(page);

    const auto framed = MessagePackSerializer::Serialize(rsp, ApiMessagePack::Options());
    MessagePackReader reader(framed);
    ASSERT_EQ(reader.NextType(), MessagePackType::Array) << "block-array framing is an array";
    // The first element describes the blocks and the compressed data follows, so there are at
    // least two elements. A plain envelope is an array too; the extension in first place is what
    // tells them apart.
    EXPECT_GE(reader.ReadArrayHeader(), 2u);
    EXPECT_EQ(reader.ReadExtensionHeader().Type, 98) << "whose first element is extension 98";
    EXPECT_EQ(ApiRspHelper::Deserialize<PagedModel<std::int32_t>>(framed).Content->DataSource, page.DataSource);

    // A copy of the options is changed, and just for writing. The helper reads the result without
    // being told the framing, so it has to recognise it from the bytes.
    MessagePackOptions single = ApiMessagePack::Options();
    single.Compression = MessagePackCompression::Lz4Block;
    const auto block = MessagePackSerializer::Serialize(rsp, single);
    EXPECT_EQ(ApiRspHelper::Deserialize<PagedModel<std::int32_t>>(block).Content->DataSource, page.DataSource);

    // A short envelope stays plain.
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(ApiRspHelper::Ok<bool>(false), ApiMessagePack::Options())),
              "93 CC C8 C0 C2");
}

TEST(EnvelopeFactories, CodesMessagesContentsAndFailures)
{
    const auto unauthorized = ApiRspHelper::Code<std::string>(ApiRspCode::Unauthorized, "who?", std::nullopt, nullptr);
    EXPECT_FALSE(unauthorized.IsSuccess());
    EXPECT_EQ(unauthorized.InternalMessage, "who?");

    // Success doesn't promise content: an OK envelope may be empty, so callers have to check
    // Content as well as IsSuccess.
    const auto ok = ApiRspHelper::Ok<JWTEntity>(std::nullopt);
    EXPECT_EQ(ok.Code, ApiRspCode::OK);
    EXPECT_TRUE(ok.IsSuccess());
    EXPECT_FALSE(ok.Content.has_value());

    const auto fail = ApiRspHelper::Fail<bool>("bad");
    EXPECT_EQ(fail.Code, ApiRspCode::Fail);
    EXPECT_EQ(fail.InternalMessage, "bad");
    EXPECT_FALSE(fail.Content);

    const auto failure = std::make_exception_ptr(std::runtime_error("boom"));
    const auto thrown = ApiRspHelper::Exception<std::int32_t>(failure);
    EXPECT_EQ(thrown.Code, ApiRspCode::ClientException);
    // Two exception pointers are equal when they refer to the same exception object, so this shows
    // that the failure itself is kept. The message stays empty and the text "boom" is not copied
    // into it.
    EXPECT_EQ(thrown.ClientException, failure);
    EXPECT_FALSE(thrown.InternalMessage.has_value());

    EXPECT_EQ(ApiRspHelper::ClientDeserializeFail<>().Code, ApiRspCode::ClientDeserializeFail);
    // A default-made envelope has a code outside 200 to 299, so one that was never filled can't
    // pass for a success.
    EXPECT_FALSE(ApiRsp<bool>{}.IsSuccess());
    EXPECT_EQ(ApiRspCodeName(ApiRspCode::ClientDeserializeFail), "ClientDeserializeFail");
    // A number without a name gives an empty text, not an error.
    EXPECT_EQ(ApiRspCodeName(static_cast<ApiRspCode>(3)), "");
    static_assert(std::is_same_v<ApiRspHelper::DeserializeType<void>, ApiRsp<>>);
    // A bool content is held directly, a string in an optional. That is why missing content reads
    // as false in one case and as no value in the other.
    static_assert(std::is_same_v<ApiRsp<bool>::ContentType, bool>);
    static_assert(std::is_same_v<ApiRsp<std::string>::ContentType, std::optional<std::string>>);
}

} // namespace
} // namespace Veyra::Zentrix::WebService

namespace Veyra::Zentrix::WebService {
namespace {

TEST(EnvelopeMessages, TextsOfCodesAndEnvelopes)
{
    struct Case {
        ApiRspCode Code;
        const char* Append;
        const char* Expected;
    };
    // The appended text joins the general error texts after " - ", unless it is blank as for 404.
    // OK and Canceled give no text even with "x" appended, and the Unauthorized text takes no
    // addition. The unknown code -1 falls to the server-side wording.
    for (const auto& c : std::vector<Case>{
             {ApiRspCode::ClientException, "", "Client Error 1006"},
             {ApiRspCode::InternalServerError, "timeout", "Server-side error 500 - timeout"},
             {ApiRspCode::NotFound, "  ", "Server-side error 404"},
             {ApiRspCode::OK, "x", ""},
             {ApiRspCode::Canceled, "x", ""},
             {ApiRspCode::Unauthorized, "x", "The login credentials are invalid, please log in again"},
             {ApiRspCode::BadGateway, "", "服务器正在维护中，请稍后重试"},
             {static_cast<ApiRspCode>(-1), "", "Server-side error -1"},
         }) {
        EXPECT_EQ(ApiRspExtensions::GetMessage(c.Code, c.Append), c.Expected) << static_cast<int>(c.Code);
    }
    // A format given by the caller replaces the built-in text: {0} is the code, 1002 for Fail, and
    // {1} the appended text.
    EXPECT_EQ(ApiRspExtensions::GetMessage(ApiRspCode::Fail, "b", "{0}:{1}"), "1002:b");

    // A message of blanks counts as no message, so the text made from the code is used. A real
    // message wins over that text, and the appended "x" is then left out.
    ApiRsp<> spaces(ApiRspCode::NotFound, "   ");
    EXPECT_EQ(ApiRspExtensions::GetMessage(spaces), "Server-side error 404");
    ApiRsp<> given(ApiRspCode::NotFound, "gone");
    EXPECT_EQ(ApiRspExtensions::GetMessage(given, "x"), "gone");

    // A local failure without words of its own reads as what it is, never in the failure's own
    // (a library's) words, which are for the log.
    const auto failure =
        std::make_exception_ptr(Common::Exception("A", std::make_exception_ptr(Common::Exception("B"))));
    EXPECT_EQ(ApiRspExtensions::GetMessage(ApiRsp<>(failure)), "The request to the service failed");
    // Appended text doesn't change the wording for a local failure either, and the typed envelope
    // below gives the same sentence.
    EXPECT_EQ(ApiRspExtensions::GetMessage(ApiRsp<>(failure), "while saving"), "The request to the service failed");
    EXPECT_EQ(ApiRspExtensions::GetMessage(ApiRsp<bool>(failure)), "The request to the service failed");
}

// The envelope's texts speak the person's language (the UI culture); the maintenance notice of
// 502 is the service's own text in every language, and before a language is chosen (a
// command-line tool) the texts are English.
TEST(EnvelopeMessages, TextsFollowTheUICulture)
{
    struct Case {
        std::vector<std::string> Chain;
        ApiRspCode Code;
        const char* Append;
        const char* Expected;
    };
    // A chain goes from the specific culture to its parent, such as "ja-JP" and then "ja". The row
    // with an empty chain stands for "no language chosen" and expects English.
    for (const auto& c : std::vector<Case>{
             {{"zh-Hans", "zh"}, ApiRspCode::NotFound, "", "服务端错误 404"},
             {{"zh-Hans", "zh"}, ApiRspCode::InternalServerError, "", "服务端错误 500"},
             {{"zh-Hans", "zh"}, ApiRspCode::ClientException, "", "客户端错误 1006"},
             {{"zh-Hans", "zh"}, ApiRspCode::UserIsBan, "", "账号已被封禁"},
             {{"zh-Hans", "zh"}, ApiRspCode::BadGateway, "", "服务器正在维护中，请稍后重试"},
             {{"ja-JP", "ja"}, ApiRspCode::NotFound, "", "サーバー エラー 404"},
             {{"ja-JP", "ja"},
              ApiRspCode::Unauthorized,
              "x",
              "ログイン資格情報が無効です。もう一度ログインしてください"},
             {{"ja-JP", "ja"}, ApiRspCode::UserIsBan, "", "アカウントは停止されています"},
             {{"ja-JP", "ja"}, ApiRspCode::BadGateway, "", "服务器正在维护中，请稍后重试"},
             {{"en-GB", "en"}, ApiRspCode::NotFound, "", "Server-side error 404"},
             {{}, ApiRspCode::NotFound, "", "Server-side error 404"},
         }) {
        // The chain is shared state that holds until the next call, so it is set anew for each row
        // before the text is fetched.
        Texts::UICulture::SetChain(c.Chain);
        EXPECT_EQ(ApiRspExtensions::GetMessage(c.Code, c.Append), c.Expected)
            << static_cast<int>(c.Code) << " in " << (c.Chain.empty() ? "no culture" : c.Chain.front());
    }
    Texts::UICulture::SetChain({"zh-Hans", "zh"});
    // The overload that takes an envelope follows the culture as well, and blanks count as no
    // message here too.
    EXPECT_EQ(ApiRspExtensions::GetMessage(ApiRsp<>(ApiRspCode::NotFound, "  ")), "服务端错误 404");
    // The chain is emptied at the end because it outlives this test; tests that expect the English
    // texts would otherwise get Chinese ones.
    Texts::UICulture::SetChain({});
}

} // namespace
} // namespace Veyra::Zentrix::WebService
