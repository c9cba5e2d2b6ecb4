// SPDX-License-Identifier: GPL-3.0-or-later
// The one text lookup of every view: QML reaches the text table (Strings) as the singleton Texts
// of module Lumora.Controls. `text` gives a key's text in the UI language, else the English text
// given, else the key; `format` fills the placeholders ({0}, {1:N0}) of a key's text; `count`
// does the same with the key's wording for `count` things (its singular form for one); `keys`
// names the platform's first key for a standard action (StandardKey.Copy: "Ctrl+C"), empty for
// none; `joinHanWords` joins the Han characters of each run with word joiners, so that a wrapping
// text breaks between phrases ("请前往该页面登录，" stays whole) and never inside a word, unless a
// run is wider than the line; `breakablePath` lets a wrapped path break at its folders;
// `escape` makes a value from outside (a name, a message of a service) read as its characters
// inside the program's own markup: the one way to put such a value into a text whose textFormat is
// Text.StyledText or Text.RichText. Every other text of the views is plain (Text.PlainText) and
// needs no escaping.
//
// Threads: any (the text table is read-only; the UI language is fixed at start).
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Veyra::Zentrix::Client {

class ControlTexts : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON

public:
    explicit ControlTexts(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QString text(const QString& key, const QString& english = QString());
    Q_INVOKABLE static QString format(const QString& key, const QVariantList& arguments,
                                      const QString& english = QString());
    Q_INVOKABLE static QString count(const QString& key, qint64 count, const QVariantList& arguments,
                                     const QString& english = QString());
    Q_INVOKABLE static QString keys(int standardKey);
    Q_INVOKABLE static QString joinHanWords(const QString& text);
    Q_INVOKABLE static QString breakablePath(const QString& path);
    // "<", ">", "&" and double quotes as character references, line breaks as "<br>".
    Q_INVOKABLE static QString escape(const QString& text);
    // Whether the UI language sets text in italics: Chinese, Japanese and Korean have none (a
    // slanted ideograph is only the regular one sheared), so there emphasis stays upright.
    Q_INVOKABLE static bool italicReads();
};

} // namespace Veyra::Zentrix::Client
