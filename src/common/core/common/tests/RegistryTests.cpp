// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of registry access by text path over the file-backed store and Steam's registry.vdf.
#include "common/base/keyvalues/KeyValues.h"
#include "common/base/system/RuntimeFolder.h"
#include "common/core/common/FileRegistry.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Veyra::Common;
namespace KV = Veyra::Common::KeyValues;

namespace {

struct LogEntry {
    QString tag;
    LogLevel level;
    QString message;
    bool hasException;
};

class RecordingLogger final : public ILogger
{
public:
    RecordingLogger(QString tag, std::shared_ptr<std::vector<LogEntry>> entries, std::shared_ptr<QMutex> mutex)
        : tag_(std::move(tag)), entries_(std::move(entries)), mutex_(std::move(mutex))
    {
    }
    void Log(LogLevel level, EventId, const std::exception_ptr& exception, const QString& message,
             const LogArguments&) override
    {
        const QMutexLocker lock(mutex_.get());
        entries_->push_back({tag_, level, message, exception != nullptr});
    }
    bool IsEnabled(LogLevel) const override { return true; }
    std::shared_ptr<IDisposable> BeginScope(const QString&) override { return nullptr; }

private:
    QString tag_;
    std::shared_ptr<std::vector<LogEntry>> entries_;
    std::shared_ptr<QMutex> mutex_;
};

class RecordingLoggerFactory final : public ILoggerFactory
{
public:
    std::shared_ptr<ILogger> CreateLogger(const QString& categoryName) override
    {
        return std::make_shared<RecordingLogger>(categoryName, entries, mutex);
    }
    void AddProvider(std::shared_ptr<ILoggerProvider>) override {}
    void Dispose() override {}

    std::vector<LogEntry> Take()
    {
        const QMutexLocker lock(mutex.get());
        return std::exchange(*entries, {});
    }

    std::shared_ptr<std::vector<LogEntry>> entries = std::make_shared<std::vector<LogEntry>>();
    std::shared_ptr<QMutex> mutex = std::make_shared<QMutex>();
};

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int v : values) {
        bytes.append(static_cast<char>(v));
    }
    return bytes;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

KV::KeyValue ParseVdfFile(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    KV::ParseResult parsed = KV::Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    EXPECT_TRUE(parsed) << parsed.error.message;
    return parsed ? *parsed.document : KV::KeyValue();
}

// The Steam key's object inside a registry.vdf document, or null.
const KV::KeyValue* SteamKeyOf(const KV::KeyValue& doc)
{
    const KV::KeyValue* node = &doc;
    for (const char* name : {"Registry", "HKCU", "Software", "Valve", "Steam"}) {
        node = node->Find(name);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

const QByteArray SteamRegistrySample = "\"Registry\"\n{\n"
                                       "\t\"HKLM\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n"
                                       "\t\t\t\t\"Steam\"\n\t\t\t\t{\n\t\t\t\t\t\"SteamPID\"\t\t\"0\"\n"
                                       "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n"
                                       "\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n"
                                       "\t\t\t\t\"Steam\"\n\t\t\t\t{\n"
                                       "\t\t\t\t\t\"AutoLoginUser\"\t\t\"gabe\"\n"
                                       "\t\t\t\t\t\"language\"\t\t\"english\"\n"
                                       "\t\t\t\t\t\"apps\"\n\t\t\t\t\t{\n"
                                       "\t\t\t\t\t\t\"480\"\n\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"Running\"\t\t\"0\"\n"
                                       "\t\t\t\t\t\t}\n\t\t\t\t\t}\n"
                                       "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        storeDir_ = temp_.filePath(QStringLiteral("data/Registry"));
        steamFile_ = temp_.filePath(QStringLiteral("home/.steam/registry.vdf"));
        // Locks of files in folders not ours go to the private runtime folder: a fresh one here.
        runtimeDir_ = temp_.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkdir(runtimeDir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        previousRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_));
        Registry::SetStoreDirectory(storeDir_);
        Registry::SetSteamRegistryFile(steamFile_);
        // Log prefers the container's logger factory; keep any installed container out of the way.
        previousProvider_ = Ioc::Provider();
        Ioc::SetProvider(nullptr);
        Log::ResetForTesting();
        Log::FactorySource = [factory = logs_] { return factory; };
    }

    void TearDown() override
    {
        Log::ResetForTesting();
        Ioc::SetProvider(previousProvider_);
        Registry::SetStoreDirectory({});
        Registry::SetSteamRegistryFile({});
        qputenv("XDG_RUNTIME_DIR", previousRuntime_);
    }

    // Steam's folder holds registry.vdf and nothing else of ours (no lock, no temporary file), and
    // the file's lock is in the runtime folder.
    void ExpectOnlyRegistryVdfInSteamsFolder()
    {
        const QDir steamDir = QFileInfo(steamFile_).dir();
        EXPECT_EQ(steamDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("registry.vdf")});
        const FileResult<std::string> lock = LockPathFor(QFile::encodeName(steamFile_).toStdString());
        ASSERT_TRUE(lock);
        EXPECT_TRUE(QFileInfo(QFile::decodeName(QByteArray::fromStdString(lock.Value()))).isFile());
        EXPECT_EQ(QFileInfo(QFile::decodeName(QByteArray::fromStdString(lock.Value()))).path(), runtimeDir_);
    }

    // The messages logged since the last call, each checked to be an error of "Registry" that
    // carries its failure.
    QStringList LoggedErrors()
    {
        QStringList messages;
        for (const LogEntry& entry : logs_->Take()) {
            EXPECT_EQ(entry.tag, QStringLiteral("Registry"));
            EXPECT_EQ(entry.level, LogLevel::Error);
            EXPECT_TRUE(entry.hasException);
            messages.append(entry.message);
        }
        return messages;
    }

    QTemporaryDir temp_;
    QString storeDir_;
    QString steamFile_;
    QString runtimeDir_;
    QByteArray previousRuntime_;
    std::shared_ptr<RecordingLoggerFactory> logs_ = std::make_shared<RecordingLoggerFactory>();
    std::shared_ptr<IServiceProvider> previousProvider_;
};

