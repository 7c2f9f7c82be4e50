#include "components/FileOperation/FileOperation.h"

TFileOperation::TFileOperation(QObject* AOwner) : TComponent(AOwner)
{
    FShowProgress = true;
    FFilesOnly = false;
    FRenameOnCollision = true;
}
