// Provisional: the transaction by names over the Windows calls, until it is
// done on descriptors.
#include "ReplaceFile.h"

#include "SysUtils.h"

#include <string>

BOOL ReplaceFileWithCopyA(LPCSTR source, LPCSTR target, DWORD attributes,
                          const CopyProgress& progress, const std::atomic<bool>* cancel,
                          REPLACE_REPORT* report)
{
    REPLACE_REPORT local;
    REPLACE_REPORT& r = report ? *report : local;
    r = {};
    r.sourceHostPath = HostPathOf(source).value_or("");
    r.targetHostPath = HostPathOf(target).value_or("");
    const auto failAt = [&](ReplaceStep step) {
        r.failedStep = step;
        return FALSE;
    };

    const DWORD sourceAttributes = GetFileAttributesA(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return failAt(ReplaceStep::OpenSource);
    if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return failAt(ReplaceStep::OpenSource);
    }
    const DWORD targetAttributes = GetFileAttributesA(target);
    r.targetExisted = targetAttributes != INVALID_FILE_ATTRIBUTES &&
                      !(targetAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
        (targetAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return failAt(ReplaceStep::CheckTarget);
    }

    std::string folder = target;
    folder.erase(folder.find_last_of('\\') == std::string::npos ? 0 : folder.find_last_of('\\'));
    char staged[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "qdr", 0, staged) == 0)
        return failAt(ReplaceStep::Stage);

    BOOL ok = FALSE;
    if ((cancel && cancel->load()) || (progress && !progress(0, 0))) {
        SetLastError(ERROR_REQUEST_ABORTED);
        r.failedStep = ReplaceStep::Cancelled;
    } else if (!CopyFileA(source, staged, FALSE)) {
        r.failedStep = ReplaceStep::Copy;
    } else if (!SetFileAttributesA(staged, attributes)) {
        r.failedStep = ReplaceStep::SetAttributes;
    } else if (!MoveFileExA(staged, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        r.failedStep = ReplaceStep::Publish;
    } else {
        ok = TRUE;
        r.replaced = true;
        r.readOnlyRecorded = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }
    if (!ok) {
        const DWORD error = GetLastError();
        if (GetFileAttributesA(staged) != INVALID_FILE_ATTRIBUTES &&
            !(SetFileAttributesA(staged, FILE_ATTRIBUTE_NORMAL) && DeleteFileA(staged)))
            r.leftBehind.push_back(HostPathOf(staged).value_or(staged));
        SetLastError(error);
    }
    return ok;
}
