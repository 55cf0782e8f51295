#pragma once
// Commands a person types to a running simulator (ctlsim reads them on its
// standard input), one a line, so a first try can make a swipe and look at
// what an upload left in a controller:
//
//   swipe CONTROLLER CARD [STATUS] [READER]  a swipe now; without STATUS the
//                                            controller judges the card
//   show CONTROLLER [WHAT]                   what the controller holds; WHAT is
//                                            persons, rights, zones, holidays,
//                                            pins, parameters, clock, records
//                                            or all (the default)
//   list                                     the controllers
//   help                                     this list
#include "ctlsim/controller.h"

#include <string>

namespace ctlsim {

class Simulator;

// Runs one command line; returns what to print (lines ending in "\n"). An
// empty line gives "", a line that is no command says so.
std::string runCommand(Simulator& sim, const std::string& line);

// What a controller holds, as text: one part (WHAT above) or all of them.
// An unknown part gives "".
std::string describeState(const ControllerState& state, const std::string& what = "all");

} // namespace ctlsim
