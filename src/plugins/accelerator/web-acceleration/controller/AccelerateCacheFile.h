// SPDX-License-Identifier: GPL-3.0-or-later
// The local project cache on disk: the catalogue saved after each download and read when the web
// service cannot be reached (its form: engine/AccelerateCache.h). The file is replaced
// atomically and read only as a regular file of bounded size.
#pragma once

#include "web-service/models/CatalogueRecords.h"

#include <QString>

#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator::AccelerateCacheFile {

// Largest cache file that is read.
constexpr std::size_t MaxBytes = 16 * 1024 * 1024;

bool Save(const QString& path, const std::vector<WebService::AccelerateProjectGroupDTO>& groups, QString* error);
// The groups of the file, their texts held to the display bound (DisplayText.h); none without a
// file (no error) or for an unusable one (`error` set).
std::optional<std::vector<WebService::AccelerateProjectGroupDTO>> Load(const QString& path, QString* error);

} // namespace Veyra::Zentrix::Plugins::Accelerator::AccelerateCacheFile
