// SPDX-License-Identifier: GPL-3.0-or-later
// The common library's resource texts.
#include "common/core/common/Strings.h"

#include "common/core/common/CultureInfoExtensions.h"

#include <mutex>

namespace Veyra::Common {

namespace {

// Looks up built-in texts by key and culture. A lookup scans the table for the key, walks the
// culture's parent chain for a translation and falls back to the neutral text. When the caller
// passes no culture, it comes from a process-wide override, or from the default QLocale if none is
// set. That override is shared state guarded by one mutex, so it can be read and changed from
// different threads.
struct Text {
    const char16_t* culture; // nullptr: the neutral (Simplified Chinese) text
    const char16_t* value;
};

struct Resource {
    const char16_t* key;
    // The neutral text must stay first, because the fallback in GetString takes index 0 without
    // looking at its culture. Both resources fill all eight slots, so another language needs a
    // larger array.
    Text texts[8];
};

// clang-format off
const Resource kResources[] = {
    {u"NotSupported_FixedSizeCollection", {
        {nullptr,   u"集合的大小是固定的。"},
        {u"en",     u"Collection was of a fixed size."},
        {u"es",     u"La colección tenía un tamaño fijo."},
        {u"it",     u"La raccolta ha una dimensione fissa."},
        {u"ja",     u"コレクションのサイズは固定されています。"},
        {u"ko",     u"컬렉션의 크기가 고정되어 있습니다."},
        {u"ru",     u"Коллекция имеет фиксированный размер."},
        {u"zh-Hant", u"集合的大小是固定的。"},
    }},
    {u"OpenCoreByProcess_Win32Exception_", {
        {nullptr,   u"打开网页链接失败 0x{0}，请先设置系统默认浏览器后再试"},
        {u"en",     u"Open web link failed 0x{0}, please set the system default browser before trying"},
        {u"es",     u"No se pudo abrir el enlace web 0x{0}, configure el navegador predeterminado del sistema antes de volver a intentarlo"},
        {u"it",     u"Apertura del collegamento web non riuscita 0x{0}, impostare il browser predefinito di sistema prima di riprovare"},
        {u"ja",     u"Web リンクを開けませんでした 0x{0}。システムの既定のブラウザーを設定してから再試行してください"},
        {u"ko",     u"웹 링크를 열지 못했습니다 0x{0}. 시스템 기본 브라우저를 설정한 후 다시 시도하세요"},
        {u"ru",     u"Не удалось открыть веб-ссылку 0x{0}, задайте браузер по умолчанию в системе и повторите попытку"},
        {u"zh-Hant", u"開啟網頁連結失敗 0x{0}，請先設定系統預設瀏覽器後再試"},
    }},
};
// clang-format on

std::mutex& CultureMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<QLocale>& CultureField()
{
    static std::optional<QLocale> culture;
    return culture;
}

} // namespace

QLocale Strings::CurrentUICulture()
{
    std::lock_guard lock(CultureMutex());
    // QLocale() is built on each call, so without an override a later change of the default locale
    // is picked up.
    return CultureField().value_or(QLocale());
}

void Strings::SetCulture(std::optional<QLocale> culture)
{
    std::lock_guard lock(CultureMutex());
    CultureField() = std::move(culture);
}

std::optional<QString> Strings::GetString(QStringView key, const std::optional<QLocale>& culture)
{
    for (const Resource& resource : kResources) {
        if (key != QStringView(resource.key)) {
            continue;
        }
        // CurrentUICulture() is evaluated, and its mutex taken, even when a culture was passed.
        const QStringList chain = CultureInfoExtensions::GetCultureChain(culture.value_or(CurrentUICulture()));
        // Chain order decides, not table order: en-GB finds no entry of its own, then its parent
        // "en" matches.
        for (const QString& name : chain) {
            for (const Text& text : resource.texts) {
                // The null check skips the neutral entry, which has no name to compare.
                if (text.culture && QStringView(text.culture).compare(name, Qt::CaseInsensitive) == 0) {
                    return QString::fromUtf16(text.value);
                }
            }
        }
        return QString::fromUtf16(resource.texts[0].value);
    }
    return std::nullopt;
}

QString Strings::NotSupported_FixedSizeCollection()
{
    return GetString(u"NotSupported_FixedSizeCollection").value_or(QString());
}

QString Strings::OpenCoreByProcess_Win32Exception_()
{
    return GetString(u"OpenCoreByProcess_Win32Exception_").value_or(QString());
}

} // namespace Veyra::Common
