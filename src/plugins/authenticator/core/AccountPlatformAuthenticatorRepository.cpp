// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"

#include "plugins/authenticator/core/VaultKeyFile.h"

#include "authenticator-library/AuthenticatorFormatters.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/LibraryBinding.h"
#include "common/core/common/Log.h"
#include "common/core/sqlite/SQLiteDatabase.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Common::InvalidOperationException;
using Veyra::Common::SQLiteDatabase;
using Salt = AuthenticatorEnvelope::Salt;

namespace {

// Reads, opens, seals and writes the vault's rows, with the database work run through connection_,
// either directly or queued for its worker. Rows come in through ReadAll, ReadPayload opens their
// envelope or older form, and Decode turns the plain bytes into an entry. Sealed fields go the
// other way: a snapshot is read, Encode or SetPayload seals in memory, and WriteRowsCore checks
// that the table still equals the snapshot before it changes rows in one transaction. Stored bytes
// that cannot be opened end in an AuthenticatorReadException with a result code. Plain names and
// payloads are held in byte vectors that are wiped after use.
std::span<const std::uint8_t> BytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

QByteArray ToQByteArray(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::vector<std::uint8_t> ToVector(const QByteArray& bytes)
{
    const auto span = BytesOf(bytes);
    return {span.begin(), span.end()};
}

// Zeroes the bytes before the buffer is released. data() detaches a QByteArray that shares its
// buffer, and then only the fresh copy is zeroed, so call this on the sole holder of the bytes.
void WipeQByteArray(QByteArray& bytes) noexcept
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

// toStdString encodes as UTF-8, so "é" becomes the two bytes C3 A9. Keys are derived from these
// bytes; another encoding would give other keys for passwords outside ASCII.
std::string PasswordUtf8(const QString& password)
{
    return password.toStdString();
}

// Decodes each sequence by hand and accepts only the shortest form of a valid code point. Decode
// relies on it to refuse a name whose bytes are not text. An empty input passes.
bool IsStrictUtf8(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = bytes[i];
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence sits at i + extra, so reaching the size means the text
        // ends in the middle of a character.
        if (i + extra >= bytes.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: for C3 A9 the lead byte leaves 3, and 3 << 6 |
            // 0x29 gives 0xE9.
            code = code << 6 | (bytes[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), surrogates (ED A0 80 gives
        // 0xD800) and codes past the Unicode range (F4 90 80 80 gives 0x110000).
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Wipes a row's two unprotected fields when it leaves scope, also on failure.
struct WipeBothOnExit {
    // References, not copies: the vectors must be declared before the guard, so that they still
    // exist when it wipes them.
    std::vector<std::uint8_t>& name;
    std::vector<std::uint8_t>& payload;
    ~WipeBothOnExit()
    {
        WipeBytes(name);
        WipeBytes(payload);
    }
};

// Modes 2 and 4 count as local, 3 and 4 as password-protected, so 4 is both and 1 is neither.
bool HasLegacyLocal(const QByteArray& bytes)
{
    const int mode = AccountPlatformAuthenticatorRepository::LegacyMode(bytes);
    return mode == 2 || mode == 4;
}

bool HasLegacyPassword(const QByteArray& bytes)
{
    const int mode = AccountPlatformAuthenticatorRepository::LegacyMode(bytes);
    return mode == 3 || mode == 4;
}

// The flag or the header of either field is enough. Older forms carry their mode in the bytes, so
// a row whose flag says otherwise still counts as local here. InsertOrUpdateCore compares the
// vault's mode by this stricter reading.
bool RowIsLocal(const AccountPlatformAuthenticator& row)
{
    return !row.IsNotLocal || HasLegacyLocal(row.Value) || HasLegacyLocal(row.Name);
}

bool RowHasPassword(const AccountPlatformAuthenticator& row)
{
    return row.IsNeedSecondaryPassword || HasLegacyPassword(row.Value) || HasLegacyPassword(row.Name);
}

} // namespace

AccountPlatformAuthenticatorRepository::AccountPlatformAuthenticatorRepository(
    Veyra::Common::SQLiteConnection connection, std::shared_ptr<ICurrentUserProtection> currentUser,
    std::shared_ptr<ILegacyFieldProtection> legacy, VaultRepositoryOptions options)
    : connection_(std::move(connection)), currentUser_(std::move(currentUser)), legacy_(std::move(legacy)),
      options_(std::move(options))
{
    // An explicit path wins over the one derived from the database file. With neither an option
    // nor a valid connection the path stays empty, and keys made here then have no vault key
    // source.
    vaultKeyPath_ = !options_.VaultKeyPath.isEmpty() ? options_.VaultKeyPath
                    : connection_.IsValid()          ? VaultKeyFile::PathFor(connection_.DatabasePath())
                                                     : QString();
}

AccountPlatformAuthenticatorRepository::~AccountPlatformAuthenticatorRepository()
{
    // A list read or a write that is still queued or running uses this object's members.
    connection_.WaitForStartedWork();
}

// Builds the key set for one operation. The vault key file is not read here: the keys get a
// callback that loads it, holding its own copy of the path. With withVaultKey false or an empty
// path there is no callback, and SetPayload then writes rows that are neither local nor
// password-protected in the embedded form.
AuthenticatorEnvelope::Keys
AccountPlatformAuthenticatorRepository::MakeKeys(const QString& password, bool helloVerified, bool withVaultKey) const
{
    std::function<VaultKeyFile::Key()> source;
    if (withVaultKey && !vaultKeyPath_.isEmpty())
        source = [path = vaultKeyPath_] { return VaultKeyFile::LoadOrCreate(path); };
    return AuthenticatorEnvelope::Keys::WithIterationsForTesting(
        PasswordUtf8(password), helloVerified, options_.Pbkdf2IterationsForTesting, std::move(source));
}

// Makes keys that a caller can hold and pass to several calls instead of giving the password each
// time. Unlike MakeKeys, it adds the vault key source whenever a path is known.
AccountPlatformAuthenticatorRepository::SessionKeys
AccountPlatformAuthenticatorRepository::MakeSessionKeys(const QString& password, bool helloVerified) const
{
    std::function<VaultKeyFile::Key()> source;
    if (!vaultKeyPath_.isEmpty())
        source = [path = vaultKeyPath_] { return VaultKeyFile::LoadOrCreate(path); };
    return AuthenticatorEnvelope::Keys::Shared(PasswordUtf8(password), helloVerified,
                                               options_.Pbkdf2IterationsForTesting, std::move(source));
}

// Reads the first four bytes as a little-endian number: 03 00 00 00 gives 3. Fewer than four
// bytes, or a number outside 1 to 4, gives 0, which ReadLegacy takes as plain bytes.
int AccountPlatformAuthenticatorRepository::LegacyMode(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return 0;
    std::uint32_t mode = 0;
    for (int i = 3; i >= 0; --i)
        mode = mode << 8 | static_cast<std::uint8_t>(bytes[i]);
    return mode >= 1 && mode <= 4 ? static_cast<int>(mode) : 0;
}

bool AccountPlatformAuthenticatorRepository::RequiresWindowsHello(const Row& row)
{
    return AuthenticatorEnvelope::RequiresWindowsHello(BytesOf(row.Name)) ||
           AuthenticatorEnvelope::RequiresWindowsHello(BytesOf(row.Value));
}

// True for a local or password-protected row whose value is still in an older form. A row with
// neither protection gives false; InsertOrUpdateCore seals those again by itself at its next
// write.
bool AccountPlatformAuthenticatorRepository::NeedsProtectionUpgrade(const Row& row)
{
    if (AuthenticatorEnvelope::IsEnvelope(BytesOf(row.Value)))
        return false;
    return row.IsNeedSecondaryPassword || HasLegacyPassword(row.Value) || !row.IsNotLocal || HasLegacyLocal(row.Value);
}

// Looks at the flags alone, unlike RowIsLocal, and gives false for an empty list.
bool AccountPlatformAuthenticatorRepository::HasLocal(const std::vector<Row>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const Row& r) { return !r.IsNotLocal; });
}

bool AccountPlatformAuthenticatorRepository::HasSecondaryPassword(const std::vector<Row>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.IsNeedSecondaryPassword; });
}

// Wipes the secrets but leaves the entries in the list. Encode refuses an entry treated this way,
// so it cannot be written back over the stored secret.
void AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(std::vector<Entry>& entries) noexcept
{
    for (auto& entry : entries)
        if (entry.Value)
            entry.Value->WipeSecretKey();
}

// ---- reading ----

void AccountPlatformAuthenticatorRepository::Prepare(SQLiteDatabase& db)
{
    // Runs once for each repository object, because secure_delete is a setting of the connection
    // and is not kept in the file. prepared_ is set last, so a step that fails is tried again at
    // the next read.
    if (prepared_)
        return;
    // Freed pages are overwritten with zeros: a deleted or re-sealed row leaves no copy behind.
    db.Execute("PRAGMA secure_delete = ON");
    VaultKeyFile::MakePrivate(db.Path());
    prepared_ = true;
}

void AccountPlatformAuthenticatorRepository::Scrub(SQLiteDatabase& db)
{
    // The write itself is done: a reader of the file holding the journal open only delays the
    // clean-up to the next change (the freed pages are zeroed already), it fails nothing.
    try {
        // The order matters in WAL mode: the first checkpoint moves the journal into the database
        // file and empties it, VACUUM rewrites the file without its free pages, and the second
        // checkpoint clears what VACUUM itself put in the journal. VACUUM cannot run inside a
        // transaction, so callers come here after WriteRowsCore has ended.
        db.ExecuteScalar("PRAGMA wal_checkpoint(TRUNCATE)");
        db.Execute("VACUUM");
        db.ExecuteScalar("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception&) {
        Veyra::Common::Log::Warn(QStringLiteral("Authenticator"),
                                 QStringLiteral("The vault file could not be compacted after a protection change."));
    }
}

// The table operations below start with this read, since it also prepares the file and creates a
// missing table.
std::vector<AccountPlatformAuthenticator> AccountPlatformAuthenticatorRepository::ReadAll(SQLiteDatabase& db)
{
    Prepare(db);
    if (!db.HasMapping<Row>())
        db.CreateTable<Row>();
    auto rows = db.Select<Row>();
    // VerifySnapshot compares two reads position by position, so both need the same order.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.Id < b.Id; });
    return rows;
}

std::vector<AccountPlatformAuthenticator> AccountPlatformAuthenticatorRepository::GetAllSource()
{
    return connection_.Run([this](SQLiteDatabase& db) { return ReadAll(db); });
}

QCoro::Task<std::vector<AccountPlatformAuthenticator>> AccountPlatformAuthenticatorRepository::GetAllSourceAsync()
{
    return connection_.RunAsync([this](SQLiteDatabase& db) { return ReadAll(db); });
}

// Opens a field that is not an envelope. An empty field gives empty bytes. Bytes without a known
// mode are returned as they are if plainAllowed and refused otherwise, so that a row flagged as
// protected does not pass with plain content.
std::vector<std::uint8_t> AccountPlatformAuthenticatorRepository::ReadLegacy(const QByteArray& bytes,
                                                                             const QString& password, bool plainAllowed)
{
    if (bytes.isEmpty())
        return {};
    if (LegacyMode(bytes) == 0) {
        if (plainAllowed)
            return ToVector(bytes);
        throw AuthenticatorReadException(400);
    }
    if (!legacy_)
        throw AuthenticatorReadException(904);
    auto [plain, code] = legacy_->Read(bytes, password);
    if (code != 200)
        throw AuthenticatorReadException(code);
    if (!plain)
        throw AuthenticatorReadException(400);
    auto out = ToVector(*plain);
    WipeQByteArray(*plain);
    return out;
}

// Returns the plain name first and the payload second, though it opens them in the other order.
// The caller owns both and must wipe them; when the name fails, the payload already opened is
// wiped here.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>
AccountPlatformAuthenticatorRepository::ReadPayload(const Row& row, const QString& password,
                                                    AuthenticatorEnvelope::Keys& keys)
{
    const auto value = BytesOf(row.Value);
    const auto name = BytesOf(row.Name);
    if (!AuthenticatorEnvelope::IsEnvelope(value) && !AuthenticatorEnvelope::IsEnvelope(name)) {
        // The flags must agree with the mode in the bytes: a row flagged as password-protected
        // whose value has mode 2 is refused, since only modes 3 and 4 count as password-protected.
        if ((row.IsNeedSecondaryPassword && !HasLegacyPassword(row.Value)) ||
            (!row.IsNotLocal && !HasLegacyLocal(row.Value)))
            throw AuthenticatorReadException(400);
        // A plain value is accepted only for a row with neither protection, a plain name for any
        // row that is not local.
        auto payload = ReadLegacy(row.Value, password, row.IsNotLocal && !row.IsNeedSecondaryPassword);
        try {
            auto plainName = ReadLegacy(row.Name, password, row.IsNotLocal);
            return {std::move(plainName), std::move(payload)};
        } catch (...) {
            WipeBytes(payload);
            throw;
        }
    }
    // Also reached when just one of the fields is an envelope. Name and value have to agree on
    // Windows Hello, and on the salt when a password is set, because SetPayload seals both with
    // the same settings.
    if (AuthenticatorEnvelope::RequiresWindowsHello(value) != AuthenticatorEnvelope::RequiresWindowsHello(name))
        throw AuthenticatorReadException(400);
    if (row.IsNeedSecondaryPassword && !AuthenticatorEnvelope::SharePasswordSalt(value, name))
        throw AuthenticatorReadException(400);
    const bool local = !row.IsNotLocal;
    auto payload = AuthenticatorEnvelope::Open(value, AuthenticatorEnvelope::KindPayload, local,
                                               row.IsNeedSecondaryPassword, keys, currentUser_.get(), row.Id);
    try {
        auto plainName = AuthenticatorEnvelope::Open(name, AuthenticatorEnvelope::KindName, local,
                                                     row.IsNeedSecondaryPassword, keys, currentUser_.get(), row.Id);
        return {std::move(plainName), std::move(payload)};
    } catch (const AuthenticatorReadException& e) {
        WipeBytes(payload);
        // The payload has just opened with the same keys, so a 903 for the name is not passed on
        // as such but reported as 400.
        if (e.ResultCode() == 903)
            throw AuthenticatorReadException(400);
        throw;
    } catch (...) {
        WipeBytes(payload);
        throw;
    }
}

// Turns one row into an entry or throws: 905 for a name that is not strict UTF-8, 400 for a value
// that is empty or cannot be deserialized. Codes from ReadPayload pass through unchanged.
AccountPlatformAuthenticatorRepository::Entry
AccountPlatformAuthenticatorRepository::Decode(const Row& row, const QString& password,
                                               AuthenticatorEnvelope::Keys& keys)
{
    auto [name, payload] = ReadPayload(row, password, keys);
    const WipeBothOnExit wipe{name, payload};
    if (!IsStrictUtf8(name))
        throw AuthenticatorReadException(905);
    if (payload.empty())
        throw AuthenticatorReadException(400);
    std::unique_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> value;
    // Whatever the deserializer throws becomes one result code, so callers deal with the same
    // exception type as for a row that does not open.
    try {
        value = VovOzoz::AuthenticatorFormatters::DeserializeValue(std::as_bytes(std::span(payload)));
    } catch (...) {
        throw AuthenticatorReadException(400);
    }
    if (!value)
        throw AuthenticatorReadException(400);
    Entry entry;
    entry.Id = row.Id;
    entry.ServerId = row.ServerId;
    entry.Created = row.Created;
    entry.LastUpdate = row.LastUpdate;
    entry.Name.assign(name.begin(), name.end());
    entry.Value = std::move(value);
    entry.Index = GetOrder(row);
    return entry;
}

std::vector<AccountPlatformAuthenticatorRepository::Entry>
AccountPlatformAuthenticatorRepository::ConvertToList(const std::vector<Row>& rows, const QString& password,
                                                      bool helloVerified)
{
    auto keys = MakeKeys(password, helloVerified);
    return ConvertToList(rows, password, keys);
}

// One key set serves all the rows, whether it was made for this call or belongs to a session.
std::vector<AccountPlatformAuthenticatorRepository::Entry>
AccountPlatformAuthenticatorRepository::ConvertToList(const std::vector<Row>& rows, const QString& password,
                                                      AuthenticatorEnvelope::Keys& keys)
{
    // Libraries opened since the start are bound before a secret is decoded (see LibraryBinding.h).
    Veyra::Common::BindLoadedLibraries();
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    // All or nothing: one row that cannot be read fails the whole list, and the secrets decoded
    // before it are wiped first.
    try {
        for (const auto& row : rows)
            entries.push_back(Decode(row, password, keys));
    } catch (...) {
        ClearDecodedSecrets(entries);
        throw;
    }
    return entries;
}

namespace {

// Set once at start, before the vault's worker runs; empty in every run but a test's.
std::function<void()>& BeforeDecodingHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void AccountPlatformAuthenticatorRepository::SetBeforeDecodingForTesting(std::function<void()> hook)
{
    BeforeDecodingHook() = std::move(hook);
}

void AccountPlatformAuthenticatorRepository::BeforeDecoding()
{
    if (const auto& hook = BeforeDecodingHook())
        hook();
}

QCoro::Task<std::vector<AccountPlatformAuthenticatorRepository::Entry>>
AccountPlatformAuthenticatorRepository::ConvertToListAsync(std::vector<Row> rows, QString password, bool helloVerified)
{
    // Run on the file's worker thread: key derivation never blocks the caller's thread. Not a
    // coroutine itself: GCC 12 destroys moved-into lambda captures of a coroutine's frame twice.
    return connection_.RunAsync([this, rows = std::move(rows), password, helloVerified](SQLiteDatabase&) {
        BeforeDecoding();
        return ConvertToList(rows, password, helloVerified);
    });
}

QCoro::Task<std::vector<AccountPlatformAuthenticatorRepository::Entry>>
AccountPlatformAuthenticatorRepository::ConvertToListAsync(std::vector<Row> rows, SessionKeys keys,
                                                           QString legacyPassword)
{
    // The session keys stand in for the password with envelopes, but ReadLegacy still needs its
    // text for older rows. Null keys are noticed only inside the queued work, so the exception
    // arises there and not at this call.
    return connection_.RunAsync(
        [this, rows = std::move(rows), keys = std::move(keys), legacyPassword](SQLiteDatabase&) {
            BeforeDecoding();
            return ConvertToList(rows, legacyPassword, RequireKeys(keys));
        });
}

// Decodes like ConvertToListAsync, but can be stopped between rows and zeroes the rows' stored
// bytes at the end, whether it finishes, stops or throws.
QCoro::Task<std::vector<AccountPlatformAuthenticatorRepository::Entry>>
AccountPlatformAuthenticatorRepository::ConvertFileRowsAsync(std::vector<Row> rows, QString password,
                                                             std::shared_ptr<const std::atomic<bool>> stop)
{
    // Shared, not copied: the worker's copy of the task is the one whose rows are wiped.
    auto held = std::make_shared<std::vector<Row>>(std::move(rows));
    return connection_.RunAsync([this, held, password, stop](SQLiteDatabase&) {
        struct WipeRows {
            std::vector<Row>& rows;
            ~WipeRows()
            {
                for (auto& row : rows) {
                    WipeQByteArray(row.Name);
                    WipeQByteArray(row.Value);
                }
            }
        } wipe{*held};
        BeforeDecoding();
        auto keys = MakeKeys(password, false);
        std::vector<Entry> entries;
        entries.reserve(held->size());
        try {
            for (const auto& row : *held) {
                // The row in progress is finished before a stop is noticed. Stopping is not an
                // error: what was decoded is wiped and an empty list is returned. stop may be
                // null, and relaxed order is enough because the flag guards no other data.
                if (stop && stop->load(std::memory_order_relaxed)) {
                    ClearDecodedSecrets(entries);
                    entries.clear();
                    break;
                }
                entries.push_back(Decode(row, password, keys));
            }
        } catch (...) {
            ClearDecodedSecrets(entries);
            throw;
        }
        return entries;
    });
}

// ---- writing ----

void AccountPlatformAuthenticatorRepository::MakeVaultKeyFirst(bool local, bool hasPassword,
                                                               const AuthenticatorEnvelope::Keys& keys) const
{
    // The vault key of a vault without protection is made (at its first write) before anything is
    // sealed under it: a key file that cannot be written (a full disk, say) is told as such
    // (VaultFileWriteException), not as a key that cannot be read.
    if (local || hasPassword || !keys.HasVaultKeySource() || vaultKeyPath_.isEmpty())
        return;
    // Called only for its effect on the file. This copy of the key is wiped at once; sealing gets
    // the key through the source held by the keys.
    auto key = VaultKeyFile::LoadOrCreate(vaultKeyPath_);
    OPENSSL_cleanse(key.data(), key.size());
}

// Seals both fields and sets both flags from the same arguments, so that flags and bytes agree. A
// salt means a password. If the second field fails, the row is left half changed, so callers pass
// a copy they can drop.
void AccountPlatformAuthenticatorRepository::SetPayload(Row& row, std::span<const std::uint8_t> name,
                                                        std::span<const std::uint8_t> payload, bool local,
                                                        const std::optional<Salt>& salt,
                                                        AuthenticatorEnvelope::Keys& keys, bool windowsHello,
                                                        std::optional<std::uint16_t> bindTo)
{
    // An envelope needs at least one of three things: local protection, a password salt or a vault
    // key source. With none of them the embedded form is used, and that takes legacy_.
    if (!local && !salt && !keys.HasVaultKeySource()) {
        // Only an export file, which must open on another system, still takes this form.
        if (!legacy_)
            throw InvalidOperationException("Authenticator encoding failed.");
        QByteArray plainName(reinterpret_cast<const char*>(name.data()), static_cast<qsizetype>(name.size()));
        QByteArray plainValue(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size()));
        row.Name = legacy_->ProtectEmbedded(plainName);
        row.Value = legacy_->ProtectEmbedded(plainValue);
        WipeQByteArray(plainName);
        WipeQByteArray(plainValue);
        if (row.Value.isEmpty())
            throw InvalidOperationException("Authenticator encoding failed.");
    } else {
        row.Name = ToQByteArray(AuthenticatorEnvelope::Seal(name, AuthenticatorEnvelope::KindName, local, salt, keys,
                                                            windowsHello, currentUser_.get(), bindTo));
        row.Value = ToQByteArray(AuthenticatorEnvelope::Seal(payload, AuthenticatorEnvelope::KindPayload, local, salt,
                                                             keys, windowsHello, currentUser_.get(), bindTo));
    }
    row.IsNotLocal = !local;
    row.IsNeedSecondaryPassword = salt.has_value();
}

// Builds a fresh row from an entry. LastUpdate is always the current time, Created is kept unless
// its ticks are 0, and the protection flags are filled in by SetPayload.
AccountPlatformAuthenticator AccountPlatformAuthenticatorRepository::Encode(const Entry& entry, bool local,
                                                                            const std::optional<Salt>& salt,
                                                                            AuthenticatorEnvelope::Keys& keys,
                                                                            bool windowsHello, bool bindToId)
{
    // A value without its secret (never set, or wiped after use) would overwrite the stored secret.
    if (!entry.Value || !entry.Value->SecretKey || entry.Value->SecretKey->empty())
        throw Veyra::Common::ArgumentException("Authenticator value is required.", "item");
    Row row;
    row.Id = entry.Id;
    row.ServerId = entry.ServerId;
    row.Index = entry.Index;
    const auto now = Veyra::Common::DateTimeOffset::Now();
    row.Created = entry.Created.UtcTicks() != 0 ? entry.Created : now;
    row.LastUpdate = now;
    std::vector<std::uint8_t> name(entry.Name.begin(), entry.Name.end());
    const auto packed = VovOzoz::AuthenticatorFormatters::SerializeValue(*entry.Value);
    std::vector<std::uint8_t> payload(packed.size());
    std::memcpy(payload.data(), packed.data(), packed.size());
    // The serialized bytes hold the secret too. packed is const here, hence the cast.
    OPENSSL_cleanse(const_cast<std::byte*>(packed.data()), packed.size());
    const WipeBothOnExit wipe{name, payload};
    if (payload.size() <= 1) // nil: a value of no known kind would be saved without its secret
        throw Veyra::Common::ArgumentException("Authenticator value is required.", "item");
    // A new entry has no id to bind to, so it is sealed unbound first; InsertOrUpdateCore seals it
    // a second time once the database has given the id.
    SetPayload(row, name, payload, local, salt, keys, windowsHello,
               bindToId && entry.Id != 0 ? std::optional<std::uint16_t>(entry.Id) : std::nullopt);
    return row;
}

// Rows are sealed from a snapshot read earlier, and writing them over a table changed since then
// would lose that change. WriteRowsCore calls this inside the transaction, so such a change ends
// in an exception before the first row is written.
void AccountPlatformAuthenticatorRepository::VerifySnapshot(SQLiteDatabase& db, const std::vector<Row>& snapshot)
{
    const auto current = ReadAll(db);
    bool same = current.size() == snapshot.size();
    // same is tested first, so lists of different length end the loop before an index runs past
    // the shorter one.
    for (std::size_t i = 0; same && i < current.size(); ++i)
        same = current[i].SameStoredState(snapshot[i]);
    if (!same)
        throw InvalidOperationException("The authenticator vault changed while preparing the write.");
}

// Id 0 means insert, any other id update, and each must change exactly one row. A count other than
// 1, or a failing reseal, throws out of the transaction body instead of going on with the rest of
// the batch.
void AccountPlatformAuthenticatorRepository::WriteRowsCore(SQLiteDatabase& db, const std::vector<Row>& snapshot,
                                                           std::vector<Row>& rows,
                                                           const std::function<void(std::size_t, Row&)>& reseal)
{
    db.RunInTransaction([&] {
        VerifySnapshot(db, snapshot);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const bool insert = rows[i].Id == 0;
            int changed = insert ? db.Insert(rows[i]) : db.Update(rows[i]);
            if (changed == 1 && insert && reseal) {
                // Sealed again for the id the database gave it, before the transaction ends.
                reseal(i, rows[i]);
                changed = db.Update(rows[i]);
            }
            if (changed != 1)
                throw InvalidOperationException("An authenticator could not be saved.");
            if (options_.AfterRowWrittenForTesting)
                options_.AfterRowWrittenForTesting(i);
        }
    });
}

// No reseal callback is given here, so inserted rows keep the sealed bytes they came with.
void AccountPlatformAuthenticatorRepository::WriteRows(const std::vector<Row>& snapshot, std::vector<Row>& rows)
{
    connection_.Run([&](SQLiteDatabase& db) { WriteRowsCore(db, snapshot, rows); });
}

void AccountPlatformAuthenticatorRepository::InsertOrUpdateCore(SQLiteDatabase& db, std::vector<Entry>& entries,
                                                                bool local, const QString& password, bool helloVerified)
{
    // Nothing to write, so no keys are made either.
    if (entries.empty())
        return;
    auto keys = MakeKeys(password, helloVerified);
    InsertOrUpdateCore(db, entries, local, password, keys);
}

// Adds entries with Id 0 and updates the others, in the protection mode the vault already has.
// Everything is checked and sealed in memory first; rows change only in WriteRowsCore. An empty
// vault has no mode to match, so its first entries set it.
void AccountPlatformAuthenticatorRepository::InsertOrUpdateCore(SQLiteDatabase& db, std::vector<Entry>& entries,
                                                                bool local, const QString& password,
                                                                AuthenticatorEnvelope::Keys& keys)
{
    if (entries.empty())
        return;
    const auto snapshot = ReadAll(db);
    const bool hasPassword = keys.HasPassword();
    // Windows Hello is taken over from the stored rows: one row that needs it makes the rows
    // written here need it too.
    const bool hello =
        std::any_of(snapshot.begin(), snapshot.end(), [](const Row& r) { return RequiresWindowsHello(r); });
    if (!snapshot.empty()) {
        const bool someLocal = std::any_of(snapshot.begin(), snapshot.end(), RowIsLocal);
        const bool somePassword = std::any_of(snapshot.begin(), snapshot.end(), RowHasPassword);
        if (someLocal != local || somePassword != hasPassword)
            throw InvalidOperationException("Use the vault protection switch to change the configured mode.");
    }
    std::optional<Salt> salt;
    // Opens every stored row only to prove that the keys fit, then wipes the result. A wrong
    // password throws here, before anything is written, which keeps rows under a second password
    // out of the vault. The first salt found is reused, so that new rows share the key of the
    // stored ones.
    for (const auto& row : snapshot) {
        auto [name, payload] = ReadPayload(row, password, keys);
        WipeBytes(name);
        WipeBytes(payload);
        if (hasPassword && !salt)
            salt = AuthenticatorEnvelope::ReadSalt(BytesOf(row.Value));
    }
    if (hasPassword && !salt)
        salt = AuthenticatorEnvelope::NewSalt();

    // Ids 4 and 4 fail at the second one, and so does an id that is not in the snapshot. Several
    // entries with Id 0 are fine, since each becomes a new row.
    std::set<std::uint16_t> known, seen;
    for (const auto& row : snapshot)
        known.insert(row.Id);
    for (const auto& entry : entries) {
        if (entry.Id != 0 && (!known.count(entry.Id) || !seen.insert(entry.Id).second))
            throw InvalidOperationException("The authenticator update does not identify a unique existing row.");
    }
    if (salt)
        (void)keys.Get(*salt); // derived before the write transaction, not inside it
    MakeVaultKeyFirst(local, hasPassword, keys);
    std::vector<Row> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries)
        rows.push_back(Encode(entry, local, salt, keys, hello, true));
    // A vault without protection still holding rows of an older form (plain or the embedded-key
    // form): they are sealed under the vault key in the same write.
    const std::size_t added = rows.size();
    if (!local && !hasPassword)
        AppendResealedOlderRows(snapshot, entries, rows, keys);
    // WriteRowsCore calls this for inserted rows only, and the rows appended above keep their
    // stored ids, so i stays within entries. The entry carries the new id just for this Encode and
    // then gets its old one back, so a failed transaction leaves the entries' ids as they were.
    // Only the sealed fields are taken over; the dates stay as inserted.
    const auto reseal = [&](std::size_t i, Row& row) {
        auto& entry = entries[i];
        const auto id = entry.Id;
        entry.Id = row.Id;
        Row bound;
        try {
            bound = Encode(entry, local, salt, keys, hello, true);
        } catch (...) {
            entry.Id = id;
            throw;
        }
        entry.Id = id;
        row.Name = std::move(bound.Name);
        row.Value = std::move(bound.Value);
    };
    WriteRowsCore(db, snapshot, rows, reseal);
    // Ids are handed over only now that the transaction has succeeded. Rows from position added
    // onwards belong to no entry.
    for (std::size_t i = 0; i < added; ++i)
        entries[i].Id = rows[i].Id;
    // VACUUM rewrites the whole file, so this runs only when older rows were sealed again.
    if (rows.size() > added)
        Scrub(db);
}

