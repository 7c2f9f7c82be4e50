// Stores a form description for a program's resources: reads its JSON and writes the stored form
// (vcl/StoredForm.h), which the window layer reads without parsing text. Run by the build
// (qdr_add_form). Usage: qdr-store-form DESCRIPTION.json STORED
#include "vcl/OrderedJson.h"
#include "vcl/StoredForm.h"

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
    OrderedJson description;
    try {
        description = OrderedJson::Parse(source.readAll());
    } catch (const OrderedJson::Error& error) {
        std::fprintf(stderr, "qdr-store-form: %s: malformed JSON at offset %lld: %s\n", argv[1],
                     static_cast<long long>(error.Offset), qPrintable(error.Problem));
        return 1;
    }
    QFile stored(QString::fromLocal8Bit(argv[2]));
    const QByteArray data = StoreForm(description);
    if (!stored.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        stored.write(data) != data.size() || !stored.flush()) {
        std::fprintf(stderr, "qdr-store-form: %s: %s\n", argv[2], qPrintable(stored.errorString()));
        return 1;
    }
    return 0;
}
