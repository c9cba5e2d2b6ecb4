// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/models/UploadFileSource.h"

#include "web-service/models/WebServiceRecord.h"

#include "common/base/system/Exceptions.h"

#include <filesystem>
#include <system_error>

namespace Veyra::Zentrix::WebService {

// Decides whether an upload source names a file and removes the temporary copy it may own. Dispose
// guards DeleteByCache with a flag, while DeleteByCache itself keeps no state and can be called
// directly.
bool IUploadFileSource::ExplicitHasValue() const
{
    return !IsBlankText(std::string_view(FilePath));
}

void IUploadFileSource::DeleteByCache() const
{
    if (!IsCache || IsBlankText(std::string_view(FilePath)))
        return;
    const std::filesystem::path path(FilePath);
    std::error_code error;
    // The link itself when the path is a symbolic link, never what it points to.
    const auto status = std::filesystem::symlink_status(path, error);
    // A failed lookup also ends quietly here; only a failed removal throws.
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return;
    // A file that vanishes after the check gives false without an error, so it does not throw.
    if (!std::filesystem::remove(path, error) && error)
        throw Common::IOException("The temporary upload file '" + FilePath +
                                  "' could not be deleted: " + error.message());
}

void UploadFileSource::Dispose()
{
    if (disposed_)
        return;
    // Set before the deletion, so after a throw only a direct DeleteByCache call can try again.
    disposed_ = true;
    DeleteByCache();
}

} // namespace Veyra::Zentrix::WebService
