#pragma once
// Per-user application settings: application \ section \ key = text value.
// One INI file per application name in the user's config folder
// ($XDG_CONFIG_HOME/kva/<application>.ini; the folder is made readable by its
// owner only). Key and section names match without regard to letter case,
// as the registry that first held them did. Any text is a valid name or value
// (empty, with line breaks, '=', '[', a leading ';'). A file edited by hand
// reads the way such INI files are meant (comments after a heading, blanks
// around '=', any line ends, names and values in a legacy code page, a byte
// order mark that starts the file or any line, as joined files leave it; a
// section written twice is one section, and of a key written twice the last
// line holds the value), and a save writes every line it does not change
// back as it stood, in its place.
//
// Several programs may use one file at once: every change is made under a
// lock over a fresh read of the file, so none loses another's keys, and
// each read sees what another program saved. A change that cannot be
// written (no file descriptor left, the file unreadable) stays in this
// program's copy and is written by a later call; the file is never rewritten
// from a failed read. Changes are not synced to disk one by one.
#include <QString>
#include <QStringList>

namespace kva {

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value);
// Deletes one key, or the whole section when key is empty, or the whole
// application when section is empty too.
void DeleteSetting(const QString& application, const QString& section = QString(),
                   const QString& key = QString());
// Every key of one section with its value, in stored order.
QList<QPair<QString, QString>> GetAllSettings(const QString& application, const QString& section);

// The folder that holds the INI files (created on first use).
QString settingsFolder();
// Drops cached files, for tests that point XDG_CONFIG_HOME elsewhere.
void resetSettingsCache();

} // namespace kva
