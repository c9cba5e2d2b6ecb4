// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy's localised texts (family Veyra.Zentrix.Client.Resources.ProxyStrings), looked up in
// the culture of Strings. Any thread.
#pragma once

#include "ui-kit/texts/Strings.h"

#include "common/base/texts/TextFamily.h"

#include <QString>

#include <cstddef>

namespace Veyra::Zentrix::Client::Resources {

class ProxyStrings
{
public:
    ProxyStrings() = delete;

    static const Veyra::Common::Texts::TextFamily& ResourceManager();

#define LUMORA_TEXT LUMORA_QSTRING_TEXT
#include "ProxyStringsTable.inc"
#undef LUMORA_TEXT

private:
    static QString ById(std::size_t id);
};

} // namespace Veyra::Zentrix::Client::Resources
