#pragma once
// The settings file AutoRun.ext (an INI file holding MenuSettings) and the
// splash file autorun.spl (name=value lines with the menu's splash fields).
#include "launchdeck/model/menu.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kva::launchdeck {

// The one byte that scrambles the login values of the settings file. Menus
// already on discs were written with it: it never changes.
inline constexpr quint8 kScrambleKey = 0xA5;

QString ScrambleToHex(const QByteArray& bytes);
// Nothing when a chunk is not a hexadecimal number (two blanks in a row).
std::optional<QByteArray> UnscrambleFromHex(const QString& text);

QString settingsFilePath(const MenuModel& model);
// Reads into a fresh record that replaces MenuSettings when complete; a
// missing file gives all defaults. A failure shows its box and changes nothing.
bool LoadSettingsFile(MenuModel& model);
// Updates the keys in the existing file (other lines stay), whole or not at all.
bool SaveSettingsFile(const MenuModel& model);
// The settings as the file holds them, for a given previous file content.
bool writeSettings(const LaunchdeckExtType& s, const QByteArray& previous, QByteArray* out, QString* error);
bool readSettings(const QByteArray& bytes, LaunchdeckExtType* s);

// autorun.spl in `folder`: the splash fields are reset to their defaults,
// then each line found sets its field. Never fails.
void LoadSplashFile(const QString& folder, SplashFields* splash);
// The same from the file's bytes.
void readSplash(const QByteArray& bytes, SplashFields* splash);
QByteArray splashFileBytes(const SplashFields& splash, bool* ok, QString* error);
bool SaveSplashFile(const QString& folder, const SplashFields& splash);

} // namespace kva::launchdeck
