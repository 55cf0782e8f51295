#pragma once
// The main window's elevator commands: floor names, floor groups, the
// floor-group chooser and the floor release panel.
namespace gm {

void registerElevatorCommands();

} // namespace gm
