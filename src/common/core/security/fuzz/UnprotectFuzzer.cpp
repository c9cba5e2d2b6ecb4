// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the unprotect path of the security service and the local sealing with outside bytes.
// Unprotecting must never raise or crash; whatever opens must protect again in the same mode and
// open to the same bytes. The harness keys are test data, derived from fixed labels so that the
// seeds in seeds/ reach every layer.
#include "common/core/security/CryptoPrimitives.h"
#include "common/core/security/CryptographicException.h"
#include "common/core/security/LocalKeyStore.h"
#include "common/core/security/SecurityService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>

namespace {

using namespace Veyra::Common;

constexpr std::size_t kMaxInput = 64 * 1024;

class FixedEmbedded : public EmbeddedAesDataProtectionProviderBase
{
public:
    FixedEmbedded()
    {
        auto list = std::make_shared<AesCipherList>();
        for (const char* i : {"0", "1"})
            list->emplace_back(CryptoPrimitives::Sha256(QByteArray("lumora-fuzz-embedded-key-").append(i)),
                               CryptoPrimitives::Md5(QByteArray("lumora-fuzz-embedded-iv-").append(i)));
        list_ = std::move(list);
    }

protected:
    std::shared_ptr<const AesCipherList> Aes() override { return list_; }

private:
    std::shared_ptr<const AesCipherList> list_;
};

class FixedLocal : public LocalDataProtectionProviderBase
{
public:
    FixedLocal()
        : LocalDataProtectionProviderBase(std::make_shared<EmptyProtectedData>(),
                                          std::make_shared<EmptyDataProtectionProvider>())
    {
    }

protected:
    LocalSecretPair SecretPair() override
    {
        return LocalSecretPair{CryptoPrimitives::Sha256("lumora-fuzz-local-key"),
                               CryptoPrimitives::Md5("lumora-fuzz-local-iv")};
    }
};

// Every awaited step of these services completes without suspending, so the task is done on
// return; anything else is a harness fault.
template <typename T>
T RunSync(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& error) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
    }(std::move(task), result, failure);
    if (failure)
        std::rethrow_exception(failure);
    if (!result)
        std::abort();
    return std::move(*result);
}

struct Harness {
    SecurityService service{std::make_shared<FixedEmbedded>(), std::make_shared<FixedLocal>(),
                            std::make_shared<SecondaryPasswordDataProtectionProvider>()};
    QTemporaryDir dir;
    std::optional<LocalKeyStore> store;

    Harness()
    {
        QFile machineId(dir.filePath(QStringLiteral("machine-id")));
        if (!dir.isValid() || !machineId.open(QIODevice::WriteOnly))
            std::abort();
        machineId.write("00112233445566778899aabbccddeeff\n");
        machineId.close();
        store.emplace(LocalKeyStoreOptions{dir.filePath(QStringLiteral("state")), machineId.fileName(), 1000});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Harness harness;
    if (size > kMaxInput)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString password = QStringLiteral("fuzz");

    try {
        const auto [bytes, code] = RunSync(harness.service.DB2(input, password));
        (void)RunSync(harness.service.D2(input, password));
        if (code == DResultCode::Success && bytes && !bytes->isEmpty()) {
            const auto mode = static_cast<EncryptionMode>(static_cast<unsigned char>(input[0]));
            const std::optional<QByteArray> again = RunSync(harness.service.EB(*bytes, mode, password));
            if (!again)
                std::abort();
            const auto [reopened, reopenedCode] = RunSync(harness.service.DB2(*again, password));
            if (reopenedCode != DResultCode::Success || reopened != bytes)
                std::abort();
        }
    } catch (...) {
        std::abort(); // unprotecting never raises; protecting what opened never fails
    }

    // The local sealing rejects anything it did not seal itself.
    try {
        (void)harness.store->Open(input);
        std::abort();
    } catch (const CryptographicException&) {
    }
    return 0;
}
