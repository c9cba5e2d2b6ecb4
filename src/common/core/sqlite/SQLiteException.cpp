// SPDX-License-Identifier: GPL-3.0-or-later
// Failures reported by SQLite.
#include "common/core/sqlite/SQLiteException.h"

#include <sqlite3.h>

namespace Veyra::Common {

// Carries SQLite's full extended code inside the exception, so the class is chosen from it at
// throw time and a retry decision can be derived from it later.
SQLiteException::SQLiteException(int extendedResult, std::string message)
    : Exception(std::move(message)), m_extendedResult(extendedResult)
{
}

bool SQLiteException::IsTransient() const noexcept
{
    // Switches on the low byte, so extended variants count too: SQLITE_IOERR_READ, 266, gives 266
    // & 0xff = 10, SQLITE_IOERR.
    switch (Result()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_FULL:
        return true;
    default:
        return false;
    }
}

std::string_view SQLiteException::TypeFullName() const noexcept
{
    return "SQLite.SQLiteException";
}

NotNullConstraintViolationException::NotNullConstraintViolationException(int extendedResult, std::string message)
    : SQLiteException(extendedResult, std::move(message))
{
}

std::string_view NotNullConstraintViolationException::TypeFullName() const noexcept
{
    return "SQLite.NotNullConstraintViolationException";
}

void ThrowSQLiteException(int extendedResult, std::string message)
{
    // Needs the extended code: a bare SQLITE_CONSTRAINT (19) does not match and raises the base
    // class.
    if (extendedResult == SQLITE_CONSTRAINT_NOTNULL) {
        throw NotNullConstraintViolationException(extendedResult, std::move(message));
    }
    throw SQLiteException(extendedResult, std::move(message));
}

} // namespace Veyra::Common