TEST_F(RegistryTest, EveryValueKindRoundTripsInEachView)
{
    const std::vector<RegistryValue> values = {
        RegistryValue::String(QString()),
        RegistryValue::String(QStringLiteral("C:\\Program Files (x86)\\Steam ünï \"q\" : ;")),
        RegistryValue::String(QStringLiteral("\uFEFFmarked")),
        RegistryValue::DWord(0),
        RegistryValue::DWord(0xFFFFFFFFu),
        RegistryValue::QWord(0),
        RegistryValue::QWord(0xFFFFFFFFFFFFFFFFull), // beyond what a JSON double holds exactly
        RegistryValue::Binary(QByteArray()),
        RegistryValue::Binary(Bytes({0x00, 0x0A, 0xFF, 0x7F})),
        RegistryValue::MultiString({}),
        RegistryValue::MultiString({QStringLiteral("one"), QString(), QStringLiteral("drei ß")}),
    };
    for (const RegistryView view : {RegistryView::Default, RegistryView::Registry64, RegistryView::Registry32}) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "view " << static_cast<int>(view) << ", value " << i);
            const QString path = QStringLiteral("HKCU\\Software\\Lumora\\Kinds:Value") + QString::number(i);
            ASSERT_TRUE(Registry::SetRegistryKey(path, view, values[i]));
            const auto read = Registry::ReadRegistryKey(path, view);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->Kind(), values[i].Kind());
            EXPECT_EQ(*read, values[i]) << read->ToText().toStdString();
        }
    }
    // Every value is kept after the later writes (each rewrote the whole file).
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Lumora\\Kinds:Value") + QString::number(i),
                                            RegistryView::Registry32),
                  values[i]);
    }
    EXPECT_TRUE(LoggedErrors().isEmpty());
}

