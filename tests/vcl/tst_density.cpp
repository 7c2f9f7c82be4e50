/*
 * Checks the form's size at 1.5 times the design density in two ways. Where Qt does the scaling,
 * sizes in logical pixels stay as designed; where ScaleForDensity() does it, the form, its label
 * and its font grow.
 */
#include "TestForms.h"
#include "vcl/TFont.h"
#include "vcl/TLabel.h"

#include <QFontMetrics>
#include <QtTest>

// Runs with QT_SCALE_FACTOR=1.5.
class TestDensity : public QObject
{
    Q_OBJECT

private slots:
    void qtScalingIsNotDoubled();
    void ownRuleScalesByTextHeight();
};

void TestDensity::qtScalingIsNotDoubled()
{
    TTestForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.devicePixelRatioF(), 1.5);
    QCOMPARE(form.size(), QSize(420, 170));
    QCOMPARE(form.Label1->geometry(), QRect(20, 24, 380, 60));
    QCOMPARE(form.font().pixelSize(), 12);
    QCOMPARE(form.PixelsPerInch(), 96);
}

void TestDensity::ownRuleScalesByTextHeight()
{
    // As on a 144-dpi screen with Qt's scaling off.
    TTestForm form;
    form.ScaleForDensity(144);
    // 12 pixels at 96 dpi become 12 * 144 / 96 = 18; the minus sign marks a character height.
    QCOMPARE(form.Font()->Height(), -18);
    QCOMPARE(form.font().pixelSize(), 18);

    QFont design(QStringLiteral("Liberation Sans"));
    design.setPixelSize(12);
    QFont scaled = design;
    scaled.setPixelSize(18);
    // Lengths follow the ratio of line heights, which are whole pixels, so it need not be exactly
    // 1.5.
    const double ratio = double(QFontMetrics(scaled).height()) / QFontMetrics(design).height();
    QVERIFY2(ratio > 1.3 && ratio < 2.0, qPrintable(QString::number(ratio)));
    QCOMPARE(form.width(), qRound(420 * ratio));
    QCOMPARE(form.height(), qRound(170 * ratio));
    QCOMPARE(form.Label1->geometry(), QRect(qRound(20 * ratio), qRound(24 * ratio),
                                            qRound(380 * ratio), qRound(60 * ratio)));
    QCOMPARE(form.minimumSize(), form.size());

    // The scaled label still holds its text.
    const QFontMetrics metrics(form.Label1->font());
    for (const QString& line : form.Label1->text().split(QLatin1Char('\n')))
        QVERIFY2(metrics.horizontalAdvance(line) <= form.Label1->width(), qPrintable(line));
    // Room for three lines of text in height.
    QVERIFY(3 * metrics.height() <= form.Label1->height());
}

QTEST_MAIN(TestDensity)
#include "tst_density.moc"