void AccountPlatformAuthenticatorRepository::AppendResealedOlderRows(const std::vector<Row>& snapshot,
                                                                     const std::vector<Entry>& entries,
                                                                     std::vector<Row>& rows,
                                                                     AuthenticatorEnvelope::Keys& keys)
{
    for (const auto& stored : snapshot) {
        // Stored rows that are being saved as entries are already sealed anew in this batch.
        // Appending them too would write their old content over the new one.
        if (AuthenticatorEnvelope::IsEnvelope(BytesOf(stored.Value)) ||
            std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.Id == stored.Id; }))
            continue;
        auto [name, payload] = ReadPayload(stored, QString(), keys);
        const WipeBothOnExit wipe{name, payload};
        Row row = stored;
        // The id is already known, so one sealing is enough to bind the row to it. The copy keeps
        // the order, the dates and the ServerId, so LastUpdate does not move.
        SetPayload(row, name, payload, false, std::nullopt, keys, false, stored.Id);
        rows.push_back(std::move(row));
    }
}

void AccountPlatformAuthenticatorRepository::InsertOrUpdate(std::vector<Entry>& entries, bool local,
                                                            const QString& password, bool helloVerified)
{
    connection_.Run([&](SQLiteDatabase& db) { InsertOrUpdateCore(db, entries, local, password, helloVerified); });
}

