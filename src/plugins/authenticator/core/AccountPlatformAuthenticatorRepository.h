// SPDX-License-Identifier: GPL-3.0-or-later
// The authenticator vault: one row per authenticator in table "E4401864", its name and value
// each sealed in an envelope bound to the row's id. Every row of a vault shares one protection
// mode: none (sealed under the vault key file beside the database, see VaultKeyFile), password,
// current user, password and current user, or current user with user verification. Rows of older
// forms (the legacy embedded-key form, plain bytes, unbound envelopes) are still read; a write to
// a vault without protection re-seals its older rows.
//
// The database file is kept private (0600) and its connection deletes securely; after a change of
// protection, or after older rows were re-sealed, the journal is checkpointed and the file vacuumed
// so that no page of the earlier form survives in either file.
//
// Every operation reads the table, works on its own copies with one key set, and writes in one
// transaction that first checks the table still equals what it read; a change by another writer
// aborts the write ("The authenticator vault changed while preparing the write."). A write is
// all or nothing: a crash during a password change leaves every row under the old password.
//
// Threads: the ...Async operations run the whole operation, key derivation included, on the
// database file's worker thread and resume the caller on its own thread; the synchronous forms run
// on the calling thread and must not be called from the UI thread. Secrets (names, payloads,
// derived keys, decoded keys) are wiped on every path; none is ever logged.
#pragma once

#include "plugins/authenticator/core/AccountPlatformAuthenticator.h"

#include "authenticator-library/AuthenticatorDTO.h"
#include "authenticator-library/AuthenticatorEnvelope.h"
#include "common/core/sqlite/SQLiteConnection.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Common {
class SQLiteDatabase;
}

namespace Veyra::Zentrix::Plugins::Authenticator {

// The legacy protected form of one field: a 4-byte little-endian mode (1 to 4) then the
// protected bytes. Written only for unprotected vaults (mode 1); read for rows of older versions.
class ILegacyFieldProtection
{
public:
    virtual ~ILegacyFieldProtection() = default;
    // Mode 1 (embedded key only).
    virtual QByteArray ProtectEmbedded(const QByteArray& plain) = 0;
    // The plain bytes and 200, or nothing and the failure code (901 to 904).
    virtual std::pair<std::optional<QByteArray>, int> Read(const QByteArray& blob, const QString& password) = 0;
};

struct VaultRepositoryOptions {
    // The PBKDF2 work factor; only tests lower it.
    std::int32_t Pbkdf2IterationsForTesting = AuthenticatorEnvelope::Pbkdf2Iterations;
    // Called inside the write transaction after each row statement, with the row's position; a
    // test seam for crash safety.
    std::function<void(std::size_t)> AfterRowWrittenForTesting;
    // The vault key file; empty means beside the database (VaultKeyFile::PathFor).
    QString VaultKeyPath;
};

class AccountPlatformAuthenticatorRepository
{
public:
    AccountPlatformAuthenticatorRepository(Veyra::Common::SQLiteConnection connection,
                                           std::shared_ptr<ICurrentUserProtection> currentUser,
                                           std::shared_ptr<ILegacyFieldProtection> legacy,
                                           VaultRepositoryOptions options = {});
    // Waits for the operations started on the vault's worker, which use this object.
    ~AccountPlatformAuthenticatorRepository();
    AccountPlatformAuthenticatorRepository(const AccountPlatformAuthenticatorRepository&) = delete;
    AccountPlatformAuthenticatorRepository& operator=(const AccountPlatformAuthenticatorRepository&) = delete;

    using Row = AccountPlatformAuthenticator;
    using Entry = Veyra::Zentrix::Models::AuthenticatorDTO;
    // The keys of an open session: made from the password at unlock, then kept without it
    // (Keys::ForgetPassword). The session overloads below take them instead of the password text;
    // `legacyPassword` is only needed for rows still in a legacy password form.
    using SessionKeys = std::shared_ptr<AuthenticatorEnvelope::Keys>;

