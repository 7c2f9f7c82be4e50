// The test build of the restore helper: faults named on its command line
// (--fault=NAME[=VALUE]), put into the Windows-file layer's system-call table
// of that process (SysCallFaults.h), so that the program's own tests reach a
// disk that fails, stalls or dies mid-restore through the real helper. Faults
// on one call combine, the later over the earlier.
//
//   no-copy-range          copy_file_range fails with EXDEV (read/write copy)
//   read-fails=ERRNO       read fails
//   write-fails=ERRNO      write fails
//   tmpfile-refused=ERRNO  O_TMPFILE refused (EOPNOTSUPP: a stage by name)
//   folder-flush-fails     fsync of a folder fails with EIO
//   stage-removal-fails    unlinkat of a stage name fails with EIO
//   no-permission-bits     fchmod fails with ENOSYS
//   source-grows=PATH      before each write, PATH gets one byte more
//   slow-copy=MS           copy_file_range takes MS and copies 1 MiB at most
//   gate=CALL:FIFO         the first CALL (copy_file_range or renameat) waits
//                          until a byte can be read from the FIFO
//   kill-at=STEP           SIGKILL once the report of STEP (Stage, Copy, ...) is sent
//   kill-before-rename     SIGKILL instead of renameat (the stage has its name)
//   kill-after-rename      SIGKILL right after renameat succeeded
//   reports-break-at=STEP  once the report of STEP is sent, bytes that cannot
//                          be read as a report follow it
//   end-before-restore=N   exit with status N once the job is read, before
//                          the restore begins
//
// The helper's main calls these three where QDR_HELPER_FAULTS is defined.
#pragma once

#include "winfile/ReplaceFile.h"

// Puts the faults of the command line in place for the life of the process.
void InstallHelperFaults(int argc, char** argv);
// Called once the job has been read, before it is run.
void HelperFaultsJobTaken();
// Called with each report as it is sent.
void HelperFaultsReached(const REPLACE_REPORT& soFar);
