// SPDX-License-Identifier: GPL-3.0-or-later
// The readying of every QML engine of the program (the shell's, the tray panel's, the per-app
// windows' and the view tests') for its views, in one place:
// - the import path of the program's QML modules (qrc:/);
// - a network access that refuses every request but data: addresses (which hold their bytes):
//   a view fetches nothing by itself, neither a picture that a text's markup names nor an
//   Image's web address. Pictures from the network come through the image provider below;
// - the image provider "bitmapasset" (BitmapAssetImageProvider): files, resources, and web
//   addresses and the web service's image ids downloaded through the program's HTTP client (its
//   proxy choice, size cap and retries). Views address it with Pictures.source(value).
// UseControlsStyle chooses the program's Qt Quick Controls style for the process, before the
// first view: the standard Basic style, with the shared tooltip (plain text) for an item's
// attached ToolTip. The views themselves use the shared controls of Lumora.Controls, which stand
// in for the standard ones and show their text as plain text.
//
// Threads: UI thread; the network access may be asked for on Qt's image reader threads.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace Veyra::Zentrix::Client {

// Readies an engine (again: no change).
void PrepareViewEngine(QQmlEngine& engine);
// Sets the program's controls style; call it before the first engine loads a view.
void UseControlsStyle();
// The network access of the views' engines: data: addresses are read, every other request fails
// at once (ContentAccessDenied) and is logged, without its query, as a warning under "ViewEngine".
class RefusingNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoing = nullptr) override;
};

// The QML face of the image provider, in module Lumora.Controls: Pictures.source(value) is the
// image source of what a view model holds. A web address (http, https) or an image id of the web
// service, and a bare file or resource path, become the provider's address; a file:, qrc:, data:
// or image: address stays as it is (Qt reads those without the network); any other address, no
// value and the empty text give the empty text (no image). Every Image whose source can be a web
// address takes it through here.
class ViewPictures : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Pictures)
    QML_SINGLETON

public:
    explicit ViewPictures(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QString source(const QVariant& value);
    // The image source of a picture that someone outside named (a script's icon, a service's
    // answer, a page's or a stranger's text): a web address (http, https) or an image id of the
    // web service becomes the provider's address, a data: address stays as it is; anything else
    // (a file, a bare path, qrc:, image:, any other scheme) gives the empty text, so that no local
    // file is ever opened for them.
    Q_INVOKABLE static QString remote(const QVariant& value);
};

} // namespace Veyra::Zentrix::Client