TEST_F(RegistryTest, ValueTextChoosesStringOrBinary)
{
    struct Case {
        QString text;
        RegistryValue expected;
    };
    const Case cases[] = {
        {QStringLiteral("plain text"), RegistryValue::String(QStringLiteral("plain text"))},
        {QString(), RegistryValue::String(QString())},
        {QStringLiteral(""), RegistryValue::String(QString())},
        {QStringLiteral("(hex) 0A0B"), RegistryValue::Binary(Bytes({0x0A, 0x0B}))},
        {QStringLiteral("(hex) ff00aB"), RegistryValue::Binary(Bytes({0xFF, 0x00, 0xAB}))},
        {QStringLiteral("(hex) "), RegistryValue::Binary(QByteArray())},
        {QStringLiteral("(hex)_0A0B"), RegistryValue::Binary(Bytes({0x0A, 0x0B}))}, // sixth character unseen
        {QStringLiteral("(HEX) 0A0B"), RegistryValue::String(QStringLiteral("(HEX) 0A0B"))},
        {QStringLiteral(" (hex) 0A"), RegistryValue::String(QStringLiteral(" (hex) 0A"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString path = QStringLiteral("HKCU\\Software\\Lumora:Text");
        ASSERT_TRUE(Registry::SetRegistryKey(path, RegistryView::Default, c.text));
        EXPECT_EQ(Registry::ReadRegistryKey(path), c.expected);
    }
    // The text form of binary data reads back as the same bytes.
    const RegistryValue binary = RegistryValue::Binary(Bytes({0x0A, 0x0B}));
    EXPECT_EQ(binary.ToText(), QStringLiteral("(hex) 0A0B"));
    EXPECT_EQ(RegistryValue::DWord(7).ToText(), QStringLiteral("7"));
    EXPECT_TRUE(LoggedErrors().isEmpty());
}

TEST_F(RegistryTest, BadHexTextIsRefusedAndKeepsTheOldValue)
{
    const QString path = QStringLiteral("HKCU\\Software\\Lumora:Blob");
    ASSERT_TRUE(Registry::SetRegistryKey(path, RegistryView::Default, QStringLiteral("(hex) 0A0B")));
    for (const char* bad : {"(hex) 0A0", "(hex) 0G", "(hex) 0A 0B", "(hex)0A0B", "(hex)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Registry::SetRegistryKey(path, RegistryView::Default, QString::fromLatin1(bad)));
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("SetRegistryKey failed")});
    }
    EXPECT_EQ(Registry::ReadRegistryKey(path), RegistryValue::Binary(Bytes({0x0A, 0x0B})));
}

TEST_F(RegistryTest, MalformedPathsFailAndAreLoggedOnce)
{
    ASSERT_TRUE(
        Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\X:Name"), RegistryView::Default, QStringLiteral("v")));
    const char* const paths[] = {
        "HKCU\\Software\\X", // no colon
        "HKU\\Software\\X:Name", "HKEY_CURRENT_USER\\Software\\X:Name", "HKXX\\Software\\X:Name", "HKCU", "HKC", "",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const QString text = QString::fromLatin1(path);
        EXPECT_EQ(Registry::ExplodeRegistryKey(text), std::nullopt);
        EXPECT_EQ(Registry::ReadRegistryKey(text), std::nullopt);
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("ReadRegistryKey failed")});
        EXPECT_FALSE(Registry::SetRegistryKey(text, RegistryView::Default, QStringLiteral("v")));
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("SetRegistryKey failed")});
        EXPECT_FALSE(Registry::DeleteRegistryKey(text));
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("DeleteRegistryKey failed")});
    }
    // A view the platform does not know.
    const QString good = QStringLiteral("HKCU\\Software\\X:Name");
    EXPECT_EQ(Registry::ReadRegistryKey(good, static_cast<RegistryView>(768)), std::nullopt);
    EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("ReadRegistryKey failed")});
    EXPECT_EQ(Registry::ReadRegistryKey(good), RegistryValue::String(QStringLiteral("v")));
}

TEST_F(RegistryTest, ExplodeFollowsTheTextGrammar)
{
    const auto key =
        Registry::ExplodeRegistryKey(QStringLiteral("hklm/SOFTWARE\\Wow:Name:ignored"), RegistryView::Registry32);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->Hive, RegistryHive::LocalMachine);
    EXPECT_EQ(key->View, RegistryView::Registry32);
    EXPECT_EQ(key->SubKey, QStringLiteral("SOFTWARE\\Wow")); // the fifth character is skipped unseen
    EXPECT_EQ(key->ValueName, QStringLiteral("Name"));

    const std::pair<const char*, RegistryHive> hives[] = {{"hkcr", RegistryHive::ClassesRoot},
                                                          {"HkCu", RegistryHive::CurrentUser},
                                                          {"HKLM", RegistryHive::LocalMachine},
                                                          {"HKCC", RegistryHive::CurrentConfig},
                                                          {"hkpd", RegistryHive::PerformanceData}};
    for (const auto& [abbreviation, hive] : hives) {
        const auto exploded = Registry::ExplodeRegistryKey(QString::fromLatin1(abbreviation) + QStringLiteral("\\:"));
        ASSERT_TRUE(exploded.has_value()) << abbreviation;
        EXPECT_EQ(exploded->Hive, hive);
        EXPECT_EQ(exploded->SubKey, QString());
        EXPECT_EQ(exploded->ValueName, QString());
    }
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeysMayBeWrittenLoosely)
{
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\X:Name"), RegistryView::Default,
                                         QStringLiteral("first")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("hkcu\\software\\x:NAME")),
              RegistryValue::String(QStringLiteral("first")));
    // Doubled and trailing backslashes name the same key; the overwrite keeps one value.
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\\\SOFTWARE\\\\x\\:name"), RegistryView::Default,
                                         QStringLiteral("second")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\X:Name")),
              RegistryValue::String(QStringLiteral("second")));
    const QByteArray file = ReadAll(storeDir_ + QStringLiteral("/HKCU.64.json"));
    EXPECT_EQ(file.count("\"Software\""), 1);
    EXPECT_EQ(file.count("\"Name\""), 1); // first spelling kept
    EXPECT_EQ(file.count("second"), 1);
    // Values sit at the hive's root too, under the empty subkey path.
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\:"), RegistryView::Default, QStringLiteral("root")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\:")), RegistryValue::String(QStringLiteral("root")));
    // A key name longer than the platform allows is refused.
    EXPECT_FALSE(
        Registry::SetRegistryKey(QStringLiteral("HKCU\\") + QString(256, QLatin1Char('k')) + QStringLiteral(":v"),
                                 RegistryView::Default, QStringLiteral("x")));
    EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("SetRegistryKey failed")});
}

