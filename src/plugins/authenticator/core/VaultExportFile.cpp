// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/VaultExportFile.h"

#include "common/base/serialization/BinaryCodecs.h"
#include "common/base/serialization/MessagePackReader.h"
#include "common/base/serialization/MessagePackWriter.h"
#include "common/base/system/File.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Common::MessagePackReader;
using Veyra::Common::MessagePackWriter;

namespace {

// The smallest row that can be opened: a map of one entry, "Value", holding at least a legacy
// blob's mode and one byte.
constexpr std::size_t SmallestWholeRow = 1 + 6 + 2 + 5;
// More rows than the vault can hold are not made room for at once.
constexpr std::size_t ReservedRows = 1000;

// An empty array goes out as binary of length zero, not as nil; ReadBytes turns both into an empty
// array, so a row without a value is recognised either way.
void WriteBytes(MessagePackWriter& writer, const QByteArray& bytes)
{
    writer.WriteBinary(std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// Zeros in the bytes of rows read from a file (without protection they hold the values in the
// clear), which are then dropped.
void WipeRows(std::vector<std::optional<AccountPlatformAuthenticator>>& rows) noexcept
{
    for (auto& row : rows)
        if (row)
            for (auto* bytes : {&row->Name, &row->Value})
                if (!bytes->isEmpty()) {
                    // A plain memset before the buffer is released may be dropped as a dead store,
                    // OPENSSL_cleanse is not. data() detaches a QByteArray that is shared, so the
                    // zeros reach the real buffer only while the row is its sole holder, as the
                    // rows built by ReadRow are.
                    OPENSSL_cleanse(bytes->data(), static_cast<std::size_t>(bytes->size()));
                    bytes->clear();
                }
    rows.clear();
}

// Nil and empty binary both give an empty array. The QByteArray constructor copies, so a row does
// not depend on the buffer that the reader walks over.
QByteArray ReadBytes(MessagePackReader& reader)
{
    if (reader.TryReadNil())
        return {};
    const auto bytes = reader.ReadBinary();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Keys may come in any order and unknown ones are skipped, so a file with extra fields still
// reads. A missing key leaves the field's default and a repeated one overwrites the earlier value.
// A map without "Value" therefore gives a row with an empty Value, which Read treats as absent.
AccountPlatformAuthenticator ReadRow(MessagePackReader& reader)
{
    MessagePackReader::DepthScope depth(reader);
    AccountPlatformAuthenticator row;
    const auto count = reader.ReadMapHeader();
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto key = reader.ReadStringBytes();
        if (key == "Index")
            row.Index = reader.ReadInteger<std::int32_t>();
        else if (key == "Name")
            row.Name = ReadBytes(reader);
        else if (key == "Value")
            row.Value = ReadBytes(reader);
        else if (key == "IsNotLocal")
            row.IsNotLocal = reader.ReadBoolean();
        else if (key == "IsNeedSecondaryPassword")
            row.IsNeedSecondaryPassword = reader.ReadBoolean();
        else if (key == "Created")
            Veyra::Common::ValueCodec<Veyra::Common::DateTimeOffset>::ReadMessagePack(reader, row.Created);
        else if (key == "LastUpdate")
            Veyra::Common::ValueCodec<Veyra::Common::DateTimeOffset>::ReadMessagePack(reader, row.LastUpdate);
        else
            reader.Skip();
    }
    return row;
}

} // namespace

std::vector<AccountPlatformAuthenticator>
VaultExportFile::ExportCore(AccountPlatformAuthenticatorRepository& repository, bool local, const QString& password,
                            const std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>& entries)
{
    auto keys = repository.MakeKeys(password, false, false);
    // One salt serves the whole file: it is drawn once, before the loop, and given to Encode for
    // each entry together with the same keys. Without a password there is no salt at all.
    const std::optional<AuthenticatorEnvelope::Salt> salt =
        password.isEmpty() ? std::nullopt : std::optional(AuthenticatorEnvelope::NewSalt());
    std::vector<AccountPlatformAuthenticator> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries)
        rows.push_back(repository.Encode(entry, local, salt, keys, false));
    return rows;
}

// The key names must match those compared in ReadRow letter for letter: a name that differs there
// is skipped as unknown, and its field silently keeps the default.
std::vector<std::byte> VaultExportFile::Serialize(const std::vector<AccountPlatformAuthenticator>& rows)
{
    std::vector<std::byte> buffer;
    MessagePackWriter writer(buffer);
    writer.WriteArrayHeader(rows.size());
    for (const auto& row : rows) {
        // The header must equal the number of key and value pairs written below. With one pair
        // more or less, the reader would take a key for the next row, or a row for a key.
        writer.WriteMapHeader(7);
        writer.WriteString("Index");
        writer.WriteInt64(row.Index);
        writer.WriteString("Name");
        WriteBytes(writer, row.Name);
        writer.WriteString("Value");
        WriteBytes(writer, row.Value);
        writer.WriteString("IsNotLocal");
        writer.WriteBoolean(row.IsNotLocal);
        writer.WriteString("IsNeedSecondaryPassword");
        writer.WriteBoolean(row.IsNeedSecondaryPassword);
        writer.WriteString("Created");
        Veyra::Common::ValueCodec<Veyra::Common::DateTimeOffset>::WriteMessagePack(writer, row.Created);
        writer.WriteString("LastUpdate");
        Veyra::Common::ValueCodec<Veyra::Common::DateTimeOffset>::WriteMessagePack(writer, row.LastUpdate);
    }
    return buffer;
}

std::optional<std::vector<std::optional<AccountPlatformAuthenticator>>>
VaultExportFile::Read(std::span<const std::byte> bytes)
{
    // Declared outside the try block so that the handler can still reach, and wipe, the rows read
    // before the one that failed.
    std::vector<std::optional<AccountPlatformAuthenticator>> rows;
    try {
        MessagePackReader reader(bytes);
        if (reader.TryReadNil())
            return std::nullopt;
        MessagePackReader::DepthScope depth(reader);
        // With 140 bytes left, a header that declares four billion rows makes room for 10 of them
        // (140 / 14); the loop then throws when the bytes run out. The room made is no limit on
        // the rows: a file with more than 1000 whole ones still reads, the vector just grows.
        const auto count = reader.ReadArrayHeader();
        // The declared count is the file's word only: no more rows are made room for than its
        // bytes can hold, and a row that cannot be imported ends the reading (the file is refused
        // as a whole), so that a small file cannot take much memory.
        rows.reserve(std::min<std::size_t>({count, reader.Remaining() / SmallestWholeRow, ReservedRows}));
        for (std::uint32_t i = 0; i < count; ++i) {
            std::optional<AccountPlatformAuthenticator> row;
            if (!reader.TryReadNil())
                row = ReadRow(reader);
            // The empty element added here tells RowsToDecode that the list is not whole. An array
            // of three whose second row is nil comes back as two elements, the row and nothing;
            // the third is never looked at.
            if (!row || row->Value.isEmpty()) {
                rows.emplace_back();
                break;
            }
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const std::exception&) {
        WipeRows(rows);
        return std::nullopt;
    }
}

void VaultExportFile::Export(AccountPlatformAuthenticatorRepository& repository, const std::string& path, bool local,
                             const QString& password,
                             const std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>& entries)
{
    // All rows are sealed and serialized in memory before the file is touched, so an exception
    // while encoding leaves an existing backup as it was.
    const auto bytes = Serialize(ExportCore(repository, local, password, entries));
    Veyra::Common::AtomicReplaceOptions options;
    options.NewFileMode = 0600;
    const auto result = Veyra::Common::ReplaceFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
    if (!result)
        throw VaultFileWriteException(result.Error().Errno, result.Error().Message);
}

namespace {

// The rows of a file to decode, moved out of what was read: nothing when the file is unreadable,
// empty or holds an absent row (the rows read are wiped then).
std::optional<std::vector<AccountPlatformAuthenticator>> RowsToDecode(std::span<const std::byte> bytes,
                                                                      VaultImportResult& result)
{
    auto rows = VaultExportFile::Read(bytes);
    if (!rows)
        return std::nullopt;
    // Set before the list is judged, so the caller learns how many rows were reached even when the
    // file is refused: a good row followed by nil gives RowCount 2 with code 400.
    result.RowCount = rows->size();
    // The test for an empty list is needed on its own, because all_of is true for an empty range.
    const bool whole =
        !rows->empty() && std::all_of(rows->begin(), rows->end(), [](const auto& row) { return row.has_value(); });
    if (!whole) {
        WipeRows(*rows);
        return std::nullopt;
    }
    // The rows are moved, so their byte arrays change owner and no second copy of the contents is
    // left behind to be wiped.
    std::vector<AccountPlatformAuthenticator> present;
    present.reserve(rows->size());
    for (auto& row : *rows)
        present.push_back(std::move(*row));
    return present;
}

// Runs only after a complete decode. It is the one place that sets 200, so each earlier return
// keeps the default 400 or the code of the read exception.
void Imported(VaultImportResult& result)
{
    for (auto& entry : result.Entries) {
        entry.Index = 0;
        entry.Id = 0;
        entry.ServerId.reset();
    }
    result.ResultCode = 200;
}

} // namespace

// The repository is held by reference across the co_await, so it must outlive the task. The
// password is taken by value and lives in the coroutine's own frame.
QCoro::Task<VaultImportResult> VaultExportFile::ImportAsync(AccountPlatformAuthenticatorRepository& repository,
                                                            QString password, std::span<const std::byte> bytes,
                                                            std::shared_ptr<const std::atomic<bool>> stop)
{
    VaultImportResult result;
    auto present = RowsToDecode(bytes, result);
    if (!present)
        co_return result;
    try {
        auto decoding = repository.ConvertFileRowsAsync(std::move(*present), password, stop);
        result.Entries = co_await std::move(decoding);
    } catch (const AuthenticatorReadException& e) {
        result.ResultCode = e.ResultCode();
        co_return result;
    }
    // The flag may be set after the last row was decoded, when the decoding has already returned
    // normally, so it is looked at once more here. The decoded secrets are wiped before the
    // entries go, and the code stays 400. A null `stop` means that the import cannot be stopped.
    if (stop && stop->load()) {
        AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(result.Entries);
        result.Entries.clear();
        co_return result;
    }
    Imported(result);
    co_return result;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
