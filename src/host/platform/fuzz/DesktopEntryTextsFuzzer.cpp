// SPDX-License-Identifier: GPL-3.0-or-later
// Any text as a mimeapps.list and a desktop entry: reading never fails, and a
// program written into an entry's Exec line is read back as itself (less the control characters
// that writing drops).
#include "host/platform/DesktopEntries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace D = Veyra::Zentrix::Client::DesktopEntries;
    if (size > 64 * 1024) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    static_cast<void>(D::DefaultApplication(text, QStringLiteral("x-scheme-handler/lmr")));
    static_cast<void>(D::ExecProgram(text));

    D::Entry entry;
    entry.Name = QStringLiteral("x");
    entry.Program = text;
    entry.FieldCode = QStringLiteral("%u");
    QString expected;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F) {
            expected += c;
        }
    }
    if (D::ExecProgram(D::Build(entry)) != expected) {
        std::abort();
    }
    return 0;
}
