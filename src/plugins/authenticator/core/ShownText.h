// SPDX-License-Identifier: GPL-3.0-or-later
// Texts others wrote (Steam, an imported file), cut to a length the pages show. Stateless; any
// thread.
#pragma once

#include <QString>

namespace Veyra::Zentrix::Plugins::Authenticator {

// The text whole when it holds at most `limit` characters and nothing was left out of it before
// (`more`: only its start was converted); else its first characters followed by an ellipsis,
// `limit` characters in all. A pair of surrogates is never cut in two: it goes whole.
QString CutWithEllipsis(QString text, qsizetype limit, bool more = false);

} // namespace Veyra::Zentrix::Plugins::Authenticator
