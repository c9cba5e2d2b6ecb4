// SPDX-License-Identifier: GPL-3.0-or-later
// The file-backed registry: key paths, the JSON hive files and the registry.vdf mapping. The
// file locking and atomic replacement are in FileRegistry_linux.cpp.
#include "common/core/common/FileRegistry.h"

#include "common/base/keyvalues/KeyValues.h"
#include "common/base/keyvalues/TextEditor.h"
#include "common/base/system/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Veyra::Common {

namespace {

namespace KV = Veyra::Common::KeyValues;

// The platform's limits: a key name holds at most 255 characters, a tree at most 512 levels.
constexpr qsizetype MaxKeyNameLength = 255;
constexpr qsizetype MaxKeyDepth = 512;
// The deepest key a hive file can hold: each key level nests two JSON levels (its list and its
// object) below the file's two, and a value adds three more (list, object, a list of texts),
// while Qt's JSON reader refuses documents nested more than 1024 levels deep.
constexpr qsizetype MaxStoreKeyDepth = (1024 - 2 - 3) / 2;
constexpr int HiveFileVersion = 1;

bool NameEquals(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::string Utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Character for character: QString::fromUtf8 would drop a leading U+FEFF as a byte-order mark.
QString FromUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

// "Software\\Valve\\\\Steam\\" -> {"Software", "Valve", "Steam"}: empty pieces (doubled or
// trailing backslashes) are dropped, as the platform does.
QStringList SplitKeyPath(const QString& subKey)
{
    QStringList parts = subKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() > MaxKeyDepth) {
        throw ArgumentException("The registry key path is nested too deeply.", "subKey");
    }
    for (const QString& part : std::as_const(parts)) {
        if (part.size() > MaxKeyNameLength) {
            throw ArgumentException("Registry key name must be less than 255 characters.", "subKey");
        }
    }
    return parts;
}

bool IsSteamKey(RegistryHive hive, const QStringList& parts)
{
    return hive == RegistryHive::CurrentUser && parts.size() >= 3 && NameEquals(parts[0], QStringLiteral("Software")) &&
           NameEquals(parts[1], QStringLiteral("Valve")) && NameEquals(parts[2], QStringLiteral("Steam"));
}

QString HiveFileStem(RegistryHive hive)
{
    switch (hive) {
    case RegistryHive::ClassesRoot:
        return QStringLiteral("HKCR");
    case RegistryHive::CurrentUser:
        return QStringLiteral("HKCU");
    case RegistryHive::LocalMachine:
        return QStringLiteral("HKLM");
    case RegistryHive::CurrentConfig:
        return QStringLiteral("HKCC");
    case RegistryHive::PerformanceData:
        return QStringLiteral("HKPD");
    }
    throw ArgumentException("Unknown registry hive.", "hive");
}

int ViewBits(RegistryView view)
{
    switch (view) {
    case RegistryView::Default:
        return sizeof(void*) == 8 ? 64 : 32;
    case RegistryView::Registry64:
        return 64;
    case RegistryView::Registry32:
        return 32;
    }
    throw ArgumentException("The registry view is not valid.", "view");
}

// --- JSON hive files ---
//
// {"version": 1, "root": KEY}
// KEY   = {"name": text (absent for the root), "keys": [KEY...], "values": [VALUE...]}
// VALUE = {"name": text, "kind": "string" | "dword" | "qword" | "binary" | "multi_string",
//          "data": text | number | decimal text (qword) | hex text (binary) | [text...]}

struct KeyNode {
    QString name;
    std::vector<KeyNode> keys;
    std::vector<std::pair<QString, RegistryValue>> values;

    KeyNode* FindKey(const QString& keyName)
    {
        auto it = std::find_if(keys.begin(), keys.end(), [&](const KeyNode& k) { return NameEquals(k.name, keyName); });
        return it == keys.end() ? nullptr : &*it;
    }

