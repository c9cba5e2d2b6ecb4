// SPDX-License-Identifier: GPL-3.0-or-later
// The tray entries' records live beside the plugin contract, which plugins link.
#pragma once

#include "plugin-api/TrayMenuItem.h"
