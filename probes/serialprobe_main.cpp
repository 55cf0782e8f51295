/*
 * Passes the command line to the shared probe runner as a Serialprobe; its result is the exit
 * code.
 */
#include "probes/lib/probemain.h"

int main(int argc, char** argv) { return probes::runProbe(probes::ProbeKind::Serialprobe, argc, argv); }
