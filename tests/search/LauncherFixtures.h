// Launchers' files as the launchers write them, for the fixtures of the
// search's tests: Steam's binary KeyValues, entry by entry, as Steam writes
// shortcuts.vdf, the games table of Lutris' pga.db and the prefix table of
// q4wine's generic.dat.
#pragma once

#include <QByteArray>

inline QByteArray VdfEntry(char type, const QByteArray& key, const QByteArray& value)
{
    return type + key + '\0' + value;
}

inline QByteArray VdfString(const QByteArray& key, const QByteArray& value)
{
    return VdfEntry('\x01', key, value + '\0');
}

inline QByteArray VdfInt32(const QByteArray& key, qint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(quint32(value) >> (8 * i) & 0xff);
    return VdfEntry('\x02', key, bytes);
}

inline QByteArray VdfBlock(const QByteArray& key, const QByteArray& entries)
{
    return VdfEntry('\x00', key, entries + '\x08');
}

// One entry of shortcuts.vdf, with a few of the settings Steam writes after the name.
inline QByteArray VdfShortcut(const QByteArray& number, const QByteArray& entries)
{
    return VdfBlock(number, entries + VdfString("StartDir", "\"/opt/\"") + VdfInt32("IsHidden", 0) +
                                VdfBlock("tags", {}));
}

// The whole of a shortcuts.vdf.
inline QByteArray VdfShortcuts(const QByteArray& shortcuts)
{
    return VdfBlock("shortcuts", shortcuts) + '\x08';
}

// The games table as Lutris' schema.py creates it.
constexpr const char* kLutrisGames =
    "CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, name TEXT, slug TEXT, "
    "installer_slug TEXT, parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, "
    "directory TEXT, updated DATETIME, lastplayed INTEGER, installed INTEGER, installed_at "
    "INTEGER, year INTEGER, configpath TEXT, has_custom_banner INTEGER, has_custom_icon INTEGER, "
    "playtime REAL, hidden INTEGER, service TEXT, service_id TEXT, discord_id TEXT);";

// q4wine's prefix table as its db.cpp creates it and later widens it, with
// the Default prefix it writes first, before its folder is known.
constexpr const char* kQ4WinePrefixes =
    "CREATE TABLE prefix (wine_dllpath TEXT, wine_loader TEXT, wine_server TEXT, wine_exec TEXT, "
    "cdrom_mount TEXT, id INTEGER PRIMARY KEY, name TEXT, path TEXT, version TEXT);"
    "ALTER TABLE prefix ADD COLUMN arch TEXT;"
    "ALTER TABLE prefix ADD COLUMN mountpoint_windrive TEXT;"
    "INSERT INTO prefix(id, name) VALUES(NULL, 'Default');";
