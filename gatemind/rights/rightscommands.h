#pragma once
// Registers the main window's commands that open the rights windows:
// mnuTG (access groups), mnuTimeGroup (time zones), mnuHoliday, mnuAutoCalss
// (duty schedule), mnuPerson (personal door modes) and mnuInquireAccess.
namespace gm {

void registerRightsCommands();

} // namespace gm
