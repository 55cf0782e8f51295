/*
 * Carries console settings to the link and keeps the two in step. A key picks which setters run,
 * and an empty key runs them all. followLinkSettings makes one full pass, then applies each change
 * the owner announces; requests from the link go the other way, into the owner, whose change
 * signal is what brings a new value back to the link.
 */
#include "gatemind/link/linksettings.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksignals.h"

#include <QObject>
#include <memory>

namespace gm {

void applyLinkSettings(Link& link, const ConsoleSettings& s, const QString& key) {
    auto is = [&key](const char* name) { return key.isEmpty() || key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("UseMode")) link.setCommMode(s.CommMode);
    if (is("iPort")) link.setComPort(s.ComPort);
    if (is("ComInteface")) link.setComInterface(s.ComInterface);
    if (is("MSC")) link.setSerialSettings(s.MSC);
    if (is("AutoRev")) link.setAutoRev(s.AutoRev);
    if (is("ReaderType")) link.setDefaultReaderType(s.ReaderType);
    if (is("ControllerPort")) link.setControllerPortSetting(s.ControllerPort);
    // Matches by prefix, so a key such as "ComDevice3" sends every port again, not just port 3.
    // Ports count from 1 and the array from 0.
    if (key.isEmpty() || key.startsWith(QLatin1String("ComDevice"), Qt::CaseInsensitive))
        for (int port = 1; port <= kComPorts; ++port) link.setComDevice(port, s.ComDevice[port - 1]);
    if (key.isEmpty() || key.startsWith(QLatin1String("ComAdapter"), Qt::CaseInsensitive))
        for (int port = 1; port <= kComPorts; ++port) link.setComAdapter(port, s.ComAdapter[port - 1]);
}

void loadControllerSockets(Link& link) {
    link.submit(QStringLiteral("link-sockets"), [](JobContext& ctx) { Module1::ConnectNow(ctx); });
}

void followLinkSettings(Link& link, ConsoleSettings& settings, LinkSignals* linkSignals, QObject* context) {
    applyLinkSettings(link, settings);
    Link* l = &link;
    // The sockets serve the addresses the link had when it turned to TCP; a
    // turn to TCP later (the link dialog) makes them, or every job would find
    // no socket for its controller until the next start.
    auto mode = std::make_shared<int>(settings.CommMode);
    // The shared mode outlives this call and remembers the last kind seen. It starts at the
    // current setting, so a start already on 3 makes no sockets here.
    QObject::connect(&settings, &ConsoleSettings::changed, context, [l, &settings, mode](const QString& key) {
        applyLinkSettings(*l, settings, key);
        if (!key.isEmpty() && key.compare(QLatin1String("UseMode"), Qt::CaseInsensitive) != 0) return;
        // Only a move to 3 from another value counts: 1 to 3 submits the job, 3 to 3 does not. The
        // new mode has already been applied above.
        if (settings.CommMode == 3 && *mode != 3) loadControllerSockets(*l);
        *mode = settings.CommMode;
    });
    if (!linkSignals) return;
    QObject::connect(linkSignals, &LinkSignals::settingRequested, context,
                     [&settings](const QString& key, const QString& value) { settings.change(key, value); });
    QObject::connect(linkSignals, &LinkSignals::settingToStore, context,
                     [&settings](const QString& key, const QString& value) {
                         // Saved only if change() returns true.
                         if (settings.change(key, value)) settings.saveKey(key);
                     });
}

} // namespace gm
