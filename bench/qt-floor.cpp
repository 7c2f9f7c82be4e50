// The Qt middle floor for Enter on "Restore Files": the tool's window in
// plain Qt (handwritten-form.h) that makes the durable copy in its own
// process (restore/durable-copy.c, as the raw floor does) and then shows the
// "Information" dialog as a QDialog made on the click: the information icon
// drawn as shapes, the text wrapped in a label, an "OK" button, laid out as
// the tool's dialog is. What a Qt program costs with no helper process and
// nothing made ahead.
//
// Usage: qt-floor SOURCE FOLDER NAME. OK in the dialog ends it with 0.
#include "handwritten-form.h"

#include "restore/durable-copy.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

const char* const RestoredMessage =
    "System Files have been restored.  Your computer needs to be restarted before Quorvale "
    "will function correctly.";

QPixmap InformationIcon(qreal ratio)
{
    QPixmap pixmap(QSize(32, 32) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1e, 0x64, 0xc8));
    painter.drawEllipse(QRectF(1, 1, 30, 30));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(16, 9.5), 2.75, 2.75);
    painter.drawRoundedRect(QRectF(13.5, 14, 5, 12), 1, 1);
    return pixmap;
}

void ShowRestored(QWidget& window)
{
    QDialog dialog(&window, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QStringLiteral("Information"));
    dialog.setFont(window.font());
    auto* icon = new QLabel(&dialog);
    icon->setFixedSize(32, 32);
    icon->setPixmap(InformationIcon(dialog.devicePixelRatio()));
    auto* text = new QLabel(QString::fromLatin1(RestoredMessage), &dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // A button of its own text, as the tool's dialog has: a standard one
    // would first look for its icon in the desktop's icon theme.
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* grid = new QGridLayout(&dialog);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(text, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);
    dialog.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: qt-floor SOURCE FOLDER NAME\n");
        return 2;
    }
    QWidget window(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const HandwrittenForm form = BuildHandwrittenForm(window);
    QObject::connect(form.quit, &QPushButton::clicked, &application, &QApplication::quit);
    QObject::connect(form.restore, &QPushButton::clicked, &application, [&] {
        if (durable_copy(argv[1], argv[2], argv[3]) != 0) {
            std::fprintf(stderr, "qt-floor: the restore of %s/%s failed: %s\n", argv[2], argv[3],
                         std::strerror(errno));
            QApplication::exit(1);
            return;
        }
        ShowRestored(window);
        QApplication::quit();
    });
    window.show();
    return application.exec();
}
