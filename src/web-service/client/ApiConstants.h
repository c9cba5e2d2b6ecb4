// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers the web-service records' users share: the address of an image the service holds,
// and the ";"-separated lists of the service's records.
#pragma once

#include "common/base/system/Guid.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace Veyra::Zentrix::WebService {

class ApiConstants
{
public:
    ApiConstants() = delete;

    // The pieces of `text` between ";" with empty pieces dropped (not trimmed); none for a blank
    // or absent text.
    static QStringList GetSplitValues(const std::optional<QString>& text);

    // A one-entry cache of GetSplitValues for a record's member: the same text gives the same
    // list instance back. Safe from any thread.
    class SplitCache
    {
    public:
        std::shared_ptr<const QStringList> Get(const std::optional<QString>& text);

    private:
        std::mutex mutex_;
        std::optional<QString> text_;
        std::shared_ptr<const QStringList> values_;
    };
};

class ImageUrlHelper
{
public:
    ImageUrlHelper() = delete;

    // "<base>/api/image/<id>" with the id in its 36-character lower-case form; none for the
    // all-zero id.
    static std::optional<QString> GetImageApiUrlById(const Common::Guid& id, const QUrl& baseAddress);
};

} // namespace Veyra::Zentrix::WebService
