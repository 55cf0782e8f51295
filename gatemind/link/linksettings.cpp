#include "gatemind/link/linksettings.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linksignals.h"

#include <QObject>

namespace gm {

void applyLinkSettings(Link& link, const ConsoleSettings& s, const QString& key) {
    auto is = [&key](const char* name) { return key.isEmpty() || key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("UseMode")) link.setCommMode(s.CommMode);
    if (is("iPort")) link.setComPort(s.ComPort);
    if (is("ComInteface")) link.setComInterface(s.ComInterface);
    if (is("MSC")) link.setSerialSettings(s.MSC);
    if (is("AutoRev")) link.setAutoRev(s.AutoRev);
    if (is("ReaderType")) link.setDefaultReaderType(s.ReaderType);
}

void followLinkSettings(Link& link, ConsoleSettings& settings, LinkSignals* linkSignals, QObject* context) {
    applyLinkSettings(link, settings);
    Link* l = &link;
    QObject::connect(&settings, &ConsoleSettings::changed, context,
                     [l, &settings](const QString& key) { applyLinkSettings(*l, settings, key); });
    if (linkSignals)
        QObject::connect(linkSignals, &LinkSignals::settingRequested, context,
                         [&settings](const QString& key, const QString& value) { settings.change(key, value); });
}

} // namespace gm
