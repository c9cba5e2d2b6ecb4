// SPDX-License-Identifier: GPL-3.0-or-later
// The views' image loading from files in a temporary folder, bytes, streams, resources and a
// download stand-in, and the size-dependent classes of a control.
#include "ui-kit/controls/AdaptiveBehavior.h"
#include "ui-kit/controls/ImageLoader.h"

#include "AwaitTask.h"

#include "common/base/system/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Veyra::Zentrix::Client {
namespace {

// Checks ImageLoader against pictures made on the spot, and AdaptiveBehavior against sizes fed in
// by hand. The pictures are PNG bytes encoded in memory at a chosen size, so an expectation can
// name the exact pixel size that decoding must give back. Load is static and answers at once,
// while LoadAsync needs a loader built from Options, whose download and id-to-address callbacks
// the test supplies and whose requested addresses it reads back. The size test uses no picture: it
// sets rules, passes sizes to ValueChanged and compares the class lists that result.
QByteArray Png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ImageLoaderTest, FilesBytesAndStreamsDecodeAndMissingOnesGiveNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("avatar.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Png(128, 64));
    // Closing flushes the buffered bytes, without which the loader could read a truncated PNG.
    file.close();

    const std::optional<QImage> full = ImageLoader::Load(path);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(128, 64));
    // The second argument is a target width and the height follows in proportion: 128 x 64 at
    // width 64 gives 64 x 32.
    const std::optional<QImage> scaled = ImageLoader::Load(path, 64);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), QSize(64, 32));

    EXPECT_FALSE(ImageLoader::Load(QVariant()));
    EXPECT_FALSE(ImageLoader::Load(QString()));
    EXPECT_FALSE(ImageLoader::Load(folder.filePath(QStringLiteral("missing.png"))));
    EXPECT_FALSE(ImageLoader::Load(QByteArray("not an image")));
    // A value that is neither a path, bytes nor a stream gives an empty result as well.
    EXPECT_FALSE(ImageLoader::Load(42));
    // A pipe where a picture was expected is not waited on.
    const QString fifo = folder.filePath(QStringLiteral("fifo.png"));
    // Opening a FIFO for reading normally blocks until something opens it for writing, which
    // nothing does here, so a loader that waited would show as a hang and not as a failed
    // expectation.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ImageLoader::Load(fifo));

    EXPECT_EQ(ImageLoader::Load(Png(10, 20))->size(), QSize(10, 20));
    // A stream read to its end is read again from its start, and stays open.
    QBuffer stream;
    stream.setData(Png(8, 8));
    stream.open(QIODevice::ReadOnly);
    stream.readAll();
    EXPECT_EQ(ImageLoader::Load(QVariant::fromValue<QIODevice*>(&stream))->size(), QSize(8, 8));
    EXPECT_TRUE(stream.isOpen());
}

TEST(ImageLoaderTest, WebAddressesAndIdsAreDownloadedWhateverTheSchemesCase)
{
    std::vector<QString> asked;
    ImageLoader::Options options;
    // The address is taken by value because a coroutine's reference parameters can dangle once it
    // suspends.
    options.Download = [&asked](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        asked.push_back(url);
        // An empty optional stands for a failed download, which must come out of LoadAsync as no
        // image.
        if (url.contains(u"broken")) {
            co_return std::nullopt;
        }
        co_return Png(32, 16);
    };
    options.ImageApiUrl = [](const QUuid& id) -> std::optional<QUrl> {
        return QUrl(QStringLiteral("https://api.example/api/image/") + id.toString(QUuid::WithoutBraces));
    };
    const ImageLoader loader(options);
    EXPECT_EQ(LumoraTest::Await(loader.LoadAsync(QStringLiteral("HTTPS://cdn.example/a.png")))->size(), QSize(32, 16));
    EXPECT_FALSE(LumoraTest::Await(loader.LoadAsync(QStringLiteral("http://cdn.example/broken.png"))));
    const QUuid id(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    EXPECT_EQ(LumoraTest::Await(loader.LoadAsync(id, 16))->width(), 16);
    // The null id is refused before the download: the count below stays at three, for the two web
    // addresses and the one real id.
    EXPECT_FALSE(LumoraTest::Await(loader.LoadAsync(QUuid())));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], QStringLiteral("https://api.example/api/image/6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    // Not fetched without LoadAsync.
    EXPECT_FALSE(ImageLoader::Load(QStringLiteral("https://cdn.example/a.png")));
    EXPECT_EQ(ImageLoader::ResourcePathOf(QStringLiteral("qrc:/Lumora/a.png")), QStringLiteral(":/Lumora/a.png"));
    EXPECT_EQ(ImageLoader::ResourcePathOf(QStringLiteral("/Lumora/a.png")), QStringLiteral(":/Lumora/a.png"));
}

TEST(AdaptiveBehaviorTest, ClassesFollowTheBoundsOfTheirRules)
{
    AdaptiveClasses page;
    AdaptiveClasses other;
    AdaptiveBehavior behavior;
    behavior.Target = &page;
    AdaptiveClassSetter narrow;
    // The upper bound is exclusive: a width of 599 is inside it and 600 is not.
    narrow.MaxWidth = 600;
    narrow.ClassName = QStringLiteral("small");
    // A rule without bounds matches no size, so this class must stay absent.
    AdaptiveClassSetter unbounded;
    unbounded.ClassName = QStringLiteral("never");
    AdaptiveClassSetter tall;
    tall.MinHeight = 400;
    tall.MinWidth = 0;
    tall.ClassName = QStringLiteral("tall");
    tall.IsPseudoClass = true;
    // A setter's own target takes precedence over the behavior's, so this class lands on the other
    // control.
    tall.Target = &other;
    behavior.Setters = {narrow, unbounded, tall};

    behavior.ValueChanged(QSizeF(599, 500));
    EXPECT_EQ(page.Classes, QStringList{QStringLiteral("small")});
    EXPECT_TRUE(page.PseudoClasses.isEmpty());
    EXPECT_EQ(other.PseudoClasses, QStringList{QStringLiteral("tall")});
    EXPECT_TRUE(other.Classes.isEmpty());
    behavior.ValueChanged(QSizeF(599, 500)); // added once
    EXPECT_EQ(page.Classes.size(), 1);

    // Both rules stop matching here, 600 reaching the maximum width and 399 falling below the
    // minimum height, and the classes they added are taken away again.
    behavior.ValueChanged(QSizeF(600, 399));
    EXPECT_TRUE(page.Classes.isEmpty());
    EXPECT_TRUE(other.PseudoClasses.isEmpty());

    struct Case {
        AdaptiveComparison comparison;
        double left, right;
        bool expected;
    };
    for (const Case& c :
         {Case{AdaptiveComparison::Equal, 1, 1, true}, Case{AdaptiveComparison::NotEqual, 1, 1, false},
          Case{AdaptiveComparison::LessThan, 1, 2, true}, Case{AdaptiveComparison::LessThanOrEqual, 2, 2, true},
          Case{AdaptiveComparison::GreaterThan, 2, 2, false},
          Case{AdaptiveComparison::GreaterThanOrEqual, 2, 2, true}}) {
        EXPECT_EQ(AdaptiveBehavior::GetResult(c.comparison, c.left, c.right), c.expected);
    }
    // A cast can produce a value that names no comparison; it must throw and not count as false.
    EXPECT_THROW(AdaptiveBehavior::GetResult(static_cast<AdaptiveComparison>(6), 0, 0),
                 Veyra::Common::ArgumentOutOfRangeException);
}

} // namespace
} // namespace Veyra::Zentrix::Client
