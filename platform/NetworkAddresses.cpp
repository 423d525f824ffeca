// SPDX-License-Identifier: MIT
#include "platform/NetworkAddresses.h"

#include <QNetworkInterface>

// Walks the system's network interfaces on each call and turns the IPv4 addresses of the usable
// ones into text. Nothing is cached, so a later call sees interfaces that came or went; the list
// is empty when none qualifies.
std::vector<std::string> LanAddresses() {
    std::vector<std::string> found;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                found.push_back(entry.ip().toString().toStdString());
    }
    return found;
}
