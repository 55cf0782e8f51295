#pragma once
// The File menu's record-file, export and maintenance commands.
namespace gm {
void registerRecordFileCommands();
}