QCoro::Task<std::vector<AccountPlatformAuthenticatorRepository::Entry>>
AccountPlatformAuthenticatorRepository::InsertOrUpdateAsync(std::vector<Entry> entries, bool local, QString password,
                                                            bool helloVerified)
{
    // The entries move into the queued work and come back as its result, with the ids of new rows
    // filled in. The direct call changes the caller's list instead.
    return connection_.RunAsync(
        [this, entries = std::move(entries), local, password, helloVerified](SQLiteDatabase& db) mutable {
            InsertOrUpdateCore(db, entries, local, password, helloVerified);
            return std::move(entries);
        });
}

QCoro::Task<std::vector<AccountPlatformAuthenticatorRepository::Entry>>
AccountPlatformAuthenticatorRepository::InsertOrUpdateAsync(std::vector<Entry> entries, bool local, SessionKeys keys,
                                                            QString legacyPassword)
{
    return connection_.RunAsync([this, entries = std::move(entries), local, keys = std::move(keys),
                                 legacyPassword](SQLiteDatabase& db) mutable {
        InsertOrUpdateCore(db, entries, local, legacyPassword, RequireKeys(keys));
        return std::move(entries);
    });
}

int AccountPlatformAuthenticatorRepository::Delete(std::uint16_t id)
{
    return connection_.Run([&](SQLiteDatabase& db) {
        // The rows are not used. The call prepares the file, which turns secure_delete on before
        // the delete, and creates the table if it is missing.
        ReadAll(db);
        return db.DeleteByKey<Row>(id);
    });
}

