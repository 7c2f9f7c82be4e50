// The file operation component: its settings, their defaults, and how a form
// description sets them.
#include "components/FileOperation/FileOperation.h"
#include "vcl/FormReader.h"
#include "vcl/StoreForm.h"

#include <QImage>
#include <QResource>
#include <QTest>

namespace
{

// Checks a `TFileOperation` by taking all its settings at once as a map and comparing that map
// with an expected one. `Constructed` holds the values of a new component; the other tests copy
// it, change the one entry they set and so also prove that nothing else moved. Settings are
// reached by property name, through the meta-object, as a form description reaches them. The last
// test looks at the component's picture in the resources.
QVariantMap Settings(const QObject& component)
{
    QVariantMap values;
    for (const char* name : {"FilesOnly", "ProgressTitle", "RenameOnCollision", "ShowProgress",
                             "SourceFolder", "TargetFolder", "Tag", "Name"})
        values.insert(name, component.property(name));
    return values;
}

// Adding a setting means adding it here and to the list of names in `Settings`, or the maps no
// longer match.
const QVariantMap Constructed = {
    {"FilesOnly", false},
    {"ProgressTitle", QString()},
    {"RenameOnCollision", true},
    {"ShowProgress", true},
    {"SourceFolder", QString()},
    {"TargetFolder", QString()},
    {"Tag", 0},
    {"Name", QString()},
};

} // namespace

class TestFileOperation : public QObject
{
    Q_OBJECT

private slots:
    void constructedValues()
    {
        QObject owner;
        // Not deleted here: `owner` is its parent and deletes it when it goes out of scope.
        auto* component = new TFileOperation(&owner);
        QCOMPARE(component->parent(), &owner);
        QCOMPARE(Settings(*component), Constructed);
    }

    void publishedInAlphabeticalOrder()
    {
        const QMetaObject& meta = TFileOperation::staticMetaObject;
        QStringList names;
        // Starting at `propertyOffset` leaves out inherited properties, so `Tag` and `Name` are
        // not expected in the list.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            names << meta.property(i).name();
        QCOMPARE(names, QStringList({"FilesOnly", "ProgressTitle", "RenameOnCollision",
                                     "ShowProgress", "SourceFolder", "TargetFolder"}));
    }

    void descriptionSetsStoredValues_data()
    {
        QTest::addColumn<QByteArray>("properties");
        QTest::addColumn<QVariantMap>("expected");
        QVariantMap noProgress = Constructed;
        noProgress["ShowProgress"] = false;
        QVariantMap source = Constructed;
        source["SourceFolder"] = QStringLiteral("C:\\Data");
        QTest::newRow("nothing stored") << QByteArray("{}") << Constructed;
        QTest::newRow("ShowProgress false")
            << QByteArray(R"({"ShowProgress": false})") << noProgress;
        // The text is JSON, where the doubled backslash stands for one: the expected value is
        // `C:\Data`.
        QTest::newRow("SourceFolder") << QByteArray(R"({"SourceFolder": "C:\\Data"})") << source;
    }
    void descriptionSetsStoredValues()
    {
        QFETCH(QByteArray, properties);
        QFETCH(QVariantMap, expected);
        const QByteArray description =
            R"({"class": "TFileOperation", "name": "FileOperation1", "properties": )" + properties +
            '}';
        // The description names the component in every row, so even "nothing stored" differs from
        // `Constructed` in its name.
        expected["Name"] = QStringLiteral("FileOperation1");

        TFileOperation component(nullptr);
        ReadComponentData(StoreForm(description), QStringLiteral("test"), &component);
        QCOMPARE(Settings(component), expected);
    }

    void writingOnePropertyChangesNoOther()
    {
        TFileOperation component(nullptr);
        component.setProperty("ProgressTitle", QStringLiteral("Title"));
        QVariantMap expected = Constructed;
        expected["ProgressTitle"] = QStringLiteral("Title");
        QCOMPARE(Settings(component), expected);
    }

    void bitmapResource()
    {
        // Marked U.S. English, so looked up in that language.
        const QResource resource(QStringLiteral(":/TFILEOPERATION"),
                                 QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(resource.isValid());
        const QImage picture = QImage::fromData(resource.uncompressedData(), "BMP");
        QCOMPARE(picture.size(), QSize(24, 24));
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        // Qt has no 4-bit image format and loads such a bitmap as `Indexed8`, so the number of
        // colours is what tells it from a 256-colour one.
        QVERIFY(picture.colorCount() <= 16);
    }
};

QTEST_MAIN(TestFileOperation)
#include "tst_fileoperation.moc"