    // ---- reading ----
    std::vector<Row> GetAllSource();
    QCoro::Task<std::vector<Row>> GetAllSourceAsync();
    // Entries in the order of `rows`; a failure wipes the keys decoded so far and passes on.
    std::vector<Entry> ConvertToList(const std::vector<Row>& rows, const QString& password, bool helloVerified);
    // The same with the caller's key set (one operation's keys for several lists).
    std::vector<Entry> ConvertToList(const std::vector<Row>& rows, const QString& password,
                                     AuthenticatorEnvelope::Keys& keys);
    QCoro::Task<std::vector<Entry>> ConvertToListAsync(std::vector<Row> rows, QString password, bool helloVerified);
    QCoro::Task<std::vector<Entry>> ConvertToListAsync(std::vector<Row> rows, SessionKeys keys,
                                                       QString legacyPassword = {});
    // Rows read from a backup file, decoded on the vault's worker like the first form above. Once
    // `stop` is set the decoding ends between two rows, what it decoded is wiped, and no entry is
    // returned. The rows' bytes are wiped when the decoding ends, however it ends: a file without
    // protection holds every value in the clear.
    QCoro::Task<std::vector<Entry>> ConvertFileRowsAsync(std::vector<Row> rows, QString password,
                                                         std::shared_ptr<const std::atomic<bool>> stop);
    // Called on the vault's worker before each of the two above decodes, to hold the worker there
    // (the journeys' test builds); none is set otherwise. Set before the worker first runs.
    static void SetBeforeDecodingForTesting(std::function<void()> hook);

    // ---- writing ----
    // Inserts entries with Id 0 and updates the others (their ids must name distinct stored rows);
    // assigned ids are written back. The mode must be the vault's (InvalidOperationException
    // "Use the vault protection switch to change the configured mode."), and every stored row is
    // opened first, so a wrong password fails with 903 before anything is written.
    void InsertOrUpdate(std::vector<Entry>& entries, bool local, const QString& password, bool helloVerified);
    QCoro::Task<std::vector<Entry>> InsertOrUpdateAsync(std::vector<Entry> entries, bool local, QString password,
                                                        bool helloVerified);
    QCoro::Task<std::vector<Entry>> InsertOrUpdateAsync(std::vector<Entry> entries, bool local, SessionKeys keys,
                                                        QString legacyPassword = {});
    int Delete(std::uint16_t id);
    // The rows of `serverId` (when given) and the row `id`, in one transaction; the count by id.
    QCoro::Task<int> DeleteAsync(std::uint16_t id, std::optional<Veyra::Common::Guid> serverId = std::nullopt);
    int DeleteByServerId(const Veyra::Common::Guid& serverId);
    // Re-seals one row under a new name in its own mode; a missing id does nothing.
    void Rename(std::uint16_t id, const QString& newName, const QString& password, bool helloVerified);
    QCoro::Task<void> RenameAsync(std::uint16_t id, QString newName, QString password, bool helloVerified);
    QCoro::Task<void> RenameAsync(std::uint16_t id, QString newName, SessionKeys keys, QString legacyPassword = {});
    // Re-seals every row in the new mode, all in one transaction (a new salt with a new password).
    void SwitchEncryptionMode(bool local, const QString& oldPassword, const QString& newPassword, bool useWindowsHello,
                              bool helloVerified);
    QCoro::Task<void> SwitchEncryptionModeAsync(bool local, QString oldPassword, QString newPassword,
                                                bool useWindowsHello, bool helloVerified);
    // New Index values by id; "Authenticator order could not be saved." when a row is gone.
    void UpdateOrder(const std::vector<std::pair<std::uint16_t, std::int32_t>>& order);

    // ---- predicates ----
    static std::int32_t GetOrder(const Row& row) { return row.Index != 0 ? row.Index : row.Id; }
    static bool RequiresWindowsHello(const Row& row);
    // A row of an older form that is protected and should be re-sealed as an envelope.
    static bool NeedsProtectionUpgrade(const Row& row);
    static bool HasLocal(const std::vector<Row>& rows);
    static bool HasSecondaryPassword(const std::vector<Row>& rows);
    static void ClearDecodedSecrets(std::vector<Entry>& entries) noexcept;
    // The legacy form's mode (1 to 4), or 0.
    static int LegacyMode(const QByteArray& bytes);

