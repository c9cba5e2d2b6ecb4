// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/UploadFileContent.h"

#include "common/base/system/Exceptions.h"

namespace Veyra::Zentrix::WebService {

namespace {

// RFC 9110 token characters.
bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

// Empty text is no token, which is how "/png" and "image/" are refused.
bool IsToken(QByteArrayView text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (!IsTokenChar(c)) {
            return false;
        }
    }
    return true;
}

QByteArrayView TrimmedView(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
        text.chop(1);
    }
    return text;
}

} // namespace

UploadFileContent::UploadFileContent(std::unique_ptr<QIODevice> content) : content_(std::move(content))
{
    if (!content_) {
        throw Common::ArgumentNullException("content");
    }
}

// Delegating first means the object counts as constructed once the stream is accepted. An
// exception thrown in this body therefore runs the destructor, which disposes the source and
// closes the stream. Without a stream the delegate throws before source_ is set, and the source is
// not disposed.
UploadFileContent::UploadFileContent(std::shared_ptr<IUploadFileSource> source, std::unique_ptr<QIODevice> content)
    : UploadFileContent(std::move(content))
{
    source_ = std::move(source);
    if (!source_ || source_->MIME.empty()) {
        throw Common::ArgumentException("MIME");
    }
    const QByteArray type = QByteArray::fromStdString(source_->MIME);
    if (!IsValidMediaType(type)) {
        throw Common::FormatException("The value of mediaType is not a media type: " + source_->MIME);
    }
    contentType_ = type;
}

UploadFileContent::~UploadFileContent()
{
    try {
        Dispose();
    } catch (...) {
        // A temporary copy that cannot be deleted stays behind; destruction does not fail.
    }
}

// Gives 0 after Dispose, when the stream is gone, whereas ReadAll throws then.
qint64 UploadFileContent::ContentLength() const
{
    return content_ ? content_->size() : 0;
}

QByteArray UploadFileContent::ReadAll()
{
    if (disposed_ || !content_) {
        throw Common::ObjectDisposedException("UploadFileContent");
    }
    const qint64 length = content_->size();
    // Rewinding lets ReadAll be called more than once with the same result. A sequential device
    // cannot seek and is refused here.
    if (!content_->isOpen() || !content_->seek(0)) {
        throw Common::IOException("The upload's stream cannot be read from its start.");
    }
    QByteArray bytes = content_->read(length);
    if (bytes.size() != length) {
        throw Common::IOException("The upload's stream ended before its length.");
    }
    return bytes;
}

void UploadFileContent::Dispose()
{
    if (disposed_) {
        return;
    }
    // The flag is set and both members are emptied before any clean-up runs, so a second call, or
    // the destructor after a failed Dispose, does not release anything twice.
    disposed_ = true;
    const std::shared_ptr<IUploadFileSource> source = std::move(source_);
    std::unique_ptr<QIODevice> content = std::move(content_);
    // The stream goes even when the source's clean-up fails.
    struct CloseStream {
        // Refers to the local above, which is declared earlier and so outlives this guard. Its
        // destructor runs after source->Dispose(), also when that throws.
        std::unique_ptr<QIODevice>& Stream;
        ~CloseStream()
        {
            if (Stream) {
                Stream->close();
                Stream.reset();
            }
        }
    } closeStream{content};
    if (source) {
        source->Dispose();
    }
}

// Splits at semicolons and checks each piece. "text/plain; charset=utf-8" gives the type
// "text/plain" and one parameter, name "charset" and value "utf-8".
bool UploadFileContent::IsValidMediaType(QByteArrayView value)
{
    const qsizetype semicolon = value.indexOf(';');
    const QByteArrayView type = TrimmedView(semicolon < 0 ? value : value.first(semicolon));
    const qsizetype slash = type.indexOf('/');
    // Only the first slash separates: "a/b/c" leaves "b/c" as the subtype, and '/' is not a token
    // character.
    if (slash < 0 || !IsToken(type.first(slash)) || !IsToken(type.sliced(slash + 1))) {
        return false;
    }
    QByteArrayView rest = semicolon < 0 ? QByteArrayView() : value.sliced(semicolon + 1);
    // A single closing semicolon leaves nothing to check, so "text/plain;" passes; "text/plain;;"
    // leaves an empty parameter and fails.
    while (!rest.isEmpty()) {
        const qsizetype next = rest.indexOf(';');
        const QByteArrayView parameter = TrimmedView(next < 0 ? rest : rest.first(next));
        rest = next < 0 ? QByteArrayView() : rest.sliced(next + 1);
        const qsizetype equals = parameter.indexOf('=');
        // Covers both a missing '=' (-1) and an empty name (0).
        if (equals <= 0 || !IsToken(parameter.first(equals))) {
            return false;
        }
        const QByteArrayView parameterValue = parameter.sliced(equals + 1);
        // The size test keeps a lone quote from counting as opening and closing quote at once.
        const bool quoted = parameterValue.size() >= 2 && parameterValue.front() == '"' && parameterValue.back() == '"';
        if (!quoted && !IsToken(parameterValue)) {
            return false;
        }
        // Matters for quoted values, which skip the token check: a line break in one would end the
        // header line that carries the media type.
        for (const char c : parameterValue) {
            if (c == '\r' || c == '\n') {
                return false;
            }
        }
    }
    return true;
}

} // namespace Veyra::Zentrix::WebService
