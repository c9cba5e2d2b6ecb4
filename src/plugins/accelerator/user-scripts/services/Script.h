// SPDX-License-Identifier: GPL-3.0-or-later
// The stored row of an installed user script (table "CAEC0F80"), its mapping to and from the
// script record, and the response of the script operations that report to the user.
//
// Beside the script's own fields the row keeps the pins of its required scripts: for each
// @require address the SHA-256 of the text fetched when the user installed (or updated) the
// script, one "address<TAB>digest" line each. A later build refuses a required text that no
// longer matches its pin.
#pragma once

#include "plugins/accelerator/user-scripts/records/ScriptInspection.h"

#include "common/base/system/DateTime.h"
#include "common/base/system/Guid.h"
#include "common/core/repositories/IEntity.h"
#include "common/core/sqlite/SQLiteTable.h"
#include "common/core/sqlite/SQLiteValue.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Entities {

struct Script : Veyra::Common::IEntity<std::int32_t> {
    static constexpr std::string_view TableName = "CAEC0F80";
    static constexpr std::string_view ColumnName_Id = "E386BC36";
    static constexpr std::string_view ColumnName_Enable = "6DB11594";
    static constexpr std::string_view ColumnName_CachePath = "997C6B59";

    std::int32_t Id = 0;
    QString Name = Veyra::Common::Detail::SQLiteEmptyText();
    std::int32_t Order = 10;
    QString Author = Veyra::Common::Detail::SQLiteEmptyText();
    QString Version = Veyra::Common::Detail::SQLiteEmptyText();
    std::optional<Veyra::Common::Guid> Pid;
    QString FilePath = Veyra::Common::Detail::SQLiteEmptyText();
    QString CachePath = Veyra::Common::Detail::SQLiteEmptyText();
    QString SourceLink = Veyra::Common::Detail::SQLiteEmptyText();
    QString DownloadLink = Veyra::Common::Detail::SQLiteEmptyText();
    QString UpdateLink = Veyra::Common::Detail::SQLiteEmptyText();
    QString Description = Veyra::Common::Detail::SQLiteEmptyText();
    QString MatchDomainNames = Veyra::Common::Detail::SQLiteEmptyText();
    bool Enable = false;
    std::optional<QString> Icon;
    std::optional<QString> ExcludeDomainNames;
    std::optional<QString> RequiredJs;
    QString MD5 = Veyra::Common::Detail::SQLiteEmptyText();
    QString SHA512 = Veyra::Common::Detail::SQLiteEmptyText();
    Veyra::Common::DateTime CreationTime = Veyra::Common::DateTime::Now();
    bool IsBuild = true;
    std::optional<QString> RequiredJsHashes;

    static constexpr std::string_view SQLiteTableName = TableName;
    static constexpr auto SQLiteColumns = std::make_tuple(
        Veyra::Common::SQLiteColumn("E386BC36", &Script::Id, Veyra::Common::SQLitePrimaryKey,
                                    Veyra::Common::SQLiteAutoIncrement),
        Veyra::Common::SQLiteColumn("Name", &Script::Name), Veyra::Common::SQLiteColumn("Order", &Script::Order),
        Veyra::Common::SQLiteColumn("Author", &Script::Author),
        Veyra::Common::SQLiteColumn("Version", &Script::Version), Veyra::Common::SQLiteColumn("Pid", &Script::Pid),
        Veyra::Common::SQLiteColumn("FilePath", &Script::FilePath),
        Veyra::Common::SQLiteColumn("997C6B59", &Script::CachePath),
        Veyra::Common::SQLiteColumn("SourceLink", &Script::SourceLink),
        Veyra::Common::SQLiteColumn("DownloadLink", &Script::DownloadLink),
        Veyra::Common::SQLiteColumn("UpdateLink", &Script::UpdateLink),
        Veyra::Common::SQLiteColumn("Description", &Script::Description),
        Veyra::Common::SQLiteColumn("MatchDomainNames", &Script::MatchDomainNames),
        Veyra::Common::SQLiteColumn("6DB11594", &Script::Enable), Veyra::Common::SQLiteColumn("Icon", &Script::Icon),
        Veyra::Common::SQLiteColumn("ExcludeDomainNames", &Script::ExcludeDomainNames),
        Veyra::Common::SQLiteColumn("RequiredJs", &Script::RequiredJs),
        Veyra::Common::SQLiteColumn("MD5", &Script::MD5), Veyra::Common::SQLiteColumn("SHA512", &Script::SHA512),
        Veyra::Common::SQLiteColumn("CreationTime", &Script::CreationTime),
        Veyra::Common::SQLiteColumn("IsBuild", &Script::IsBuild),
        Veyra::Common::SQLiteColumn("RequiredJsHashes", &Script::RequiredJsHashes));
};

} // namespace Veyra::Zentrix::Entities

namespace Veyra::Zentrix::Plugins::Accelerator {

// The pins of a row: required address -> SHA-256 (lower-case hexadecimal).
using RequirePins = std::map<std::string, std::string>;
RequirePins ParseRequirePins(const std::optional<QString>& text);
std::optional<QString> FormatRequirePins(const RequirePins& pins);

class ScriptMapper
{
public:
    ScriptMapper() = delete;
    // A new row (digests empty, CreationTime now); the order keeps its low 32 bits.
    static Entities::Script ToEntity(const WebService::ScriptDTO& dto);
    static ScriptRecord ToDto(const Entities::Script& entity);
};

// The outcome of a script operation: code 200 with the content, or 1002 with the message.
template <class T>
struct ScriptResponse {
    static constexpr int SuccessCode = 200;
    static constexpr int FailureCode = 1002;

    int Code = SuccessCode;
    std::optional<std::string> InternalMessage;
    std::optional<T> Content;
    std::exception_ptr ClientException;

    bool IsSuccess() const noexcept { return Code >= 200 && Code <= 299; }

    static ScriptResponse Ok(T content, std::optional<std::string> message = std::nullopt)
    {
        ScriptResponse r;
        r.Content = std::move(content);
        r.InternalMessage = std::move(message);
        return r;
    }
    static ScriptResponse Fail(std::string message, std::exception_ptr failure = nullptr)
    {
        ScriptResponse r;
        r.Code = FailureCode;
        r.InternalMessage = std::move(message);
        r.ClientException = std::move(failure);
        return r;
    }
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
