// SPDX-License-Identifier: GPL-3.0-or-later
// The web service's JSON contract: the escaping writer, the two name matchings, the known types,
// and every JSON record reading what it writes while skipping what it does not know.
#include "web-service/models/ApiJsonSerializerContext.h"

#include "RecordForms.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::WebService {
namespace {

using namespace Testing;

TEST(ApiJsonContext, EscapesBeyondAsciiAndHtmlCharactersAndReadsBothForms)
{
    const auto text = ApiJsonSerializerContext::Serialize(ApiRsp<std::string>(std::string("<a href='x'>&+`é")));
    EXPECT_EQ(text, R"({"\uD83E\uDD84":200,"\uD83D\uDC34":null,"\uD83E\uDD93":)"
                    R"("\u003Ca href=\u0027x\u0027\u003E\u0026\u002B\u0060\u00E9"})");
    const auto back = ApiJsonSerializerContext::Deserialize<ApiRsp<std::string>>(text);
    EXPECT_EQ(back.Content, "<a href='x'>&+`é");
    EXPECT_EQ(ApiJsonSerializerContext::Deserialize<ApiRsp<std::string>>(R"({"🦄":200,"🦓":"é"})").Content, "é");
    // Numbers keep their "+" exponent untouched outside strings.
    EXPECT_EQ(ApiJsonSerializerContext::Escaped(Common::JsonValue::parse("[1e+300]")).find("\\u"), std::string::npos);
}

TEST(ApiJsonContext, NameMatchingAndUnknownTypes)
{
    const auto page = R"({"datasource":[{"Id":"00112233-4455-6677-8899-aabbccddeeff"}]})";
    const auto exact = ApiJsonSerializerContext::Deserialize<Common::PagedModel<ScriptDTO>>(page);
    EXPECT_TRUE(exact.DataSource.empty());
    EXPECT_EQ(exact.Current, 1);
    EXPECT_EQ(exact.PageSize, 10);
    EXPECT_EQ(ApiJsonSerializerContext::Deserialize<Common::PagedModel<ScriptDTO>>(page, true).DataSource.size(), 1u);

    static_assert(ApiJsonSerializerContext::Knows<ApiRsp<ClockInResponse>>);
    static_assert(ApiJsonSerializerContext::Knows<std::vector<XunYouGoodDTO>>);
    static_assert(!ApiJsonSerializerContext::Knows<IdentityUserInfoDTO_v1>);
    static_assert(!ApiJsonSerializerContext::Knows<ApiRsp<IdentityUserInfoDTO_v1>>);
    EXPECT_EQ(Golden::FailureText([] { (void)ApiJsonSerializerContext::GetMetadata<AppVerFileDTO>(false); }),
              "No generated API JSON metadata for AppVerFileDTO.");
    // A name given twice keeps the last value; an enumeration value without a member passes.
    EXPECT_EQ(
        ApiJsonSerializerContext::Deserialize<AccelerateProjectDTO>(R"({"ProxyType":1,"ProxyType":99})").ProxyType,
        ProxyType{99});
    EXPECT_THROW(ApiJsonSerializerContext::Deserialize<AccelerateProjectDTO>(R"({"ProxyType":"Local"})"),
                 Common::JsonException);
    EXPECT_THROW(ApiJsonSerializerContext::Deserialize<AccelerateProjectDTO>(R"({"Port":65536})"),
                 Common::JsonException);
}

// Each JSON record: a filled instance reads back to the same text, also with unknown members
// around it.
template <class T>
void ExpectJsonContract(const char* name)
{
    SCOPED_TRACE(name);
    const auto text = ApiJsonSerializerContext::Serialize(Filled<T>());
    EXPECT_EQ(ApiJsonSerializerContext::Serialize(ApiJsonSerializerContext::Deserialize<T>(text)), text);
    auto json = Common::JsonValue::parse(text);
    if (json.is_object()) {
        json["ZzUnknown"] = Common::JsonValue::parse(R"({"a":[1,2,{"b":null}]})");
        EXPECT_EQ(ApiJsonSerializerContext::Serialize(ApiJsonSerializerContext::Deserialize<T>(json.dump())), text);
    }
}

TEST(ApiJsonContext, EveryJsonRecordReadsWhatItWritesAndSkipsUnknownMembers)
{
#define LUMORA_EXPECT_JSON_CONTRACT(R) ExpectJsonContract<R>(#R);
    LUMORA_ACCOUNT_RECORDS(LUMORA_EXPECT_JSON_CONTRACT)
    LUMORA_CATALOGUE_RECORDS(LUMORA_EXPECT_JSON_CONTRACT)
    LUMORA_STORE_RECORDS(LUMORA_EXPECT_JSON_CONTRACT)
    LUMORA_BASIC_RECORDS(LUMORA_EXPECT_JSON_CONTRACT)
#undef LUMORA_EXPECT_JSON_CONTRACT
    ExpectJsonContract<XunYouVipEndTimeRequest>("XunYouVipEndTimeRequest");
    ExpectJsonContract<ApiRsp<std::vector<AccelerateProjectGroupDTO>>>("ApiRsp<List<AccelerateProjectGroupDTO>>");
}

} // namespace
} // namespace Veyra::Zentrix::WebService
