// What the user is told about a restore: pure functions of the one report of
// it, so that every wording can be checked without a window. Text is UTF-8.
#pragma once

#include "winfile/ReplaceFile.h"
#include "winfile/WinTypes.h"

#include <string>
#include <string_view>
#include <sys/types.h>

// Which of the two directory look-ups a failure comes from.
enum class DirectoryLookUp { System, Windows };

// A directory look-up that failed before any restore began.
struct LookUpFailure {
    DirectoryLookUp directory = DirectoryLookUp::System;
    DWORD lastError = ERROR_SUCCESS; // when the look-up returned 0
    int posixError = 0;              // the errno behind it, 0 when none
    UINT neededLength = 0;           // when the buffer was too small: the size asked for
    UINT bufferSize = 0;
    std::string installationFolder; // where the layer looked; empty when none was chosen
};

// "Looking up the ... directory failed.", why, and where the installation
// was sought.
std::string LookUpFailureText(const LookUpFailure& failure);

// A restore that did not succeed: what failed, where, why, and exactly what
// was changed or left behind, or what is not known yet.
std::string RestoreFailureText(const REPLACE_REPORT& report);

// True when the report tells of a cancel rather than a fault.
bool IsCancel(const REPLACE_REPORT& report);

// Shown before the "Information" of a restore that happened but whose file
// system could not record the read-only attribute, or that could not remove
// a temporary file (its own or one a killed restore left); empty when all is
// well.
std::string RestoredWarningText(const REPLACE_REPORT& report);

// What to record when a signal ends the program during a restore.
std::string SignalEndLine(int signal, const REPLACE_REPORT& report);

// What a refused repair copy is: "a folder", "a device", "a named pipe
// (FIFO)", "a socket", "a generated file of a pseudo file system such as
// /proc"; empty for None.
std::string_view SourceProblemText(SourceProblem problem);

// The login name of uid, or "uid N" when the password database has none.
std::string UserName(uid_t uid);
