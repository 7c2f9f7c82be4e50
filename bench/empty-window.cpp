// The baseline for the start-up and memory figures: the least a Qt 6 Widgets
// program does to show a window and quit on a key.
#include <QApplication>
#include <QPushButton>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QPushButton window(QStringLiteral("Quit"));
    window.setWindowTitle(QStringLiteral("Empty Qt window"));
    QObject::connect(&window, &QPushButton::clicked, &application, &QApplication::quit);
    window.show();
    return application.exec();
}