    // Decoding of one row's fields; exposed for the export file.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> ReadPayload(const Row& row, const QString& password,
                                                                                AuthenticatorEnvelope::Keys& keys);
    Entry Decode(const Row& row, const QString& password, AuthenticatorEnvelope::Keys& keys);
    // Key sets of this vault: with the vault key file as the key of the unprotected mode, unless
    // `withVaultKey` is false (an export file, which must open elsewhere).
    AuthenticatorEnvelope::Keys MakeKeys(const QString& password, bool helloVerified, bool withVaultKey = true) const;
    SessionKeys MakeSessionKeys(const QString& password, bool helloVerified) const;
    // Seals one entry into a new row (not stored); `bindToId` binds the fields to the entry's Id.
    Row Encode(const Entry& entry, bool local, const std::optional<AuthenticatorEnvelope::Salt>& salt,
               AuthenticatorEnvelope::Keys& keys, bool windowsHello, bool bindToId = false);
    // Writes rows as they are (ids kept or assigned) in one checked transaction.
    void WriteRows(const std::vector<Row>& snapshot, std::vector<Row>& rows);

    Veyra::Common::SQLiteConnection Connection() const { return connection_; }

private:
    static void BeforeDecoding();
    std::vector<Row> ReadAll(Veyra::Common::SQLiteDatabase& db);
    // Once per repository: the file private, secure deletion on.
    void Prepare(Veyra::Common::SQLiteDatabase& db);
    // Checkpoints the journal into the file and vacuums it, so freed pages are gone from both.
    static void Scrub(Veyra::Common::SQLiteDatabase& db);
    void InsertOrUpdateCore(Veyra::Common::SQLiteDatabase& db, std::vector<Entry>& entries, bool local,
                            const QString& password, bool helloVerified);
    void InsertOrUpdateCore(Veyra::Common::SQLiteDatabase& db, std::vector<Entry>& entries, bool local,
                            const QString& password, AuthenticatorEnvelope::Keys& keys);
    void AppendResealedOlderRows(const std::vector<Row>& snapshot, const std::vector<Entry>& entries,
                                 std::vector<Row>& rows, AuthenticatorEnvelope::Keys& keys);
    void RenameCore(Veyra::Common::SQLiteDatabase& db, std::uint16_t id, const QString& newName,
                    const QString& password, bool helloVerified);
    void RenameCore(Veyra::Common::SQLiteDatabase& db, std::uint16_t id, const QString& newName,
                    const QString& password, AuthenticatorEnvelope::Keys& keys);
    static AuthenticatorEnvelope::Keys& RequireKeys(const SessionKeys& keys);
    void SwitchCore(Veyra::Common::SQLiteDatabase& db, bool local, const QString& oldPassword,
                    const QString& newPassword, bool useWindowsHello, bool helloVerified);
    // `reseal` (when given) seals an inserted row again once the database gave it its id.
    void WriteRowsCore(Veyra::Common::SQLiteDatabase& db, const std::vector<Row>& snapshot, std::vector<Row>& rows,
                       const std::function<void(std::size_t, Row&)>& reseal = {});
    void VerifySnapshot(Veyra::Common::SQLiteDatabase& db, const std::vector<Row>& snapshot);
    std::vector<std::uint8_t> ReadLegacy(const QByteArray& bytes, const QString& password, bool plainAllowed);
    void MakeVaultKeyFirst(bool local, bool hasPassword, const AuthenticatorEnvelope::Keys& keys) const;
    void SetPayload(Row& row, std::span<const std::uint8_t> name, std::span<const std::uint8_t> payload, bool local,
                    const std::optional<AuthenticatorEnvelope::Salt>& salt, AuthenticatorEnvelope::Keys& keys,
                    bool windowsHello, std::optional<std::uint16_t> bindTo);

    Veyra::Common::SQLiteConnection connection_;
    QString vaultKeyPath_;
    bool prepared_ = false;
    std::shared_ptr<ICurrentUserProtection> currentUser_;
    std::shared_ptr<ILegacyFieldProtection> legacy_;
    VaultRepositoryOptions options_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
