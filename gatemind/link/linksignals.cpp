/*
 * Registers the report types with Qt so that queued signals can carry them between threads.
 */
#include "gatemind/link/linksignals.h"

namespace gm {

LinkSignals::LinkSignals(QObject* parent) : QObject(parent) {
    qRegisterMetaType<gm::LogRow>();
    qRegisterMetaType<gm::SwipeRow>();
    qRegisterMetaType<gm::DoorLinkState>();
}

} // namespace gm
