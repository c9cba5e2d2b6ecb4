// SPDX-License-Identifier: GPL-3.0-or-later
// The small JSON records the update keeps beside its files (the switch record, the records of
// partial downloads): read non-blocking from a regular file of at most 64 KiB, written by
// replacing the file in one step. Plain functions; any thread.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Veyra::Zentrix::Client::Update {

// The object the file at `path` holds; none when there is no such regular file (with
// `followLink` false, a link there counts as none) or it holds no JSON object.
std::optional<QJsonObject> ReadJsonRecord(const QString& path, bool followLink = true);
// Replaces the file at `path` by the object; with `keepLink` false a link there is replaced
// rather than written through. False (with the reason) when it cannot be written.
bool WriteJsonRecord(const QString& path, const QJsonObject& object, bool keepLink = true, QString* error = nullptr);

} // namespace Veyra::Zentrix::Client::Update
