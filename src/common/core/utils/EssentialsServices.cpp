// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/EssentialsServices.h"

#include "common/core/utils/Browser.h"

#include <QUrl>

namespace Veyra::Common {

namespace {

// Builds a mailto link and opens it through Browser, which passes such links to the shell without
// asking. Each field is percent-encoded before joining, so the '?' and '&' added by MailtoLink
// remain the only separators: the subject "a&b" becomes "a%26b".
QString EncodedField(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString EmailPlatformServiceImpl::MailtoLink(const QString& to, const QString& subject, const QString& body)
{
    // The address keeps its '@'; everything that could end it ('?', '&', ',', '%') is encoded.
    QString link = QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(to, "@"));
    QStringList fields;
    if (!subject.isEmpty()) {
        fields.append(QStringLiteral("subject=") + EncodedField(subject));
    }
    if (!body.isEmpty()) {
        fields.append(QStringLiteral("body=") + EncodedField(body));
    }
    // Without subject and body the link ends after the address, with no '?'.
    if (!fields.isEmpty()) {
        link += u'?' + fields.join(u'&');
    }
    return link;
}

bool EmailPlatformServiceImpl::Compose(const QString& to, const QString& subject, const QString& body)
{
    return Browser::Open(MailtoLink(to, subject, body));
}

} // namespace Veyra::Common
