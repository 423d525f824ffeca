// SPDX-License-Identifier: MIT
// What an icon handle points at: the icon's two images, ready for Qt. Internal to the window layer.
#pragma once

#include <QIcon>
#include <QPixmap>

struct IconHandle {
    QIcon icon;
    QPixmap big;
    QPixmap small;
};
