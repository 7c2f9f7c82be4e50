/*
 * Checks that a JSON form description, once stored and read back, fills an object exactly as
 * written or fails with a message that names the faulty place. Read takes JSON through StoreForm
 * and then ReadComponentData, so the tests of good and bad descriptions exercise both steps, while
 * the tests of damaged data hand raw bytes to ReadComponentData alone. TOrderedPart records setter
 * calls, which makes the order of assignment visible. ReadError turns a raised Exception into its
 * message, and the tables of bad input compare fragments of that text.
 */
#include "TestForms.h"
#include "vcl/Exception.h"
#include "vcl/FormReader.h"
#include "vcl/StoreForm.h"
#include "vcl/TButton.h"
#include "vcl/TFont.h"
#include "vcl/TLabel.h"

#include <QtTest>

// Records the order its setters run in; Count is unsigned.
class TOrderedPart : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(int A READ Zero WRITE SetA)
    Q_PROPERTY(int B READ Zero WRITE SetB)
    Q_PROPERTY(int C READ Zero WRITE SetC)
    Q_PROPERTY(uint Count MEMBER Count)

public:
    using TComponent::TComponent;
    // A property declared with WRITE also needs READ or MEMBER, so A, B and C share this getter.
    // It tells nothing of what was set; look in Log for that.
    int Zero() const { return 0; }
    void SetA(int Value) { Log << QStringLiteral("A=%1").arg(Value); }
    void SetB(int Value) { Log << QStringLiteral("B=%1").arg(Value); }
    void SetC(int Value) { Log << QStringLiteral("C=%1").arg(Value); }
    QStringList Log;
    // Written through MEMBER, so setting it leaves no entry in Log.
    uint Count = 0;
};

class TestFormReader : public QObject
{
    Q_OBJECT

private slots:
    void readsTheWholeForm();
    void appliesPropertiesInTheOrderWritten();
    void readsUnsignedAndEscapedValues();
    void bindsEventsToTheFormsHandlers();
    // Qt Test runs a slot ending in _data before the slot of the same name, then calls that one
    // afresh for each row.
    void rejectsBadDescriptions_data();
    void rejectsBadDescriptions();
    void missingResourceIsAnError();
    void damagedStoredFormIsAnError_data();
    void damagedStoredFormIsAnError();
};

namespace
{

// Reads the description Json, stored as the build stores it, into Root.
void Read(const QByteArray& Json, const QString& ResName, QObject* Root)
{
    // StoreForm runs first and never sees ResName. That is why the malformed JSON rows below
    // expect no "TBAD:" prefix, while faults found by ReadComponentData carry it.
    ReadComponentData(StoreForm(Json), ResName, Root);
}

} // namespace

