// SPDX-License-Identifier: GPL-3.0-or-later
// The currency cultures and the content of an uploaded file, over real files in a temporary
// folder.
#include "web-service/client/CurrencyCodeEnumExtensions.h"
#include "web-service/client/UploadFileContent.h"

#include "common/base/system/Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::WebService;

namespace {

// Checks that currency codes map to a locale using that currency, and that an upload body reports
// its length and type, can be read repeatedly and removes its cached file on Dispose. The upload
// tests write a file through CachedFile, open it separately through Opened, and hand source and
// stream together to UploadFileContent. Media types are checked on construction, so an unusable
// one never yields a content object.
TEST(CurrencyCultureTest, EachCurrencyFindsACultureThatPaysInIt)
{
    for (const CurrencyCode code : {CurrencyCode::CNY, CurrencyCode::USD, CurrencyCode::GBP, CurrencyCode::EUR,
                                    CurrencyCode::JPY, CurrencyCode::UYU}) {
        const QString name = CurrencyCodeEnumExtensions::GetName(code);
        SCOPED_TRACE(name.toStdString());
        const std::optional<QLocale> culture = CurrencyCodeEnumExtensions::GetCultureInfo(code);
        ASSERT_TRUE(culture);
        // The ISO code is compared rather than the symbol, as several currencies share a symbol
        // such as the dollar sign.
        EXPECT_EQ(culture->currencySymbol(QLocale::CurrencyIsoCode), name);
        EXPECT_NE(culture->territory(), QLocale::AnyTerritory);
    }
    // The web service's numbers are not Steam's: 23 is the pound here.
    EXPECT_EQ(CurrencyCodeEnumExtensions::GetName(static_cast<CurrencyCode>(23)), QStringLiteral("GBP"));
    // A number without a currency gives an empty name and no culture instead of an exception.
    EXPECT_EQ(CurrencyCodeEnumExtensions::GetName(static_cast<CurrencyCode>(33)), QString());
    EXPECT_FALSE(CurrencyCodeEnumExtensions::GetCultureInfo(static_cast<CurrencyCode>(33)));
    EXPECT_FALSE(CurrencyCodeEnumExtensions::GetCultureInfo(static_cast<CurrencyCode>(0)));
}

class UploadFileContentTest : public ::testing::Test
{
protected:
    // A temporary copy owned by its source.
    std::shared_ptr<UploadFileSource> CachedFile(const QByteArray& bytes, std::string mime)
    {
        // Each call writes the same path, so a later call overwrites the file an earlier source
        // points at. Finish with one source before making the next.
        const QString path = folder.filePath(QStringLiteral("upload.png"));
        QFile file(path);
        // Opened without text mode, so the line-break bytes in the test data reach the disk
        // unchanged on every platform and the length stays comparable.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes, which the separate read handle from Opened must find
        // complete.
        file.close();
        auto source = std::make_shared<UploadFileSource>();
        source->FilePath = path.toStdString();
        source->MIME = std::move(mime);
        source->IsCache = true;
        return source;
    }

    static std::unique_ptr<QIODevice> Opened(const QString& path)
    {
        auto file = std::make_unique<QFile>(path);
        EXPECT_TRUE(file->open(QIODevice::ReadOnly));
        return file;
    }

    QTemporaryDir folder;
};

TEST_F(UploadFileContentTest, CarriesTheStreamsLengthAndTheSourcesTypeAndDeletesTheCopyOnce)
{
    // The 8 bytes of the PNG signature and the 12 of "-image-bytes" make 20.
    const QByteArray bytes("\x89PNG\r\n\x1a\n-image-bytes", 20);
    const std::shared_ptr<UploadFileSource> source = CachedFile(bytes, "image/png");
    const QString path = QString::fromStdString(source->FilePath);
    {
        UploadFileContent content(source, Opened(path));
        EXPECT_EQ(content.ContentLength(), bytes.size());
        EXPECT_EQ(content.ContentType(), std::optional<QByteArray>("image/png"));
        EXPECT_EQ(content.ReadAll(), bytes);
        EXPECT_EQ(content.ReadAll(), bytes); // from the start each time
        EXPECT_TRUE(QFile::exists(path));
        content.Dispose();
        EXPECT_TRUE(source->IsDisposed());
        // The file is gone while content and source are both still in scope, so Dispose itself
        // deletes it and not a destructor.
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_THROW(content.ReadAll(), Veyra::Common::ObjectDisposedException);
        // A second Dispose must do no harm, and neither may the destructor that runs at the end of
        // this block.
        content.Dispose();
    }

    // Without a source there is no type; the stream is the content.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    UploadFileContent plain(std::move(buffer));
    EXPECT_EQ(plain.ContentLength(), bytes.size());
    EXPECT_FALSE(plain.ContentType());
}

TEST_F(UploadFileContentTest, AMissingStreamOrAnUnusableMediaTypeIsRefused)
{
    EXPECT_THROW(UploadFileContent(nullptr), Veyra::Common::ArgumentNullException);
    const std::shared_ptr<UploadFileSource> untyped = CachedFile("x", "");
    // Caught by hand because the message matters too: it names the offending field. An empty type
    // is an argument error, whereas a malformed one below is a format error.
    try {
        UploadFileContent content(untyped, Opened(QString::fromStdString(untyped->FilePath)));
        ADD_FAILURE() << "a source without a media type was taken";
    } catch (const Veyra::Common::ArgumentException& error) {
        EXPECT_STREQ(error.what(), "MIME");
    }
    // The cases lack a slash, a subtype, a type or a parameter value, hold a space in the subtype,
    // or contain a line break. A line break inside a header value would end that header and start
    // another.
    for (const char* type : {"image", "image/", "/png", "image/png\r\nX-Injected: 1", "image/png; charset",
                             "image/p ng", "text/plain; charset=\"utf-8\"\r\n"}) {
        SCOPED_TRACE(type);
        const std::shared_ptr<UploadFileSource> source = CachedFile("x", type);
        EXPECT_THROW(UploadFileContent(source, Opened(QString::fromStdString(source->FilePath))),
                     Veyra::Common::FormatException);
    }
    // A space is allowed inside a quoted parameter value, as in the boundary here, though not in
    // the bare subtype above.
    for (const char* type : {"image/jpeg", "text/plain; charset=utf-8", "multipart/form-data; boundary=\"a b\""}) {
        EXPECT_TRUE(UploadFileContent::IsValidMediaType(type)) << type;
    }
}

} // namespace
