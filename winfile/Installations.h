// Where Linux users keep Windows installations (Wine-style prefix folders),
// and which of them the repair tool can work on. Plain folder logic: nothing
// here changes a file or the layer's installation.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct WindowsInstallation {
    std::string folder; // the prefix folder, as found (links not resolved)
    std::string name;   // for people: "Half-Life 2 (Steam)", "Office (Bottles)"
};

struct InstallationSearch {
    // The installations that hold the repair copy, in search order, each
    // folder once however many places lead to it.
    std::vector<WindowsInstallation> candidates;
    // Where it looked, as shown to the user ("/home/u/.wine",
    // "/home/u/.local/share/wineprefixes/*", ...).
    std::vector<std::string> placesSearched;
};

// The user's home folder: $HOME, else the password database's; empty when
// neither is known.
std::string HomeFolder();

// Looks for installations below `home`, in this order: ~/.wine;
// ~/.local/share/wineprefixes/*; Bottles' ~/.local/share/bottles/bottles/*
// and its Flatpak ~/.var/app/com.usebottles.bottles/data/bottles/bottles/*;
// Steam's steamapps/compatdata/*/pfx under ~/.steam/steam,
// ~/.local/share/Steam and the Flatpak
// ~/.var/app/com.valvesoftware.Steam/.local/share/Steam; the "prefix:" of
// Lutris' ~/.config/lutris/games/*.yml; ~/Games/*;
// ~/.PlayOnLinux/wineprefix/*. Fixed depth, no recursion; a folder that is
// missing, unreadable or not a folder is skipped.
InstallationSearch FindWindowsInstallations(const std::string& home);

// Whether the installation in `folder` holds C:\windows\repair\autoexec.nt
// as a file, with names matched as the Windows-file layer matches them.
bool HoldsRepairCopy(const std::string& folder);

// The owner of `folder` (through links); std::nullopt when it cannot be
// looked at (missing, say).
std::optional<uid_t> OwnerOf(const std::string& folder);

// The login name of uid, or "uid N" when the password database has none.
std::string UserName(uid_t uid);