QCoro::Task<int> AccountPlatformAuthenticatorRepository::DeleteAsync(std::uint16_t id,
                                                                     std::optional<Veyra::Common::Guid> serverId)
{
    return connection_.RunAsync([this, id, serverId](SQLiteDatabase& db) {
        ReadAll(db);
        // One transaction covers both deletes. The result comes from the delete by key alone, so
        // rows already removed through their ServerId are not part of it.
        return db.RunInTransaction([&] {
            if (serverId)
                db.Execute("delete from [E4401864] where [C9835F84] = ?",
                           {Veyra::Common::SQLiteValueTraits<Veyra::Common::Guid>::ToValue(*serverId)});
            return db.DeleteByKey<Row>(id);
        });
    });
}

int AccountPlatformAuthenticatorRepository::DeleteByServerId(const Veyra::Common::Guid& serverId)
{
    return connection_.Run([&](SQLiteDatabase& db) {
        ReadAll(db);
        // This may remove several rows, as nothing in the column list marks ServerId as unique.
        // The traits turn the Guid into the form the column mapping uses, so that the comparison
        // can match.
        return db.Execute("delete from [E4401864] where [C9835F84] = ?",
                          {Veyra::Common::SQLiteValueTraits<Veyra::Common::Guid>::ToValue(serverId)});
    });
}