void TestFormReader::readsTheWholeForm()
{
    TTestForm form;
    QCOMPARE(form.objectName(), QStringLiteral("TestForm"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Test Form"));
    QCOMPARE(form.BorderStyle(), bsDialog);
    QCOMPARE(form.BorderIcons(), TBorderIcons(biMinimize | biMaximize));
    // The description's Height reaches the widget's own font with its sign dropped: -12 here is 12
    // pixels there.
    QCOMPARE(form.Font()->Height(), -12);
    QCOMPARE(form.font().family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(form.font().pixelSize(), 12);

    // Label1 is a field that the reader fills. A failed QVERIFY leaves the test, so the lines
    // below never dereference a null pointer.
    QVERIFY(form.Label1);
    QCOMPARE(form.Label1->parent(), &form);
    QCOMPARE(form.Label1->geometry(), QRect(20, 24, 380, 60));
    QCOMPARE(form.Label1->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    // Caption keeps CR LF; the label shows plain line breaks.
    QCOMPARE(form.Label1->Caption(),
             QStringLiteral("A test label of three lines:\r\n\r\n<b>not markup</b> & C:\\DOS"));
    QCOMPARE(form.Label1->text(),
             QStringLiteral("A test label of three lines:\n\n<b>not markup</b> & C:\\DOS"));
    QCOMPARE(form.Label1->textFormat(), Qt::PlainText);

    QVERIFY(form.Button1 && form.Button2);
    QCOMPARE(form.Button1->Caption(), QStringLiteral("Restore Files"));
    QCOMPARE(form.Button1->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form.Button2->cursor().shape(), Qt::ArrowCursor);
    // Button3 has no field on the form, it is still made.
    QVERIFY(form.findChild<TButton*>(QStringLiteral("Button3")));

    QVERIFY(form.Part1);
    QCOMPARE(form.Part1->parent(), &form);
    QCOMPARE(form.Part1->Left(), 16);
    QCOMPARE(form.Part1->Top(), 88);
    QCOMPARE(form.Part1->Path, QStringLiteral("C:\\DOS\\<x>.sys"));
}

void TestFormReader::appliesPropertiesInTheOrderWritten()
{
    TOrderedPart part(nullptr);
    // C, A, B is neither alphabetical nor the order of declaration, so sorting the keys (as
    // QJsonObject does) or walking the meta-object would give another Log. Tag is inherited and
    // has no logging setter, so it is checked apart.
    Read(R"({"class": "TOrderedPart", "properties": {"C": 1, "A": 2, "B": 3, "Tag": 4}})",
         QStringLiteral("TORDER"), &part);
    QCOMPARE(part.Log, (QStringList{"C=1", "A=2", "B=3"}));
    QCOMPARE(part.Tag(), 4);
}

void TestFormReader::readsUnsignedAndEscapedValues()
{
    TOrderedPart part(nullptr);
    // The raw literal leaves the backslashes to the JSON parser, which must join the surrogates
    // d83d and de00 into the single character U+1F600. 4294967295 is 2^32 - 1, the largest uint,
    // and would not survive a detour through int.
    Read(R"({"class": "TOrderedPart", "name": "P\u00e9\ud83d\ude00\n\"1\"",
             "properties": {"Count": 4294967295}})",
         QStringLiteral("TPART"), &part);
    QCOMPARE(part.Count, 4294967295u);
    QCOMPARE(part.objectName(), QStringLiteral("P\u00e9\U0001F600\n\"1\""));
}

void TestFormReader::bindsEventsToTheFormsHandlers()
{
    TTestForm form;
    form.Button1->click();
    form.Button2->click();
    form.Button1->click();
    // Both buttons report to the same list, and each entry is the sender that the handler was
    // given. The repeated Button1 shows that a binding outlives its first click.
    QCOMPARE(form.Clicks, (QList<QObject*>{form.Button1, form.Button2, form.Button1}));
}

namespace
{

// Properties is the text of a JSON object and Components that of an array. Both go into one arg
// call, so a "%2" inside Properties would not be replaced in turn. The root is named F, hence the
// "F." in the expected paths.
QByteArray Description(const QString& Properties, const QString& Components = QStringLiteral("[]"))
{
    return QStringLiteral(
               R"({"class": "TBareForm", "name": "F", "properties": %1, "components": %2})")
        .arg(Properties, Components)
        .toUtf8();
}

// Body is one or more key and value pairs without braces. It follows a comma, so an empty Body
// would make the JSON malformed.
QByteArray WithButton(const QString& Body)
{
    return Description(
        QStringLiteral("{}"),
        QStringLiteral(R"([{"class": "TButton", "name": "Button1", %1}])").arg(Body));
}

// The message of the error (EReadError, or the build's own on malformed JSON) that Read raises;
// a null string when it raises none.
QString ReadError(const std::function<void()>& Read)
{
    // Only Exception and what derives from it is caught; anything else passes through to the
    // caller.
    try {
        Read();
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}

} // namespace

void TestFormReader::rejectsBadDescriptions_data()
{
    // Each expected string must occur somewhere in the message. Their order is not checked, so the
    // wording between them may change freely.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");

    // The text is 31 characters long, so column 32 is the place just past its end, where a value
    // should begin.
    QTest::newRow("malformed JSON")
        << QByteArray(R"({"class": "TBareForm", "name": )")
        << QStringList{"malformed JSON: parse error at line 1, column 32"};
    QTest::newRow("other root class") << QByteArray(R"({"class": "TOtherForm", "name": "F"})")
                                      << QStringList{"TBAD:", "TOtherForm", "TBareForm"};
    QTest::newRow("unknown class")
        << Description("{}", R"([{"class": "TLabelX", "name": "Label9"}])")
        << QStringList{"TBAD: F.Label9:", "unknown class 'TLabelX'"};
    QTest::newRow("component without a name")
        << Description("{}", R"([{"class": "TButton"}])") << QStringList{"TBAD: F:", "\"name\""};
    QTest::newRow("unknown property") << Description(R"({"Colour": "clBtnFace"})")
                                      << QStringList{"TBAD: F.Colour:", "unknown property"};
    // The message must also offer the valid name close to the wrong one, not just refuse it.
    QTest::newRow("unknown enum value")
        << WithButton(R"("properties": {"Cursor": "crHand"})")
        << QStringList{"TBAD: F.Button1.Cursor:", "'crHand'", "crHandPoint"};
    QTest::newRow("unknown flag key") << Description(R"({"BorderIcons": ["biMinimise"]})")
                                      << QStringList{"TBAD: F.BorderIcons:", "'biMinimise'"};
    QTest::newRow("flags not an array") << Description(R"({"BorderIcons": "biHelp"})")
                                        << QStringList{"TBAD: F.BorderIcons:", "an array"};
    QTest::newRow("string for an integer")
        << WithButton(R"("properties": {"Width": "113"})")
        << QStringList{"TBAD: F.Button1.Width:", "expects an integer, got a string"};
    QTest::newRow("fraction for an integer") << Description(R"({"ClientWidth": 411.5})")
                                             << QStringList{"TBAD: F.ClientWidth:", "an integer"};
    // Converting a double this large to int is undefined behaviour in C++, so the range has to be
    // checked before any cast.
    QTest::newRow("integer beyond int") << Description(R"({"ClientWidth": 1e300})")
                                        << QStringList{"TBAD: F.ClientWidth:", "an integer"};
    QTest::newRow("number for a boolean") << Description(R"({"OldCreateOrder": 0})")
                                          << QStringList{"TBAD: F.OldCreateOrder:", "a boolean"};
    QTest::newRow("unknown nested property")
        << Description(R"({"Font": {"Heigth": -11}})")
        << QStringList{"TBAD: F.Font.Heigth:", "unknown property of TFont"};
    QTest::newRow("object for a plain property") << Description(R"({"Caption": {"Text": "x"}})")
                                                 << QStringList{"TBAD: F.Caption:", "object"};
    QTest::newRow("unknown event") << WithButton(R"("events": {"OnClik": "Button1Click"})")
                                   << QStringList{"TBAD: F.Button1.OnClik:", "unknown event"};
    QTest::newRow("unknown handler")
        << WithButton(R"("events": {"OnClick": "Button9Click"})")
        << QStringList{"TBAD: F.Button1.OnClick:", "Button9Click(QObject*)"};
    // Top stands between the two Lefts, so comparing a key with its neighbour alone would not find
    // the repeat.
    QTest::newRow("property given twice")
        << WithButton(R"("properties": {"Left": 1, "Top": 2, "Left": 3})")
        << QStringList{"TBAD: F.Button1.Left:", "more than once"};
    QTest::newRow("nested property given twice")
        << Description(R"({"Font": {"Height": -11, "Height": -12}})")
        << QStringList{"TBAD: F.Font.Height:", "more than once"};
    // Both pairs are identical, yet this is still an error: the repeated key counts, not a
    // conflict of values.
    QTest::newRow("event given twice")
        << WithButton(R"("events": {"OnClick": "Button1Click", "OnClick": "Button1Click"})")
        << QStringList{"TBAD: F.Button1.OnClick:", "more than once"};
    QTest::newRow("component key given twice")
        << Description("{}", R"([{"class": "TButton", "name": "Button1", "class": "TLabel"}])")
        << QStringList{"TBAD: F.Button1.class:", "more than once"};
    QTest::newRow("misspelt key") << Description(
                                         "{}",
                                         R"([{"class": "TButton", "name": "B", "propertes": {}}])")
                                  << QStringList{"TBAD: F.B:", "unknown key \"propertes\""};
    // These two roots have no name, so the path starts at the property. Wrapped to 32 bits, -1
    // would become 4294967295, a value that is valid in readsUnsignedAndEscapedValues, and
    // 4294967296 would become 0.
    QTest::newRow("negative for unsigned")
        << QByteArray(R"({"class": "TOrderedPart", "properties": {"Count": -1}})")
        << QStringList{"TBAD: Count:", "from 0 to 4294967295 (uint), got -1"};
    QTest::newRow("beyond unsigned")
        << QByteArray(R"({"class": "TOrderedPart", "properties": {"Count": 4294967296}})")
        << QStringList{"TBAD: Count:", "from 0 to 4294967295 (uint), got 4294967296"};
    // 2^31, one more than the largest int.
    QTest::newRow("just beyond int") << Description(R"({"ClientWidth": 2147483648})")
                                     << QStringList{"TBAD: F.ClientWidth:", "got 2147483648"};
    // The closing brace is character 22 and the stray x is character 24, the column reported.
    QTest::newRow("garbage after the document")
        << QByteArray(R"({"class": "TBareForm"} x)")
        << QStringList{"malformed JSON: parse error at line 1, column 24"};
    // The raw literal passes the backslash on to the parser. It is character 17, and the column
    // given is that of the x after it.
    QTest::newRow("bad escape") << QByteArray(R"({"class": "TBare\xForm"})")
                                << QStringList{"malformed JSON: parse error at line 1, column 18",
                                               "backslash"};
    QTest::newRow("array for a string")
        << Description(R"({"Caption": [["x"]]})")
        << QStringList{"TBAD: F.Caption:", "expects a string, got an array"};
    // A component whose name matches a field of the form must be of that field's class. A name
    // without any field, such as Button3 in readsTheWholeForm, is accepted.
    QTest::newRow("field of another class")
        << Description("{}", R"([{"class": "TButton", "name": "Label1"}])")
        << QStringList{"TBAD: F.Label1:", "TBareForm::Label1", "TButton"};
}

void TestFormReader::rejectsBadDescriptions()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);

    TBareForm form;
    TOrderedPart part(nullptr);
    // The root is picked by looking for the class name in the JSON, so a new row that mentions
    // TOrderedPart anywhere is read into the part. The cast gives both branches a common pointer
    // type.
    QObject* root = json.contains("TOrderedPart") ? static_cast<QObject*>(&part) : &form;
    const QString message = ReadError([&] { Read(json, QStringLiteral("TBAD"), root); });
    // A null string means that nothing was raised, which is told apart here from an error with the
    // wrong text.
    QVERIFY2(!message.isNull(), "no EReadError");
    // Inside the loop, part is the expected fragment and hides the TOrderedPart above.
    for (const QString& part : expected)
        QVERIFY2(message.contains(part), qPrintable(message));
}

void TestFormReader::missingResourceIsAnError()
{
    TBareForm form;
    // This goes through ReadComponentRes, which finds the data by name. The message must give both
    // the name and the resource path that was tried.
    const QString message =
        ReadError([&] { ReadComponentRes(QStringLiteral("TNOSUCHFORM"), &form); });
    QVERIFY2(message.startsWith(QLatin1String("TNOSUCHFORM:")) &&
                 message.contains(QLatin1String(":/TNOSUCHFORM")),
             qPrintable(message));
}

// Cut anywhere, or holding what no stored form holds: an error that names the resource, never a
// crash or a form half read. Qt's CBOR reader finds the fault.
void TestFormReader::damagedStoredFormIsAnError_data()
{
    QTest::addColumn<QByteArray>("data");

    // The form holds strings, a number, a boolean, a null, an empty array and a nested object, so
    // the cuts below fall inside or between values of many kinds.
    const QByteArray stored = StoreForm(R"({"class": "TBareForm", "name": "F\u00e9",
        "properties": {"Caption": "a", "ClientWidth": 411, "OldCreateOrder": false,
        "Font": {"Style": [], "Name": null}}, "components": []})");
    // Lengths run from 0, no data at all, to one byte short of the whole; the complete form is
    // left out because it is not cut.
    for (qsizetype length = 0; length < stored.size(); ++length)
        QTest::addRow("cut at %lld", qlonglong(length)) << stored.left(length);
    // The count and character constructor is needed, as a "\0" literal would be taken for an empty
    // string and add nothing.
    QTest::newRow("more after the form") << stored + QByteArray(1, '\0');
    QTest::newRow("a break where a value belongs") << QByteArray("\xff");
    QTest::newRow("a reserved length") << QByteArray("\xbf\x7c");
    QTest::newRow("a string longer than the form")
        << QByteArray("\xbf\x7b\x7f\xff\xff\xff\xff\xff\xff\xff");
    QTest::newRow("a string not in UTF-8") << QByteArray("\xbf\x62\xff\xfe\x01\xff");
    // Deep enough that a reader recursing without a limit could run out of stack.
    QTest::newRow("nested too deeply") << QByteArray(100000, '\x81');
}

void TestFormReader::damagedStoredFormIsAnError()
{
    QFETCH(QByteArray, data);
    TBareForm form;
    const QString message =
        ReadError([&] { ReadComponentData(data, QStringLiteral("TBAD"), &form); });
    QVERIFY2(message.startsWith(QLatin1String("TBAD: malformed stored form at offset")),
             qPrintable(message));
}

// QTEST_MAIN supplies the QApplication that the forms, being widgets, need. The moc include comes
// after it because the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TestFormReader)
#include "tst_formreader.moc"
