// What the user is told when a restore does not simply succeed. Pure
// functions of what happened, so that every wording can be checked without a
// window.
#pragma once

#include "app/text/VisibleText.h"
#include "winfile/ReplaceFile.h"
#include "winfile/WinApi.h"

#include <QString>

#include <string>
#include <string_view>

// Which of the two directory look-ups a failure comes from.
enum class DirectoryLookUp { System, Windows };

struct LookUpFailure {
    DirectoryLookUp directory = DirectoryLookUp::System;
    DWORD lastError = ERROR_SUCCESS; // when the look-up returned 0
    int posixError = 0;              // the errno behind it, 0 when none
    UINT neededLength = 0;           // when the buffer was too small: the size asked for
    UINT bufferSize = 0;
    std::string installationFolder; // where the layer looked; empty when no home is known
};

// What a restore came to, as the handler saw it.
struct RestoreOutcome {
    std::string repairCopy;  // Windows path
    std::string startupFile; // Windows path
    bool layerReturned = true;
    REPLACE_REPORT report;           // filled in only when layerReturned
    DWORD lastError = ERROR_SUCCESS; // idem
    // When the layer did not return after a cancel: whether it had copied
    // every byte (and so may have been past its last look at the cancel).
    bool copyComplete = false;
};

// "Looking up the ... directory failed.", why, and where the installation
// was sought.
QString LookUpFailureText(const LookUpFailure& failure);

// A failed, cancelled or unconfirmed restore: what failed, where, why, and
// exactly what was changed or left behind.
QString RestoreFailureText(const RestoreOutcome& outcome);

// True when RestoreFailureText tells of a cancel rather than a fault.
bool IsCancel(const RestoreOutcome& outcome);

// Shown before the "Information" of a restore that happened but whose file
// system could not record the read-only attribute, or that could not remove
// a temporary file (its own or one a killed restore left); empty when all is
// well.
QString RestoredWarningText(const RestoreOutcome& outcome);

// One line for the terminal when a signal ended the program during a
// restore.
QString SignalEndLine(int signal, const RestoreOutcome& outcome);