TEST_F(RegistryTest, DeepKeysNeverLeaveAStoreFileThatNoLongerReads)
{
    const auto pathAt = [](int depth) -> QString {
        QString path = QStringLiteral("HKCU\\");
        for (int i = 0; i < depth; ++i) {
            path += QStringLiteral("k\\");
        }
        return path + QStringLiteral(":v");
    };
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Lumora:Kept"), RegistryView::Default,
                                         QStringLiteral("kept")));
    // The deepest key the store holds takes every kind of value, the list (the most deeply
    // nested form) included.
    const RegistryValue list = RegistryValue::MultiString({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(Registry::SetRegistryKey(pathAt(509), RegistryView::Default, list));
    EXPECT_EQ(Registry::ReadRegistryKey(pathAt(509)), list);
    // One level more is refused before anything is written; the platform's own limit of 512
    // levels is refused as well.
    for (const int depth : {510, 512}) {
        SCOPED_TRACE(depth);
        EXPECT_FALSE(Registry::SetRegistryKey(pathAt(depth), RegistryView::Default, list));
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("SetRegistryKey failed")});
    }
    // The hive still reads and takes writes.
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Lumora:Kept")),
              RegistryValue::String(QStringLiteral("kept")));
    EXPECT_EQ(Registry::ReadRegistryKey(pathAt(509)), list);
    EXPECT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Lumora:After"), RegistryView::Default,
                                         QStringLiteral("after")));
    EXPECT_TRUE(LoggedErrors().isEmpty());
}

TEST_F(RegistryTest, ViewsAreSeparateNamespaces)
{
    const QString path = QStringLiteral("HKLM\\SOFTWARE\\Lumora:Bits");
    ASSERT_TRUE(Registry::SetRegistryKey(path, RegistryView::Registry64, RegistryValue::DWord(64)));
    EXPECT_EQ(Registry::ReadRegistryKey(path, RegistryView::Registry32), std::nullopt);
    ASSERT_TRUE(Registry::SetRegistryKey(path, RegistryView::Registry32, RegistryValue::DWord(32)));
    EXPECT_EQ(Registry::ReadRegistryKey(path, RegistryView::Registry64), RegistryValue::DWord(64));
    EXPECT_EQ(Registry::ReadRegistryKey(path, RegistryView::Registry32), RegistryValue::DWord(32));
    EXPECT_EQ(Registry::ReadRegistryKey(path, RegistryView::Default), RegistryValue::DWord(64)); // a 64-bit process
    // Hives are separate too.
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\SOFTWARE\\Lumora:Bits"), RegistryView::Registry64),
              std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(storeDir_ + QStringLiteral("/HKLM.64.json")));
    EXPECT_TRUE(QFileInfo::exists(storeDir_ + QStringLiteral("/HKLM.32.json")));
    EXPECT_TRUE(LoggedErrors().isEmpty());
}

