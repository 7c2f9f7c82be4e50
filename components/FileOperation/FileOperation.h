#pragma once

#include "vcl/TComponent.h"

#include <QString>

// Settings of a folder-to-folder file operation with a progress display. It
// holds data only; nothing in the program starts an operation with it.
class TFileOperation : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool FilesOnly MEMBER FFilesOnly)
    Q_PROPERTY(QString ProgressTitle MEMBER FProgressTitle)
    Q_PROPERTY(bool RenameOnCollision MEMBER FRenameOnCollision)
    Q_PROPERTY(bool ShowProgress MEMBER FShowProgress)
    Q_PROPERTY(QString SourceFolder MEMBER FSourceFolder)
    Q_PROPERTY(QString TargetFolder MEMBER FTargetFolder)

public:
    Q_INVOKABLE explicit TFileOperation(QObject* AOwner);

private:
    QString FSourceFolder;
    QString FTargetFolder;
    bool FShowProgress;
    QString FProgressTitle;
    bool FFilesOnly;
    bool FRenameOnCollision;
};
