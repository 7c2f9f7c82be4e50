#include "TApplication.h"
#include "Unit1.h"

#include <QIcon>

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetIcon(QIcon(QStringLiteral(":/MAINICON")));
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
