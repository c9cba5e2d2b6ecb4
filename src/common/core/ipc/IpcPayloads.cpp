// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IpcPayloads.h"

#include <limits>

namespace Veyra::Zentrix::Client {

OperationResult IpcCallErrorResult()
{
    return OperationResult(OperationResultType::Error, QStringLiteral("Ipc call error"));
}

namespace IpcJson {

namespace {

[[noreturn]] void Wrong(const char* what)
{
    throw IpcPayloadError(std::string("inter-process payload: expected ") + what);
}

} // namespace

nlohmann::json FromText(const QString& text)
{
    if (text.isNull()) {
        return nullptr;
    }
    return text.toStdString();
}

QString ToText(const nlohmann::json& value)
{
    if (value.is_null()) {
        return {};
    }
    if (!value.is_string()) {
        Wrong("a text");
    }
    const auto& text = value.get_ref<const std::string&>();
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (result.isNull()) {
        result = QString(QLatin1String(""));
    }
    return result;
}

nlohmann::json FromTexts(const QStringList& texts)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString& text : texts) {
        array.push_back(FromText(text));
    }
    return array;
}

QStringList ToTexts(const nlohmann::json& value)
{
    if (!value.is_array()) {
        Wrong("an array of texts");
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& item : value) {
        texts.append(ToText(item));
    }
    return texts;
}

nlohmann::json FromPair(const TextPair& pair)
{
    return nlohmann::json{{"Item1", FromText(pair.first)}, {"Item2", FromText(pair.second)}};
}

TextPair ToPair(const nlohmann::json& value)
{
    if (!value.is_object()) {
        Wrong("a pair object");
    }
    const auto one = value.find("Item1");
    const auto two = value.find("Item2");
    return {one == value.end() ? QString() : ToText(*one), two == value.end() ? QString() : ToText(*two)};
}

nlohmann::json FromPairs(const std::vector<TextPair>& pairs)
{
    nlohmann::json array = nlohmann::json::array();
    for (const TextPair& pair : pairs) {
        array.push_back(FromPair(pair));
    }
    return array;
}

std::vector<TextPair> ToPairs(const nlohmann::json& value)
{
    if (value.is_null()) {
        return {};
    }
    if (!value.is_array()) {
        Wrong("an array of pairs");
    }
    std::vector<TextPair> pairs;
    pairs.reserve(value.size());
    for (const auto& item : value) {
        pairs.push_back(ToPair(item));
    }
    return pairs;
}

nlohmann::json FromMap(const std::map<QString, QString>& map)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, text] : map) {
        object[key.toStdString()] = FromText(text);
    }
    return object;
}

std::map<QString, QString> ToMap(const nlohmann::json& value)
{
    if (!value.is_object()) {
        Wrong("an object of texts");
    }
    std::map<QString, QString> map;
    for (const auto& [key, text] : value.items()) {
        map[QString::fromStdString(key)] = ToText(text);
    }
    return map;
}

nlohmann::json FromBytes(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

QByteArray ToBytes(const nlohmann::json& value)
{
    if (value.is_null()) {
        return {};
    }
    if (!value.is_string()) {
        Wrong("Base64 text");
    }
    const auto& text = value.get_ref<const std::string&>();
    auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        Wrong("Base64 text");
    }
    return *decoded;
}

bool ToBool(const nlohmann::json& value)
{
    if (!value.is_boolean()) {
        Wrong("a boolean");
    }
    return value.get<bool>();
}

std::optional<bool> ToOptionalBool(const nlohmann::json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return ToBool(value);
}

std::int64_t ToInt(const nlohmann::json& value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            Wrong("an integer in range");
        }
        return value.get<std::int64_t>();
    }
    Wrong("an integer");
}

std::optional<std::int32_t> ToOptionalInt32(const nlohmann::json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    const std::int64_t number = ToInt(value);
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
        Wrong("a 32-bit integer");
    }
    return static_cast<std::int32_t>(number);
}

std::int32_t ToInt32(const nlohmann::json& value)
{
    if (value.is_null()) {
        Wrong("a 32-bit integer");
    }
    return *ToOptionalInt32(value);
}

std::uint64_t ToUInt64(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    Wrong("an unsigned integer");
}

nlohmann::json FromCancellation(bool requested, bool canBeCanceled)
{
    return nlohmann::json{{"IsCancellationRequested", requested}, {"CanBeCanceled", canBeCanceled}};
}

bool ToCancellationRequested(const nlohmann::json& value)
{
    if (!value.is_object()) {
        Wrong("a cancellation object");
    }
    const auto found = value.find("IsCancellationRequested");
    if (found == value.end()) {
        return false;
    }
    if (!found->is_boolean()) {
        Wrong("a boolean");
    }
    return found->get<bool>();
}

nlohmann::json FromResult(const OperationResult& result)
{
    return nlohmann::json{
        {"ResultType", static_cast<std::int32_t>(result.ResultType)},
        {"Message", FromText(result.Message.isNull() ? QString(QLatin1String("")) : result.Message)},
        {"LogMessage", FromText(result.LogMessage.isNull() ? QString(QLatin1String("")) : result.LogMessage)}};
}

OperationResult ToResult(const nlohmann::json& value)
{
    if (!value.is_object()) {
        Wrong("an operation result");
    }
    OperationResult result;
    if (const auto type = value.find("ResultType"); type != value.end()) {
        const std::int64_t number = ToInt(*type);
        if (number < 0 || number > static_cast<std::int64_t>(OperationResultType::Error)) {
            Wrong("a known result type");
        }
        result.ResultType = static_cast<OperationResultType>(number);
    }
    if (const auto message = value.find("Message"); message != value.end()) {
        result.Message = ToText(*message);
    }
    if (const auto log = value.find("LogMessage"); log != value.end()) {
        result.LogMessage = ToText(*log);
    }
    return result;
}

nlohmann::json FromResult(const OperationResultPairs& result)
{
    nlohmann::json object = FromResult(static_cast<const OperationResult&>(result));
    object["AppendData"] = FromPairs(result.AppendData);
    return object;
}

OperationResultPairs ToResultPairs(const nlohmann::json& value)
{
    OperationResultPairs result(ToResult(value));
    if (const auto data = value.find("AppendData"); data != value.end()) {
        result.AppendData = ToPairs(*data);
    }
    return result;
}

const nlohmann::json& Argument(const nlohmann::json& arguments, std::size_t index)
{
    if (!arguments.is_array() || index >= arguments.size()) {
        Wrong("more arguments");
    }
    return arguments[index];
}

} // namespace IpcJson

} // namespace Veyra::Zentrix::Client