void AccountPlatformAuthenticatorRepository::RenameCore(SQLiteDatabase& db, std::uint16_t id, const QString& newName,
                                                        const QString& password, bool helloVerified)
{
    auto keys = MakeKeys(password, helloVerified);
    RenameCore(db, id, newName, password, keys);
}

// Changes one name but seals both fields again, because ReadPayload requires their settings to
// match. Only this row is opened, yet the whole snapshot is checked at the write. An unknown id
// ends without an error, and LastUpdate keeps its stored value.
void AccountPlatformAuthenticatorRepository::RenameCore(SQLiteDatabase& db, std::uint16_t id, const QString& newName,
                                                        const QString& password, AuthenticatorEnvelope::Keys& keys)
{
    const auto snapshot = ReadAll(db);
    const auto it = std::find_if(snapshot.begin(), snapshot.end(), [&](const Row& r) { return r.Id == id; });
    if (it == snapshot.end())
        return;
    const bool local = !it->IsNotLocal;
    const bool hasPassword = it->IsNeedSecondaryPassword;
    // Flags and bytes must agree: sealing by the flags alone would drop a protection that the
    // older form still has.
    if ((!local && (HasLegacyLocal(it->Name) || HasLegacyLocal(it->Value))) ||
        (!hasPassword && (HasLegacyPassword(it->Name) || HasLegacyPassword(it->Value))))
        throw AuthenticatorReadException(400);
    std::optional<Salt> salt;
    // The row's own salt comes first. A row without one borrows it from another row, so that it
    // joins the key the vault already uses, and a new salt is made only when no row has any.
    if (hasPassword) {
        salt = AuthenticatorEnvelope::ReadSalt(BytesOf(it->Value));
        for (auto r = snapshot.begin(); !salt && r != snapshot.end(); ++r)
            salt = AuthenticatorEnvelope::ReadSalt(BytesOf(r->Value));
        if (!salt)
            salt = AuthenticatorEnvelope::NewSalt();
    }
    auto [oldName, payload] = ReadPayload(*it, password, keys);
    WipeBytes(oldName);
    const auto utf8 = newName.toUtf8();
    std::vector<std::uint8_t> name(utf8.begin(), utf8.end());
    Row row = *it;
    try {
        SetPayload(row, name, payload, local, salt, keys, RequiresWindowsHello(*it), row.Id);
    } catch (...) {
        WipeBytes(name);
        WipeBytes(payload);
        throw;
    }
    WipeBytes(name);
    WipeBytes(payload);
    std::vector<Row> rows{row};
    WriteRowsCore(db, snapshot, rows);
}

