// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/pinyin/Pinyin.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utypes.h>

#include <memory>
#include <mutex>

namespace Veyra::Common {

struct PinyinImpl::Impl {
    std::mutex mutex;
    std::unique_ptr<icu::Transliterator> transliterator;
};

PinyinImpl::PinyinImpl() : impl_(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    impl_->transliterator.reset(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !impl_->transliterator) {
        impl_->transliterator.reset();
        Log::Error(QStringLiteral("Pinyin"), QStringLiteral("The Han-Latin transliteration is not available: ") +
                                                 QString::fromLatin1(u_errorName(status)));
    }
}

PinyinImpl::~PinyinImpl() = default;

bool PinyinImpl::IsChinese(QChar c) const
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c.unicode()), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

QStringList PinyinImpl::GetPinyinArray(const QString& text) const
{
    QStringList result;
    result.reserve(text.size());
    std::lock_guard lock(impl_->mutex);
    for (QChar c : text) {
        if (!impl_->transliterator || !IsChinese(c)) {
            result.append(QString(c));
            continue;
        }
        icu::UnicodeString one(static_cast<UChar>(c.unicode()));
        impl_->transliterator->transliterate(one);
        QString syllable = QString::fromUtf16(reinterpret_cast<const char16_t*>(one.getBuffer()), one.length());
        result.append(syllable.trimmed());
    }
    return result;
}

QStringList Pinyin::GetPinyin(const QString& text, QHash<QString, QStringList>& cache)
{
    const auto found = cache.constFind(text);
    if (found != cache.constEnd()) {
        return *found;
    }
    QStringList array = Ioc::Get<IPinyin>()->GetPinyinArray(text);
    cache.insert(text, array);
    return array;
}

namespace {

char16_t NormaliseLetter(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') {
        return static_cast<char16_t>(u - 32);
    }
    if (u >= u'A' && u <= u'Z') {
        return u;
    }
    return 0;
}

bool IsChineseCharacter(QChar c, const IPinyin* converter)
{
    if (converter) {
        return converter->IsChinese(c);
    }
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c.unicode()), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

} // namespace

bool Pinyin::SearchCompare(const QString& input, const QString& name, const std::optional<QStringList>& pinyin,
                           bool lenient, Qt::CaseSensitivity comparison, const IPinyin* converter)
{
    if (name.contains(input, comparison)) {
        return true;
    }
    if (!pinyin || pinyin->isEmpty()) {
        return false;
    }
    try {
        qsizetype i = 0;
        for (qsizetype j = 0; j < pinyin->size() && i < input.size(); ++j) {
            const QString& syllable = pinyin->at(j);
            qsizetype k = 0;
            bool done = false;
            bool fresh = true;
            while (i < input.size() && !done) {
                const QChar c = input.at(i);
                const qsizetype at = i++;
                if (c == QLatin1Char('\'') || c == QChar(0x2019)) {
                    if (at == 0) {
                        return false;
                    }
                    if (j != pinyin->size() - 1) {
                        if (!fresh) {
                            done = true;
                        }
                        fresh = false;
                    }
                    continue;
                }
                if (IsChineseCharacter(c, converter)) {
                    if (j >= name.size() || name.at(j) != c) {
                        return false;
                    }
                    continue;
                }
                const char16_t d = NormaliseLetter(c);
                if (d == 0 && (!lenient || at == 0)) {
                    return false;
                }
                if (k >= syllable.size()) {
                    throw ArgumentOutOfRangeException("index");
                }
                const char16_t e = NormaliseLetter(syllable.at(k));
                if (d != 0 && d != e) {
                    return false;
                }
                if (++k == syllable.size()) {
                    done = true;
                    fresh = true;
                }
            }
        }
        return true;
    } catch (...) {
        Log::Error(QStringLiteral("Pinyin"), std::current_exception(),
                   QStringLiteral("SearchCompare catch, name: {0}, inputText: {1}"), name, input);
        return false;
    }
}

} // namespace Veyra::Common
