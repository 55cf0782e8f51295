#pragma once
// The console's one shared frame builder: Wirecodec's Potocol, created from
// its class identifier through the class registry on first use and kept for
// the rest of the run.
#include "wirecodec/potocol_iface.h"

namespace gm::Module1 {

// The shared Potocol. When the class cannot be created (Wirecodec not
// registered, its library gone or broken) it logs the reason with
// kva::logError, tells the operator in a message box (posted to the UI
// thread when called from another one) what stops without it, and returns
// nullptr; the caller treats that as a failed step. The next call tries
// again; a failure is reported only once until a creation succeeds.
// Safe to call from any thread; the object keeps no state, so every thread
// may use it at once. Its methods throw kva::wire::FrameArgumentError for an
// argument that cannot go into a frame.
const kva::wire::IPotocol* FrameBuilder();

// Drops the shared object so the next FrameBuilder() creates it anew (tests).
void ReleaseFrameBuilder();

} // namespace gm::Module1