void AccountPlatformAuthenticatorRepository::Rename(std::uint16_t id, const QString& newName, const QString& password,
                                                    bool helloVerified)
{
    connection_.Run([&](SQLiteDatabase& db) { RenameCore(db, id, newName, password, helloVerified); });
}

QCoro::Task<void> AccountPlatformAuthenticatorRepository::RenameAsync(std::uint16_t id, QString newName,
                                                                      QString password, bool helloVerified)
{
    return connection_.RunAsync(
        [=, this](SQLiteDatabase& db) { RenameCore(db, id, newName, password, helloVerified); });
}

QCoro::Task<void> AccountPlatformAuthenticatorRepository::RenameAsync(std::uint16_t id, QString newName,
                                                                      SessionKeys keys, QString legacyPassword)
{
    return connection_.RunAsync(
        [=, this](SQLiteDatabase& db) { RenameCore(db, id, newName, legacyPassword, RequireKeys(keys)); });
}

// The reference is valid only as long as the session keys object lives, so the queued lambdas hold
// their own SessionKeys while they use it.
AuthenticatorEnvelope::Keys& AccountPlatformAuthenticatorRepository::RequireKeys(const SessionKeys& keys)
{
    if (!keys)
        throw Veyra::Common::ArgumentNullException("keys");
    return *keys;
}