TEST_F(RegistryTest, DeleteValues)
{
    // Nothing stored at all, then a subkey that does not exist: true, quietly.
    EXPECT_TRUE(Registry::DeleteRegistryKey(QStringLiteral("HKCU\\Software\\Missing:Name")));
    ASSERT_TRUE(
        Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\X:Name"), RegistryView::Default, QStringLiteral("v")));
    EXPECT_TRUE(Registry::DeleteRegistryKey(QStringLiteral("HKCU\\Software\\Missing:Name")));
    EXPECT_TRUE(LoggedErrors().isEmpty());

    EXPECT_FALSE(Registry::DeleteRegistryKey(QStringLiteral("HKCU\\Software\\X:Other")));
    EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("DeleteRegistryKey failed")});

    EXPECT_TRUE(Registry::DeleteRegistryKey(QStringLiteral("hkcu\\software\\x:name")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\X:Name")), std::nullopt);
    EXPECT_FALSE(Registry::DeleteRegistryKey(QStringLiteral("HKCU\\Software\\X:Name"))); // the key stays
    EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("DeleteRegistryKey failed")});
    EXPECT_TRUE(LoggedErrors().isEmpty());
}

TEST_F(RegistryTest, DamagedStoreFileIsReportedAndLeftAlone)
{
    const QString file = storeDir_ + QStringLiteral("/HKCU.64.json");
    const char* const damaged[] = {
        "{\"version\":1,\"root\":{\"values\":[{\"name\":\"A\",\"kind\":\"dword\",\"data\":\"x\"}]}}",
        "{\"version\":1,\"root\":{\"values\":[{\"name\":\"A\",\"kind\":\"binary\",\"data\":\"0g\"}]}}",
        "{\"version\":1,\"root\":{\"keys\":[{\"keys\":[]}]}}",
        "{\"version\":2,\"root\":{}}",
        "[1,2",
    };
    for (const char* content : damaged) {
        SCOPED_TRACE(content);
        WriteAll(file, QByteArray(content));
        EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\:A")), std::nullopt);
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("ReadRegistryKey failed")});
        EXPECT_FALSE(Registry::SetRegistryKey(QStringLiteral("HKCU\\:B"), RegistryView::Default, QStringLiteral("v")));
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("SetRegistryKey failed")});
        EXPECT_EQ(ReadAll(file), QByteArray(content));
    }
    EXPECT_TRUE(QDir(storeDir_).entryList({QStringLiteral("*.tmp.*")}, QDir::Files).isEmpty());
}

TEST_F(RegistryTest, AFifoOrFolderWhereAFileBelongsIsRefusedAtOnce)
{
    // Steam's folder is the user's to fill: a FIFO there must fail the call, not hang it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(steamFile_).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(steamFile_).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(storeDir_ + QStringLiteral("/HKCU.64.json")));
    for (const char* key : {"HKCU\\Software\\Valve\\Steam:AutoLoginUser", "HKCU\\Software\\Other:Name"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Registry::ReadRegistryKey(QString::fromLatin1(key)), std::nullopt);
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("ReadRegistryKey failed")});
        EXPECT_FALSE(Registry::SetRegistryKey(QString::fromLatin1(key), RegistryView::Default, QStringLiteral("v")));
        EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("SetRegistryKey failed")});
    }
    EXPECT_FALSE(QFileInfo(steamFile_).isFile());
}