    auto FindValue(const QString& valueName)
    {
        return std::find_if(values.begin(), values.end(),
                            [&](const auto& entry) { return NameEquals(entry.first, valueName); });
    }
};

// The key at the path below root, or null when a key on the way does not exist.
KeyNode* FindKeyPath(KeyNode& root, const QStringList& parts)
{
    KeyNode* node = &root;
    for (const QString& part : parts) {
        node = node->FindKey(part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

const char* const KindNames[] = {"string", "dword", "qword", "binary", "multi_string"};

[[noreturn]] void ThrowBadHive(const QString& path, const char* what)
{
    throw InvalidDataException("The registry file '" + Utf8(QDir::toNativeSeparators(path)) + "' is damaged: " + what);
}

RegistryValue ValueFromJson(const QJsonObject& object, const QString& path)
{
    const QString kind = object.value(QLatin1String("kind")).toString();
    const QJsonValue data = object.value(QLatin1String("data"));
    if (kind == QLatin1String("string") && data.isString()) {
        return RegistryValue::String(data.toString());
    }
    if (kind == QLatin1String("dword") && data.isDouble()) {
        const double number = data.toDouble();
        if (number >= 0 && number <= 4294967295.0 &&
            number == static_cast<double>(static_cast<std::uint32_t>(number))) {
            return RegistryValue::DWord(static_cast<std::uint32_t>(number));
        }
    }
    if (kind == QLatin1String("qword") && data.isString()) {
        bool ok = false;
        const qulonglong number = data.toString().toULongLong(&ok, 10);
        if (ok) {
            return RegistryValue::QWord(number);
        }
    }
    if (kind == QLatin1String("binary") && data.isString()) {
        const QByteArray hex = data.toString().toLatin1();
        const auto decoded = QByteArray::fromHex(hex);
        if (hex.size() % 2 == 0 && decoded.toHex() == hex.toLower()) {
            return RegistryValue::Binary(decoded);
        }
    }
    if (kind == QLatin1String("multi_string") && data.isArray()) {
        QStringList texts;
        for (const QJsonValue item : data.toArray()) {
            if (!item.isString()) {
                ThrowBadHive(path, "a list value holds a non-text item");
            }
            texts.append(item.toString());
        }
        return RegistryValue::MultiString(std::move(texts));
    }
    ThrowBadHive(path, "a value has an unknown kind or data of the wrong type");
}

QJsonObject ValueToJson(const QString& name, const RegistryValue& value)
{
    QJsonObject object;
    object.insert(QLatin1String("name"), name);
    object.insert(QLatin1String("kind"), QLatin1String(KindNames[value.data.index()]));
    QJsonValue data;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                data = v;
            } else if constexpr (std::is_same_v<T, std::uint32_t>) {
                data = static_cast<double>(v);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                data = QString::number(static_cast<qulonglong>(v));
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                data = QString::fromLatin1(v.toHex());
            } else {
                data = QJsonArray::fromStringList(v);
            }
        },
        value.data);
    object.insert(QLatin1String("data"), data);
    return object;
}

void KeyFromJson(const QJsonObject& object, KeyNode& node, const QString& path, qsizetype depth)
{
    if (depth > MaxKeyDepth) {
        ThrowBadHive(path, "keys are nested too deeply");
    }
    const QJsonValue keys = object.value(QLatin1String("keys"));
    const QJsonValue values = object.value(QLatin1String("values"));
    if (!(keys.isArray() || keys.isUndefined()) || !(values.isArray() || values.isUndefined())) {
        ThrowBadHive(path, "a key has no key or value list");
    }
    for (const QJsonValue item : keys.toArray()) {
        const QJsonValue name = item.toObject().value(QLatin1String("name"));
        if (!item.isObject() || !name.isString()) {
            ThrowBadHive(path, "a key has no name");
        }
        KeyNode& child = node.keys.emplace_back();
        child.name = name.toString();
        KeyFromJson(item.toObject(), child, path, depth + 1);
    }
    for (const QJsonValue item : values.toArray()) {
        const QJsonValue name = item.toObject().value(QLatin1String("name"));
        if (!item.isObject() || !name.isString()) {
            ThrowBadHive(path, "a value has no name");
        }
        node.values.emplace_back(name.toString(), ValueFromJson(item.toObject(), path));
    }
}

QJsonObject KeyToJson(const KeyNode& node, bool isRoot)
{
    QJsonObject object;
    if (!isRoot) {
        object.insert(QLatin1String("name"), node.name);
    }
    QJsonArray keys;
    for (const KeyNode& child : node.keys) {
        keys.append(KeyToJson(child, false));
    }
    QJsonArray values;
    for (const auto& [name, value] : node.values) {
        values.append(ValueToJson(name, value));
    }
    object.insert(QLatin1String("keys"), keys);
    object.insert(QLatin1String("values"), values);
    return object;
}

KeyNode ParseHive(const std::optional<QByteArray>& bytes, const QString& path)
{
    KeyNode root;
    if (!bytes || bytes->trimmed().isEmpty()) {
        return root;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw InvalidDataException("The registry file '" + Utf8(QDir::toNativeSeparators(path)) + "' is damaged: " +
                                   Utf8(error.errorString()) + " at offset " + std::to_string(error.offset));
    }
    const QJsonObject top = document.object();
    if (!document.isObject() || top.value(QLatin1String("version")).toInt() != HiveFileVersion ||
        !top.value(QLatin1String("root")).isObject()) {
        ThrowBadHive(path, "not a registry file of a known version");
    }
    KeyFromJson(top.value(QLatin1String("root")).toObject(), root, path, 0);
    return root;
}

QByteArray SerializeHive(const KeyNode& root)
{
    QJsonObject top;
    top.insert(QLatin1String("version"), HiveFileVersion);
    top.insert(QLatin1String("root"), KeyToJson(root, true));
    QByteArray json = QJsonDocument(top).toJson(QJsonDocument::Indented);
    // Qt's JSON reader drops a U+FEFF that begins a string; written as an escape it is kept.
    // (UTF-8 is self-synchronising: these three bytes are always that one character.)
    json.replace("\xEF\xBB\xBF", "\\ufeff");
    return json;
}

// --- registry.vdf ---

// The first object child with the name (a text child of that name is a value, not a key): the
// one Steam reads, as it keeps later duplicates but finds the first, comparing names without
// regard to ASCII letter case.
const KV::KeyValue* FindVdfKey(const KV::KeyValue& parent, const QString& name)
{
    for (const KV::KeyValue& child : parent.Children()) {
        if (child.IsObject() && NameEquals(FromUtf8(child.Key()), name)) {
            return &child;
        }
    }
    return nullptr;
}

bool IsVdfValue(const KV::KeyValue& entry, const QString& name)
{
    return !entry.IsObject() && NameEquals(FromUtf8(entry.Key()), name);
}

// "Registry" / "HKCU" followed by the key path (which begins "Software" / "Valve" / "Steam").
QStringList VdfPath(const QStringList& parts)
{
    return QStringList{QStringLiteral("Registry"), QStringLiteral("HKCU")} + parts;
}

// The object of the key path in a registry.vdf document, or null when a key on the way does not
// exist.
const KV::KeyValue* FindVdfKeyPath(const KV::KeyValue& document, const QStringList& parts)
{
    const KV::KeyValue* node = &document;
    for (const QString& part : VdfPath(parts)) {
        node = FindVdfKey(*node, part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

// Every object at the key path, following each duplicate of each key on the way, in document
// order: all the places where a reader of the file might look for the path's values.
std::vector<const KV::KeyValue*> FindAllVdfKeyPaths(const KV::KeyValue& document, const QStringList& parts)
{
    std::vector<const KV::KeyValue*> level{&document};
    for (const QString& part : VdfPath(parts)) {
        std::vector<const KV::KeyValue*> next;
        for (const KV::KeyValue* node : level) {
            for (const KV::KeyValue& child : node->Children()) {
                if (child.IsObject() && NameEquals(FromUtf8(child.Key()), part)) {
                    next.push_back(&child);
                }
            }
        }
        level = std::move(next);
    }
    return level;
}

KV::TextEditor OpenVdf(const std::optional<QByteArray>& bytes, const QString& path)
{
    KV::TextEditor::OpenResult opened = KV::TextEditor::Open(
        bytes ? std::string(bytes->constData(), static_cast<std::size_t>(bytes->size())) : std::string());
    if (!opened) {
        throw InvalidDataException("The Steam registry file '" + Utf8(QDir::toNativeSeparators(path)) +
                                   "' cannot be read: " + opened.error.message + " at line " +
                                   std::to_string(opened.error.line) + ", column " +
                                   std::to_string(opened.error.column));
    }
    return std::move(*opened.editor);
}

// The edited text, or nothing when the edits leave the file as it is.
std::optional<QByteArray> EditedVdf(const KV::TextEditor& editor)
{
    if (!editor.Changed()) {
        return std::nullopt;
    }
    const std::string text = editor.Text();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void CheckEdit(bool made)
{
    if (!made) {
        throw InvalidOperationException("Steam's registry file could not be changed in place.");
    }
}

KV::KeyValue ParseVdf(const std::optional<QByteArray>& bytes, const QString& path)
{
    if (!bytes) {
        return KV::KeyValue();
    }
    KV::ParseResult parsed = KV::Parse(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    if (!parsed) {
        throw InvalidDataException("The Steam registry file '" + Utf8(QDir::toNativeSeparators(path)) +
                                   "' cannot be read: " + parsed.error.message + " at line " +
                                   std::to_string(parsed.error.line) + ", column " +
                                   std::to_string(parsed.error.column));
    }
    return std::move(*parsed.document);
}

std::string VdfText(const RegistryValue& value)
{
    switch (value.Kind()) {
    case RegistryValueKind::String:
        return Utf8(std::get<QString>(value.data));
    case RegistryValueKind::DWord:
        return std::to_string(std::get<std::uint32_t>(value.data));
    case RegistryValueKind::QWord:
        return std::to_string(std::get<std::uint64_t>(value.data));
    case RegistryValueKind::Binary:
    case RegistryValueKind::MultiString:
        break;
    }
    throw NotSupportedException("Steam's registry file holds text values only; binary data and lists of texts "
                                "cannot be stored under HKCU\\Software\\Valve\\Steam.");
}

} // namespace

FileRegistry::FileRegistry(QString storeDirectory, QString steamRegistryFile)
    : storeDirectory_(std::move(storeDirectory)), steamRegistryFile_(std::move(steamRegistryFile))
{
}

QString FileRegistry::HiveFilePath(RegistryHive hive, RegistryView view) const
{
    return QDir(storeDirectory_)
        .filePath(HiveFileStem(hive) + QLatin1Char('.') + QString::number(ViewBits(view)) + QLatin1String(".json"));
}

std::optional<RegistryValue> FileRegistry::Read(RegistryHive hive, RegistryView view, const QString& subKey,
                                                const QString& valueName) const
{
    const QStringList parts = SplitKeyPath(subKey);
    if (IsSteamKey(hive, parts)) {
        ViewBits(view); // the view is checked although both views share Steam's file
        KV::KeyValue document = ParseVdf(ReadFile(steamRegistryFile_), steamRegistryFile_);
        const KV::KeyValue* node = FindVdfKeyPath(document, parts);
        if (node == nullptr) {
            return std::nullopt;
        }
        for (const KV::KeyValue& entry : node->Children()) {
            if (IsVdfValue(entry, valueName)) {
                return RegistryValue::String(FromUtf8(entry.Value()));
            }
        }
        return std::nullopt;
    }

    const QString path = HiveFilePath(hive, view);
    KeyNode root = ParseHive(ReadFile(path), path);
    KeyNode* node = FindKeyPath(root, parts);
    if (node == nullptr) {
        return std::nullopt;
    }
    const auto it = node->FindValue(valueName);
    return it == node->values.end() ? std::nullopt : std::optional<RegistryValue>(it->second);
}

void FileRegistry::Write(RegistryHive hive, RegistryView view, const QString& subKey, const QString& valueName,
                         const RegistryValue& value) const
{
    const QStringList parts = SplitKeyPath(subKey);
    if (IsSteamKey(hive, parts)) {
        ViewBits(view); // the view is checked although both views share Steam's file
        const std::string text = VdfText(value);
        if (static_cast<std::size_t>(VdfPath(parts).size()) >= KV::ParseOptions{}.maxDepth) {
            // Deeper than the KeyValues reader accepts: the file would not read back.
            throw ArgumentException("The registry key path is nested too deeply for Steam's registry file.", "subKey");
        }
        // Edited in place, so that the rest of the file (comments, layout, line ends, a byte-order
        // mark) stays byte for byte as Steam or the user left it.
        RewriteLocked(steamRegistryFile_, LockPlace::RuntimeFolder,
                      [&](const std::optional<QByteArray>& current) -> std::optional<QByteArray> {
                          KV::TextEditor editor = OpenVdf(current, steamRegistryFile_);
                          const KV::KeyValue& document = editor.Document();
                          // Every occurrence of the value that a reader could take gets the value, in every
                          // duplicate of the keys on the way: whichever one a reader settles on, it reads
                          // what was written, and nothing of the user's file is thrown away.
                          for (const KV::KeyValue* key : FindAllVdfKeyPaths(document, parts)) {
                              for (const KV::KeyValue& entry : key->Children()) {
                                  if (IsVdfValue(entry, valueName)) {
                                      CheckEdit(editor.SetValue(entry, text));
                                  }
                              }
                          }
                          // What is missing is added where Steam reads: under the first key of each name.
                          const QStringList path = VdfPath(parts);
                          const KV::KeyValue* node = &document;
                          qsizetype found = 0;
                          for (; found < path.size(); ++found) {
                              const KV::KeyValue* next = FindVdfKey(*node, path[found]);
                              if (next == nullptr) {
                                  break;
                              }
                              node = next;
                          }
                          KV::KeyValue added = KV::KeyValue::Text(Utf8(valueName), text);
                          for (qsizetype i = path.size() - 1; i >= found; --i) {
                              KV::KeyValue key = KV::KeyValue::Object(Utf8(path[i]));
                              key.Add(std::move(added));
                              added = std::move(key);
                          }
                          const bool hasValue =
                              std::any_of(node->Children().begin(), node->Children().end(),
                                          [&](const KV::KeyValue& e) { return IsVdfValue(e, valueName); });
                          if (found < path.size() || !hasValue) {
                              CheckEdit(editor.Append(*node, added));
                          }
                          return EditedVdf(editor);
                      });
        return;
    }

    if (parts.size() > MaxStoreKeyDepth) {
        // Deeper than the JSON reader accepts: the whole hive file would no longer read.
        throw ArgumentException("The registry key path is nested too deeply for the registry store.", "subKey");
    }
    const QString path = HiveFilePath(hive, view);
    RewriteLocked(path, LockPlace::Beside, [&](const std::optional<QByteArray>& current) -> std::optional<QByteArray> {
        KeyNode root = ParseHive(current, path);
        KeyNode* node = &root;
        for (const QString& part : parts) {
            KeyNode* next = node->FindKey(part);
            if (next == nullptr) {
                next = &node->keys.emplace_back();
                next->name = part;
            }
            node = next;
        }
        const auto it = node->FindValue(valueName);
        if (it == node->values.end()) {
            node->values.emplace_back(valueName, value);
        } else {
            it->second = value;
        }
        return SerializeHive(root);
    });
}

FileRegistry::DeleteResult FileRegistry::Delete(RegistryHive hive, RegistryView view, const QString& subKey,
                                                const QString& valueName) const
{
    const QStringList parts = SplitKeyPath(subKey);
    DeleteResult result = DeleteResult::SubKeyMissing;
    if (IsSteamKey(hive, parts)) {
        ViewBits(view); // the view is checked although both views share Steam's file
        if (!QFileInfo::exists(steamRegistryFile_)) {
            return result; // nothing to lock or create
        }
        RewriteLocked(steamRegistryFile_, LockPlace::RuntimeFolder,
                      [&](const std::optional<QByteArray>& current) -> std::optional<QByteArray> {
                          result = DeleteResult::SubKeyMissing;
                          KV::TextEditor editor = OpenVdf(current, steamRegistryFile_);
                          // The value goes from every duplicate of the keys on the way, so that no reader
                          // finds it afterwards.
                          const std::vector<const KV::KeyValue*> keys = FindAllVdfKeyPaths(editor.Document(), parts);
                          if (keys.empty()) {
                              return std::nullopt;
                          }
                          result = DeleteResult::ValueMissing;
                          for (const KV::KeyValue* key : keys) {
                              for (const KV::KeyValue& entry : key->Children()) {
                                  if (IsVdfValue(entry, valueName)) {
                                      CheckEdit(editor.Remove(entry));
                                      result = DeleteResult::Deleted;
                                  }
                              }
                          }
                          return EditedVdf(editor);
                      });
        return result;
    }

    const QString path = HiveFilePath(hive, view);
    if (!QFileInfo::exists(path)) {
        return result;
    }
    RewriteLocked(path, LockPlace::Beside, [&](const std::optional<QByteArray>& current) -> std::optional<QByteArray> {
        result = DeleteResult::SubKeyMissing;
        KeyNode root = ParseHive(current, path);
        KeyNode* node = FindKeyPath(root, parts);
        if (node == nullptr) {
            return std::nullopt;
        }
        const auto it = node->FindValue(valueName);
        if (it == node->values.end()) {
            result = DeleteResult::ValueMissing;
            return std::nullopt;
        }
        node->values.erase(it);
        result = DeleteResult::Deleted;
        return SerializeHive(root);
    });
    return result;
}

} // namespace Veyra::Common
