// SPDX-License-Identifier: GPL-3.0-or-later
// A page that takes pasted secrets, as the Steam Guard import does: the list page knows such a
// page by its "wipeInput()".
#pragma once

#include <QObject>

class PastedInputPage final : public QObject
{
    Q_OBJECT
public:
    int Wiped = 0;
    Q_INVOKABLE void wipeInput() { ++Wiped; }
};