TEST_F(RegistryTest, SteamKeyIsSteamsRegistryVdf)
{
    WriteAll(steamFile_, SteamRegistrySample);
    const KV::KeyValue before = ParseVdfFile(steamFile_);

    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:AutoLoginUser")),
              RegistryValue::String(QStringLiteral("gabe")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("hkcu\\SOFTWARE\\valve\\steam\\Apps\\480:running"),
                                        RegistryView::Registry32),
              RegistryValue::String(QStringLiteral("0")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:apps")), std::nullopt); // a key
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKLM\\Software\\Valve\\Steam:SteamPID")), std::nullopt);

    // Numbers are stored as Steam stores them: decimal text, read back as text.
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:RememberPassword"),
                                         RegistryView::Registry64, RegistryValue::DWord(1)));
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:autologinuser"),
                                         RegistryView::Default, QStringLiteral("new \"user\"")));
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam\\Apps\\570:Installed"),
                                         RegistryView::Registry32, QStringLiteral("1")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:RememberPassword")),
              RegistryValue::String(QStringLiteral("1")));
    // Texts come back character for character, a leading U+FEFF included.
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:Marked"), RegistryView::Default,
                                         QStringLiteral("\uFEFFmarked")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:Marked")),
              RegistryValue::String(QStringLiteral("\uFEFFmarked")));
    EXPECT_TRUE(LoggedErrors().isEmpty());

    const KV::KeyValue after = ParseVdfFile(steamFile_);
    const KV::KeyValue* steam = SteamKeyOf(after);
    ASSERT_NE(steam, nullptr);
    EXPECT_EQ(steam->FindText("RememberPassword", KV::KeyCompare::Exact), "1");
    EXPECT_EQ(steam->FindText("AutoLoginUser", KV::KeyCompare::Exact), "new \"user\""); // original spelling, in place
    EXPECT_EQ(steam->Children().front().Key(), "AutoLoginUser");
    EXPECT_EQ(steam->FindText("language"), "english");
    ASSERT_NE(steam->Find("apps"), nullptr);
    EXPECT_EQ(steam->Find("apps")->Children().size(), 2u);
    const KV::KeyValue* hklmAfter = after.Find("Registry")->Find("HKLM");
    ASSERT_NE(hklmAfter, nullptr);
    EXPECT_EQ(*hklmAfter, *before.Find("Registry")->Find("HKLM")); // the rest of Steam's file is kept
    EXPECT_FALSE(QFileInfo::exists(storeDir_ + QStringLiteral("/HKCU.64.json"))); // nothing went to the store

    // Binary data and lists have no place in Steam's text file.
    EXPECT_FALSE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:Blob"), RegistryView::Default,
                                          QStringLiteral("(hex) 0A0B")));
    EXPECT_FALSE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:List"), RegistryView::Default,
                                          RegistryValue::MultiString({QStringLiteral("a")})));
    // A key deeper than the KeyValues reader takes would leave a file that no longer reads.
    QString deep = QStringLiteral("HKCU\\Software\\Valve\\Steam");
    for (int i = 0; i < 100; ++i) {
        deep += QStringLiteral("\\k");
    }
    EXPECT_FALSE(Registry::SetRegistryKey(deep + QStringLiteral(":v"), RegistryView::Default, QStringLiteral("x")));
    EXPECT_EQ(LoggedErrors(),
              (QStringList{QStringLiteral("SetRegistryKey failed"), QStringLiteral("SetRegistryKey failed"),
                           QStringLiteral("SetRegistryKey failed")}));
    EXPECT_NE(SteamKeyOf(ParseVdfFile(steamFile_)), nullptr);

    EXPECT_TRUE(Registry::DeleteRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:Language")));
    EXPECT_EQ(SteamKeyOf(ParseVdfFile(steamFile_))->Find("language"), nullptr);
    EXPECT_FALSE(Registry::DeleteRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:Language")));
    EXPECT_TRUE(Registry::DeleteRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam\\NoSuchKey:x")));
    EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("DeleteRegistryKey failed")});

    // Keys beside Steam's stay in the store.
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\SteamVR:x"), RegistryView::Default,
                                         QStringLiteral("y")));
    EXPECT_TRUE(QFileInfo::exists(storeDir_ + QStringLiteral("/HKCU.64.json")));
    EXPECT_EQ(SteamKeyOf(ParseVdfFile(steamFile_))->Find("x"), nullptr);
}

TEST_F(RegistryTest, SteamRegistryVdfIsCreatedAndLinksAreFollowed)
{
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:SteamPath")), std::nullopt);
    EXPECT_TRUE(Registry::DeleteRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:SteamPath")));
    EXPECT_FALSE(QFileInfo::exists(steamFile_));

    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:SteamPath"),
                                         RegistryView::Default, QStringLiteral("/home/u/.local/share/Steam")));
    const KV::KeyValue created = ParseVdfFile(steamFile_);
    const KV::KeyValue* steam = SteamKeyOf(created);
    ASSERT_NE(steam, nullptr);
    EXPECT_EQ(steam->FindText("SteamPath", KV::KeyCompare::Exact), "/home/u/.local/share/Steam");

    // ~/.steam/registry.vdf as a link to the real file: the file changes, the link stays.
    const QString real = temp_.filePath(QStringLiteral("real/registry.vdf"));
    WriteAll(real, SteamRegistrySample);
    ASSERT_TRUE(QFile::remove(steamFile_));
    ASSERT_TRUE(QFile::link(real, steamFile_));
    ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:AutoLoginUser"),
                                         RegistryView::Default, QStringLiteral("linked")));
    EXPECT_TRUE(QFileInfo(steamFile_).isSymLink());
    EXPECT_EQ(SteamKeyOf(ParseVdfFile(real))->FindText("AutoLoginUser"), "linked");

    // A damaged registry.vdf is reported, never replaced.
    WriteAll(real, QByteArray("\"Registry\" { \"HKCU\" {"));
    EXPECT_FALSE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:A"), RegistryView::Default,
                                          QStringLiteral("b")));
    EXPECT_EQ(ReadAll(real), QByteArray("\"Registry\" { \"HKCU\" {"));
    EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("SetRegistryKey failed")});

    // A Flatpak Steam's file behind a relative link, first before that Steam ever ran (the link
    // leads nowhere yet), then once its file is there: the link stays, its file is written.
    const QString flatpak = temp_.filePath(QStringLiteral("home/.var/app/com.valvesoftware.Steam/.steam/registry.vdf"));
    ASSERT_TRUE(QFile::remove(steamFile_));
    ASSERT_EQ(
        ::symlink("../.var/app/com.valvesoftware.Steam/.steam/registry.vdf", QFile::encodeName(steamFile_).constData()),
        0);
    for (const char* user : {"first", "second"}) {
        ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:AutoLoginUser"),
                                             RegistryView::Default, QString::fromLatin1(user)));
        EXPECT_TRUE(QFileInfo(steamFile_).isSymLink()) << user;
        EXPECT_EQ(SteamKeyOf(ParseVdfFile(flatpak))->FindText("AutoLoginUser"), user);
        EXPECT_EQ(QDir(QFileInfo(flatpak).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("registry.vdf")})
            << user;
    }
}

