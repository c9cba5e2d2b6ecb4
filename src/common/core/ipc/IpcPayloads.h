// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON forms of what the remote interfaces carry: texts (null for none), pairs as
// {"Item1","Item2"}, bytes as standard Base64 text, enumerations as numbers, and the operation
// results that the platform and hosts-file services return across processes instead of throwing.
//
// Readers are strict: a value of the wrong kind throws IpcPayloadError, which the channel turns
// into a failed call (never into a default that looks like an answer).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

class IpcPayloadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class OperationResultType : std::int32_t {
    Success = 0,
    NoChanged = 1,
    ParamError = 2,
    QueryNull = 3,
    PurviewLack = 4,
    LoginTimeOut = 5,
    IllegalOperation = 6,
    Warning = 7,
    Error = 8,
};

// A text pair; a null QString is "none" and travels as JSON null.
using TextPair = std::pair<QString, QString>;

// The result of an operation: Error with empty texts until set.
struct OperationResult {
    OperationResultType ResultType = OperationResultType::Error;
    QString Message;
    QString LogMessage;

    OperationResult() = default;
    OperationResult(OperationResultType type, QString message, QString logMessage = {})
        : ResultType(type), Message(std::move(message)), LogMessage(std::move(logMessage))
    {
    }
    bool IsSuccess() const { return ResultType == OperationResultType::Success; }
};

// An operation result with appended data (a list, empty until filled).
template <typename T>
struct OperationResultOf : OperationResult {
    T AppendData{};
    using OperationResult::OperationResult;
    OperationResultOf() = default;
    explicit OperationResultOf(const OperationResult& base) : OperationResult(base) {}
};

using OperationResultPairs = OperationResultOf<std::vector<TextPair>>;

// The result a caller takes when a forwarded call brought no answer.
OperationResult IpcCallErrorResult();

namespace IpcJson {

nlohmann::json FromText(const QString& text);
QString ToText(const nlohmann::json& value);
nlohmann::json FromTexts(const QStringList& texts);
QStringList ToTexts(const nlohmann::json& value);
nlohmann::json FromPair(const TextPair& pair);
TextPair ToPair(const nlohmann::json& value);
nlohmann::json FromPairs(const std::vector<TextPair>& pairs);
std::vector<TextPair> ToPairs(const nlohmann::json& value);
nlohmann::json FromMap(const std::map<QString, QString>& map);
std::map<QString, QString> ToMap(const nlohmann::json& value);
nlohmann::json FromBytes(const QByteArray& bytes);
QByteArray ToBytes(const nlohmann::json& value);
bool ToBool(const nlohmann::json& value);
std::optional<bool> ToOptionalBool(const nlohmann::json& value);
std::int64_t ToInt(const nlohmann::json& value);
std::optional<std::int32_t> ToOptionalInt32(const nlohmann::json& value);

std::int32_t ToInt32(const nlohmann::json& value);
std::uint64_t ToUInt64(const nlohmann::json& value);

// A cancellation travels as its state when the call is written:
// {"IsCancellationRequested":<bool>,"CanBeCanceled":<bool>}. Reading gives whether it was
// requested (a missing flag counts as not; "CanBeCanceled" is not read).
nlohmann::json FromCancellation(bool requested, bool canBeCanceled);
bool ToCancellationRequested(const nlohmann::json& value);

// {"ResultType","Message","LogMessage"}; the pairs form adds "AppendData".
nlohmann::json FromResult(const OperationResult& result);
OperationResult ToResult(const nlohmann::json& value);
nlohmann::json FromResult(const OperationResultPairs& result);
OperationResultPairs ToResultPairs(const nlohmann::json& value);

// The argument at `index` of a call's argument array; throws IpcPayloadError when missing.
const nlohmann::json& Argument(const nlohmann::json& arguments, std::size_t index);

} // namespace IpcJson

} // namespace Veyra::Zentrix::Client