// Seals every row again under the new protection. All rows are opened and sealed in memory before
// the first write, so a wrong old password or an unreadable row leaves the table as it was. Order,
// dates and ServerId are carried over from the stored row.
void AccountPlatformAuthenticatorRepository::SwitchCore(SQLiteDatabase& db, bool local, const QString& oldPassword,
                                                        const QString& newPassword, bool useWindowsHello,
                                                        bool helloVerified)
{
    // Asking for Windows Hello together with a new password, for example, fails here before the
    // vault is read.
    if (useWindowsHello && (!local || !newPassword.isEmpty() || !helloVerified))
        throw InvalidOperationException("Windows Hello requires verified current-user protection without a password.");
    const auto snapshot = ReadAll(db);
    // The mode lives in the rows alone, so an empty vault has nothing to switch; the next insert
    // decides it.
    if (snapshot.empty())
        return;
    auto oldKeys = MakeKeys(oldPassword, helloVerified);
    auto newKeys = MakeKeys(newPassword, helloVerified);
    // One new salt is shared by all the rows. InsertOrUpdateCore later reads it from a stored row
    // and uses it for additions.
    const std::optional<Salt> salt =
        newPassword.isEmpty() ? std::nullopt : std::optional<Salt>(AuthenticatorEnvelope::NewSalt());
    MakeVaultKeyFirst(local, !newPassword.isEmpty(), newKeys);
    std::vector<Row> rows;
    rows.reserve(snapshot.size());
    for (const auto& stored : snapshot) {
        auto [name, payload] = ReadPayload(stored, oldPassword, oldKeys);
        Row row = stored;
        try {
            SetPayload(row, name, payload, local, salt, newKeys, useWindowsHello, row.Id);
        } catch (...) {
            WipeBytes(name);
            WipeBytes(payload);
            throw;
        }
        WipeBytes(name);
        WipeBytes(payload);
        rows.push_back(std::move(row));
    }
    WriteRowsCore(db, snapshot, rows);
    // The rows of the earlier protection are gone from the table; now from the file and journal.
    Scrub(db);
}