QByteArray TestData(const char* name)
{
    const QByteArray bytes = ReadAll(QStringLiteral(REGISTRY_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

TEST_F(RegistryTest, SteamRegistryVdfChangesOnlyWhatIsSet)
{
    // CR LF line ends, a byte-order mark, comments, a blank line: all kept byte for byte.
    WriteAll(steamFile_, TestData("steam-registry-crlf.vdf"));
    const QString steam = QStringLiteral("HKCU\\Software\\Valve\\Steam");
    ASSERT_TRUE(Registry::SetRegistryKey(steam + QStringLiteral(":AutoLoginUser"), RegistryView::Default,
                                         QStringLiteral("new \"user\"")));
    ASSERT_TRUE(Registry::SetRegistryKey(steam + QStringLiteral(":RememberPassword"), RegistryView::Default,
                                         RegistryValue::DWord(1)));
    ASSERT_TRUE(Registry::SetRegistryKey(steam + QStringLiteral("\\Apps\\570:Installed"), RegistryView::Default,
                                         QStringLiteral("1")));
    ASSERT_TRUE(Registry::DeleteRegistryKey(steam + QStringLiteral(":Language")));
    EXPECT_TRUE(LoggedErrors().isEmpty());
    EXPECT_EQ(ReadAll(steamFile_), TestData("steam-registry-crlf.after.vdf"));
    ExpectOnlyRegistryVdfInSteamsFolder();

    // Setting what is already there, or deleting what is not, leaves the file alone: not even
    // replaced by an equal copy.
    const auto inode = [&] {
        struct stat status = {};
        EXPECT_EQ(::stat(QFile::encodeName(steamFile_).constData(), &status), 0);
        return status.st_ino;
    };
    const auto before = inode();
    ASSERT_TRUE(Registry::SetRegistryKey(steam + QStringLiteral(":autologinuser"), RegistryView::Default,
                                         QStringLiteral("new \"user\"")));
    EXPECT_FALSE(Registry::DeleteRegistryKey(steam + QStringLiteral(":Language")));
    EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("DeleteRegistryKey failed")});
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(ReadAll(steamFile_), TestData("steam-registry-crlf.after.vdf"));
}

TEST_F(RegistryTest, DuplicateSteamKeysNeverDisagree)
{
    // Steam reads the first "Steam" (names compared without regard to case) and keeps the others;
    // every copy of the value gets the new one, so no reader finds the old.
    WriteAll(steamFile_, TestData("steam-registry-duplicates.vdf"));
    const QString steam = QStringLiteral("HKCU\\Software\\Valve\\Steam");
    ASSERT_TRUE(Registry::SetRegistryKey(steam + QStringLiteral(":AutoLoginUser"), RegistryView::Default,
                                         QStringLiteral("gabe")));
    ASSERT_TRUE(Registry::SetRegistryKey(steam + QStringLiteral(":RememberPassword"), RegistryView::Default,
                                         QStringLiteral("1")));
    ASSERT_TRUE(Registry::DeleteRegistryKey(steam + QStringLiteral(":language"))); // only in the second block
    EXPECT_TRUE(LoggedErrors().isEmpty());
    EXPECT_EQ(ReadAll(steamFile_), TestData("steam-registry-duplicates.after.vdf"));
    EXPECT_EQ(Registry::ReadRegistryKey(steam + QStringLiteral(":AutoLoginUser")),
              RegistryValue::String(QStringLiteral("gabe")));
    EXPECT_EQ(Registry::ReadRegistryKey(steam + QStringLiteral(":Language")), std::nullopt);

    // Every occurrence the reader could take, in every block, says the same.
    std::function<void(const KV::KeyValue&, int)> walk = [&](const KV::KeyValue& node, int level) {
        static const char* const path[] = {"Registry", "HKCU", "Software", "Valve", "Steam"};
        for (const KV::KeyValue& child : node.Children()) {
            if (level < 5 && child.IsObject() && KV::KeyEquals(child.Key(), path[level])) {
                walk(child, level + 1);
            } else if (level == 5 && KV::KeyEquals(child.Key(), "AutoLoginUser")) {
                EXPECT_EQ(child.Value(), "gabe");
            }
        }
    };
    walk(ParseVdfFile(steamFile_), 0);
    ExpectOnlyRegistryVdfInSteamsFolder();
}

TEST_F(RegistryTest, RegistryServiceForwardsToRegistry2)
{
    const std::shared_ptr<IRegistryService> service = IRegistryService::Instance();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service, IRegistryService::Instance());
    EXPECT_TRUE(service->SetRegistryKey(QStringLiteral("HKCU\\Software\\S:v"), RegistryView::Default,
                                        QStringLiteral("(hex) 01")));
    EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\S:v")), RegistryValue::Binary(Bytes({1})));
    EXPECT_TRUE(service->DeleteRegistryKey(QStringLiteral("HKCU\\Software\\S:v"), RegistryView::Default));
    EXPECT_FALSE(service->DeleteRegistryKey(QStringLiteral("HKCU\\Software\\S:v"), RegistryView::Default));
    EXPECT_EQ(LoggedErrors(), QStringList{QStringLiteral("DeleteRegistryKey failed")});
}

