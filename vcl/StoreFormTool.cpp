// Stores a form description for a program's resources: reads its JSON and writes the stored form
// (vcl/StoreForm.h). Run by the build (qdr_add_form). Usage: qdr-store-form DESCRIPTION.json STORED
#include "vcl/Exception.h"
#include "vcl/StoreForm.h"

#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qdr-store-form DESCRIPTION.json STORED\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qdr-store-form: %s: %s\n", argv[1], qPrintable(source.errorString()));
        return 1;
    }
    QByteArray data;
    try {
        data = StoreForm(source.readAll());
    } catch (const Exception& error) {
        std::fprintf(stderr, "qdr-store-form: %s: %s\n", argv[1], qPrintable(error.Message()));
        return 1;
    }
    QFile stored(QString::fromLocal8Bit(argv[2]));
    if (!stored.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        stored.write(data) != data.size() || !stored.flush()) {
        std::fprintf(stderr, "qdr-store-form: %s: %s\n", argv[2], qPrintable(stored.errorString()));
        return 1;
    }
    return 0;
}
