// The floor for the tool's first frame and memory: the same window written
// directly against Qt Widgets (handwritten-form.h). "Quit" ends it.
#include "handwritten-form.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const HandwrittenForm form = BuildHandwrittenForm(window);
    QObject::connect(form.quit, &QPushButton::clicked, &application, &QApplication::quit);
    window.show();
    return application.exec();
}
