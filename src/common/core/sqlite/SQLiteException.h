// SPDX-License-Identifier: GPL-3.0-or-later
// Failures reported by SQLite, with SQLite's result code.
#pragma once

#include "common/base/system/Exceptions.h"

#include <string>
#include <string_view>

namespace Veyra::Common {

class SQLiteException : public Exception
{
public:
    // extendedResult is SQLite's extended result code (the primary code in its low byte).
    SQLiteException(int extendedResult, std::string message);

    // The primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...).
    int Result() const noexcept { return m_extendedResult & 0xff; }
    int ExtendedResult() const noexcept { return m_extendedResult; }

    // True for failures that may pass when the statement runs again: a busy or locked
    // database, an I/O failure, a full disk. Constraint violations, misuse, a corrupt file and
    // the like fail the same way every time and are not transient.
    bool IsTransient() const noexcept;

    std::string_view TypeFullName() const noexcept override;

private:
    int m_extendedResult;
};

// A NOT NULL constraint failed (SQLITE_CONSTRAINT_NOTNULL).
class NotNullConstraintViolationException : public SQLiteException
{
public:
    NotNullConstraintViolationException(int extendedResult, std::string message);
    std::string_view TypeFullName() const noexcept override;
};

// Throws the exception that fits the result code: NotNullConstraintViolationException for a
// NOT NULL failure, else SQLiteException.
[[noreturn]] void ThrowSQLiteException(int extendedResult, std::string message);

} // namespace Veyra::Common
