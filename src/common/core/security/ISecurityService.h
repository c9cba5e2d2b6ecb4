// SPDX-License-Identifier: GPL-3.0-or-later
// The layered protection of values kept on disk (secure storage, vault exports): the caller
// picks an EncryptionMode; the result carries the mode as a marker so that it reads back
// without knowing how it was written.
#pragma once

#include "common/core/security/EncryptionMode.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace Veyra::Common {

// Thread-safe; every operation may run on any thread. Values and passwords are taken by value
// because the operations are coroutines.
//
// Protecting (E, EB) raises only for caller errors: a mode outside 1-4
// (ArgumentOutOfRangeException "encryptionMode"), a secondary password absent, empty or white
// space in modes 3 and 4 (ArgumentNullException "secondaryPassword"); failures of the local
// platform protection propagate. An absent or empty input gives it back unchanged, with no
// marker.
//
// Unprotecting (D, D2, DB, DB2) never raises: every failure is a DResultCode with no content.
class ISecurityService
{
public:
    virtual ~ISecurityService() = default;

    // E: the UTF-8 bytes of the text protected by EB; an absent or empty text gives nothing.
    virtual QCoro::Task<std::optional<QByteArray>> E(std::optional<QString> value, EncryptionMode mode,
                                                     std::optional<QString> secondaryPassword = {}) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> EB(std::optional<QByteArray> value, EncryptionMode mode,
                                                      std::optional<QString> secondaryPassword = {}) = 0;

    // D2: the text and Success; UTF8GetStringFail for bytes that are not valid UTF-8; a value
    // that opens to zero bytes gives (nothing, Success). D returns only the text.
    virtual QCoro::Task<std::optional<QString>> D(std::optional<QByteArray> value,
                                                  std::optional<QString> secondaryPassword = {}) = 0;
    virtual QCoro::Task<std::pair<std::optional<QString>, DResultCode>>
    D2(std::optional<QByteArray> value, std::optional<QString> secondaryPassword = {}) = 0;

    // DB2: absent or empty input gives (input, Success); fewer than 5 bytes or a mode marker
    // outside 1-4 IncorrectValueFail; then the layers are undone from the outside in, each failing
    // with its own code, except that in modes 3 and 4 a refusal of the embedded layer is
    // SecondaryPasswordFail, not EmbeddedAesFail (see below). DB returns only the bytes.
    //
    // In modes 3 and 4 a wrong secondary password is caught by the secondary layer's padding
    // and, with embedded keys, by the embedded layer's key index and padding: the secondary
    // layer alone lets about one wrong password in 256 through to other bytes, and the embedded
    // layer's refusal of those is the only sign of it. Such a refusal cannot be told from one of
    // a value that the right password opens but whose embedded layer this program cannot (keys
    // of another version, damage), so both give SecondaryPasswordFail. Without embedded keys the
    // padding is the only check the stored form has: about one wrong password in 256 opens the
    // value to other bytes with Success, bytes that are a valid value of that other password, so
    // no reader can do better. Callers that read values of a known form (D2's strict UTF-8, a
    // MessagePack record) reject most of those.
    virtual QCoro::Task<std::optional<QByteArray>> DB(std::optional<QByteArray> value,
                                                      std::optional<QString> secondaryPassword = {}) = 0;
    virtual QCoro::Task<std::pair<std::optional<QByteArray>, DResultCode>>
    DB2(std::optional<QByteArray> value, std::optional<QString> secondaryPassword = {}) = 0;
};

} // namespace Veyra::Common
