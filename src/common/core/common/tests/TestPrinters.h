// SPDX-License-Identifier: GPL-3.0-or-later
// Readable GoogleTest output for Qt values.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