void AccountPlatformAuthenticatorRepository::SwitchEncryptionMode(bool local, const QString& oldPassword,
                                                                  const QString& newPassword, bool useWindowsHello,
                                                                  bool helloVerified)
{
    connection_.Run(
        [&](SQLiteDatabase& db) { SwitchCore(db, local, oldPassword, newPassword, useWindowsHello, helloVerified); });
}

QCoro::Task<void> AccountPlatformAuthenticatorRepository::SwitchEncryptionModeAsync(bool local, QString oldPassword,
                                                                                    QString newPassword,
                                                                                    bool useWindowsHello,
                                                                                    bool helloVerified)
{
    return connection_.RunAsync([=, this](SQLiteDatabase& db) {
        SwitchCore(db, local, oldPassword, newPassword, useWindowsHello, helloVerified);
    });
}

// Rows not listed keep their index, and an id listed twice ends up with its last one. The index
// lies outside the sealed bytes, so no keys are needed. An unknown id changes no row and throws
// out of the transaction body.
void AccountPlatformAuthenticatorRepository::UpdateOrder(
    const std::vector<std::pair<std::uint16_t, std::int32_t>>& order)
{
    connection_.Run([&](SQLiteDatabase& db) {
        ReadAll(db);
        db.RunInTransaction([&] {
            for (const auto& [id, index] : order) {
                if (db.Execute("update [E4401864] set [41B24805] = ? where [1DEF5924] = ?",
                               {static_cast<std::int64_t>(index), static_cast<std::int64_t>(id)}) != 1)
                    throw InvalidOperationException("Authenticator order could not be saved.");
            }
        });
    });
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
