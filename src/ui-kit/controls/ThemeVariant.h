// SPDX-License-Identifier: GPL-3.0-or-later
// The theme variant by name, as the view-picture programs take it on their command line, and the
// Lumora.Controls Theme singleton of an engine set to a variant (the main window binds it to the
// application's theme instead).
#pragma once

#include <QStringView>

class QQmlEngine;

namespace Veyra::Zentrix::Client {

// "dark" 1, "high-contrast" 2, anything else 0 (light).
int ThemeVariantNamed(QStringView name);

// Sets the engine's Theme.variant; false, with the reason on standard error, when it cannot.
bool SetThemeVariant(QQmlEngine& engine, int variant);

} // namespace Veyra::Zentrix::Client