// --- two processes at once ---

constexpr int ValuesPerChild = 60;
const char* const ChildEnv = "LUMORA_REGISTRY_CHILD";

// Run only as a child of ParallelProcessesLoseNothing (disabled tests do not run otherwise).
TEST(RegistryChildProcess, DISABLED_WriteValues)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString name = env.value(QString::fromLatin1(ChildEnv));
    ASSERT_FALSE(name.isEmpty());
    Registry::SetStoreDirectory(env.value(QStringLiteral("LUMORA_REGISTRY_STORE")));
    Registry::SetSteamRegistryFile(env.value(QStringLiteral("LUMORA_REGISTRY_VDF")));
    // Each child waits for the other's lock in the kernel rather than in pauses between tries.
    FileRegistry::SetBlockingLockWaitForTesting(true);
    // The parent writes "go" on standard input once both children run.
    std::string go;
    std::getline(std::cin, go);
    ASSERT_EQ(go, "go") << "never told to start";
    for (int i = 0; i < ValuesPerChild; ++i) {
        const QString value = name + QLatin1Char('_') + QString::number(i);
        ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Lumora\\Race:") + value,
                                             RegistryView::Default, RegistryValue::DWord(static_cast<quint32>(i))));
        ASSERT_TRUE(Registry::SetRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam\\Race:") + value,
                                             RegistryView::Default, value));
    }
}

TEST_F(RegistryTest, ParallelProcessesLoseNothing)
{
    const QStringList names{QStringLiteral("alpha"), QStringLiteral("beta")};
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QString& name : names) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildEnv), name);
        env.insert(QStringLiteral("LUMORA_REGISTRY_STORE"), storeDir_);
        env.insert(QStringLiteral("LUMORA_REGISTRY_VDF"), steamFile_);
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=RegistryChildProcess.DISABLED_WriteValues")});
        ASSERT_TRUE(child->waitForStarted(10000));
        children.push_back(std::move(child));
    }
    for (auto& child : children) { // both start writing now
        child->write("go\n");
        ASSERT_TRUE(child->waitForBytesWritten(10000));
        child->closeWriteChannel();
    }
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
    }
    for (const QString& name : names) {
        for (int i = 0; i < ValuesPerChild; ++i) {
            const QString value = name + QLatin1Char('_') + QString::number(i);
            EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Lumora\\Race:") + value),
                      RegistryValue::DWord(static_cast<quint32>(i)))
                << value.toStdString();
            EXPECT_EQ(Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam\\Race:") + value),
                      RegistryValue::String(value))
                << value.toStdString();
        }
    }
    EXPECT_TRUE(QDir(storeDir_).entryList({QStringLiteral("*.tmp.*")}, QDir::Files).isEmpty());
    ExpectOnlyRegistryVdfInSteamsFolder();
    EXPECT_TRUE(LoggedErrors().isEmpty());
}

} // namespace
