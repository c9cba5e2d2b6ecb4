// SPDX-License-Identifier: GPL-3.0-or-later
// Shared fixtures of the data-protection tests: generated embedded keys in a configuration file,
// a private key-store folder and machine identity in a temporary folder.
#pragma once

#include "common/core/security/AESUtils.h"
#include "common/core/security/LocalKeyStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <vector>

#include "QtTestSupport.h"

namespace SecurityTest {

using namespace Veyra::Common;

// Runs a coroutine to completion and returns its value or rethrows its failure.
template <typename T>
T Await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& error, bool& finished) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    }(std::move(task), result, failure, done);
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return done; }, 60000));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// The 4-byte little-endian marker of an enumeration value.
template <typename E>
QByteArray LittleEndianOf(E value)
{
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((u >> (8 * i)) & 0xFF));
    return out;
}

// Writes the embedded key list configuration; each key is a fresh random AES-256-CBC cipher
// unless given.
inline void WriteKeyConfiguration(const QString& path, const std::vector<AesCipher>& ciphers)
{
    QJsonArray keys;
    for (const AesCipher& cipher : ciphers)
        keys.append(QString::fromLatin1(AESUtils::Parameters::FromCipher(cipher).ToByteArray().toBase64()));
    QJsonObject section;
    section.insert(QStringLiteral("EmbeddedAesKeys"), keys);
    QJsonObject root;
    root.insert(QStringLiteral("DataProtection"), section);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
}

inline std::vector<AesCipher> GenerateKeys(int count)
{
    std::vector<AesCipher> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(AESUtils::Create(256, PaddingMode::PKCS7, CipherMode::CBC));
    return keys;
}

inline void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// One simulated user on one simulated machine: a key folder, a machine-id file and a uid.
struct Principal {
    QString directory;
    QString machineIdPath;
    std::uint32_t uid;

    LocalKeyStoreOptions Options() const { return LocalKeyStoreOptions{directory, machineIdPath, uid}; }
};

// A temporary root holding any number of simulated users and machines.
class Sandbox
{
public:
    Sandbox() { EXPECT_TRUE(root_.isValid()); }

    QString Path(const QString& name) const { return root_.filePath(name); }

    QString Machine(const QString& name, const QByteArray& id)
    {
        const QString path = Path(QStringLiteral("machine-") + name);
        WriteFile(path, id + "\n");
        return path;
    }

    Principal User(const QString& name, const QString& machineIdPath, std::uint32_t uid)
    {
        return Principal{Path(QStringLiteral("state-") + name + QStringLiteral("/lumora")), machineIdPath, uid};
    }

private:
    QTemporaryDir root_;
};

} // namespace SecurityTest
