// SPDX-License-Identifier: GPL-3.0-or-later
// Search by pinyin: a Chinese name also matches the romanisation of its characters typed one
// after the other ("yuanshen", "YUANSH" for 原神). The conversion of characters is ICU's
// "Han-Latin; Latin-ASCII" transliteration. Thread-safe.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace Veyra::Common {

// The pinyin of each character of a text.
class IPinyin
{
public:
    virtual ~IPinyin() = default;
    // One entry per UTF-16 unit of the text: the syllable of a Chinese character, the
    // conversion's own text for anything else (possibly empty). Empty for an empty text.
    virtual QStringList GetPinyinArray(const QString& text) const = 0;
    // Whether the character is a Chinese (Han) character.
    virtual bool IsChinese(QChar c) const = 0;
};

class PinyinImpl final : public IPinyin
{
public:
    PinyinImpl();
    ~PinyinImpl() override;
    QStringList GetPinyinArray(const QString& text) const override;
    bool IsChinese(QChar c) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Pinyin
{
public:
    Pinyin() = delete;

    // The cached pinyin of the text, computed by the registered IPinyin on a miss. The caller
    // owns the cache and serialises access to it.
    static QStringList GetPinyin(const QString& text, QHash<QString, QStringList>& cache);

    // True when the name contains the input, or when the input, letter by letter and ignoring
    // ASCII case, is a prefix of the name's syllables written one after the other (it may run on
    // beyond the last one). Chinese characters in the input must be the name's own at that
    // syllable; apostrophes separate syllables. `pinyin` is the array of GetPinyin for the name.
    static bool SearchCompare(const QString& input, const QString& name, const std::optional<QStringList>& pinyin,
                              bool lenient = false, Qt::CaseSensitivity comparison = Qt::CaseInsensitive,
                              const IPinyin* converter = nullptr);
};

} // namespace Veyra::Common
