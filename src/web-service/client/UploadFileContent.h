// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP content of one uploaded file: the bytes of an open stream with the stream's length as
// its Content-Length and, when it comes with its upload source, the source's media type as its
// Content-Type. The content owns the stream and the source: Dispose releases the source (which
// deletes a temporary copy), then the stream; destruction does the same once.
//
// Threads: one owner at a time.
#pragma once

#include "web-service/models/UploadFileSource.h"

#include <QByteArray>
#include <QIODevice>

#include <memory>
#include <optional>

namespace Veyra::Zentrix::WebService {

class UploadFileContent
{
public:
    // ArgumentNullException ("content") without a stream.
    explicit UploadFileContent(std::unique_ptr<QIODevice> content);
    // As above; ArgumentException ("MIME") when the source has no media type, FormatException
    // naming "mediaType" for one that is not "type/subtype" with optional parameters.
    UploadFileContent(std::shared_ptr<IUploadFileSource> source, std::unique_ptr<QIODevice> content);
    ~UploadFileContent();

    UploadFileContent(const UploadFileContent&) = delete;
    UploadFileContent& operator=(const UploadFileContent&) = delete;

    // The stream's length (what Content-Length says).
    qint64 ContentLength() const;
    // The source's media type; none without a source.
    const std::optional<QByteArray>& ContentType() const noexcept { return contentType_; }
    const std::shared_ptr<IUploadFileSource>& Source() const noexcept { return source_; }

    // The whole content from its start. ObjectDisposedException once disposed; IOException when
    // the stream gives fewer bytes than its length.
    QByteArray ReadAll();

    // Releases the source, then the stream; later calls do nothing.
    void Dispose();
    bool IsDisposed() const noexcept { return disposed_; }

    // "type/subtype" of token characters, optionally followed by "; name=value" parameters.
    static bool IsValidMediaType(QByteArrayView value);

private:
    std::shared_ptr<IUploadFileSource> source_;
    std::unique_ptr<QIODevice> content_;
    std::optional<QByteArray> contentType_;
    bool disposed_ = false;
};

} // namespace Veyra::Zentrix::WebService
