// SPDX-License-Identifier: GPL-3.0-or-later
// A local file to be sent as one part of a multipart upload; the request pipeline builds the
// upload from it. No serialized form. A source that owns a temporary copy (IsCache) deletes it
// when disposed; nothing happens on destruction, so the owner calls Dispose when the upload is
// over. Not thread-safe: one owner at a time.
#pragma once

#include "common/base/primitives/IExplicitHasValue.h"

#include <cstdint>
#include <string>

namespace Veyra::Zentrix::WebService {

enum class UploadFileType : std::int32_t {
    Image = 0,
    Voice = 1,
    Video = 2,
    Other = 3,
};

class IUploadFileSource : public Common::IExplicitHasValue
{
public:
    // Path of the file to send.
    std::string FilePath;
    // Media type of the file; empty lets the upload determine it.
    std::string MIME;
    WebService::UploadFileType UploadFileType = WebService::UploadFileType::Image;
    // The upload may send the file unchanged when the service accepts its media type; otherwise
    // it converts the file first.
    bool AllowUnconverted = false;
    // The file is a temporary copy owned by this source.
    bool IsCache = false;

    // A source with a path that is not blank.
    bool ExplicitHasValue() const override;

    // Deletes the file when it is a temporary copy (IsCache), the path is not blank and something
    // other than a folder is there; otherwise does nothing. Throws IOException when the deletion
    // fails.
    void DeleteByCache() const;

    virtual void Dispose() = 0;
};

class UploadFileSource final : public IUploadFileSource
{
public:
    // The first call runs DeleteByCache and marks the source disposed (also when the deletion
    // throws); later calls do nothing.
    void Dispose() override;

    bool IsDisposed() const noexcept { return disposed_; }

private:
    bool disposed_ = false;
};

} // namespace Veyra::Zentrix::WebService
