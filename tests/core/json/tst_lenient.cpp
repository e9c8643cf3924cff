#include "core/json/lenient.h"

#include <QTest>

#include <limits>

using namespace velora;


class TestLenient : public QObject
{
    Q_OBJECT

private slots:
    void formatDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("5.0") << 5.0 << "5.0";
        QTest::newRow("35.5") << 35.5 << "35.5";
        QTest::newRow("-0.25") << -0.25 << "-0.25";
        QTest::newRow("0.1") << 0.1 << "0.1";
        QTest::newRow("100") << 100.0 << "100.0";
        QTest::newRow("small") << 0.000001 << "0.000001";
        QTest::newRow("tiny") << 1e-7 << "1e-7";
        QTest::newRow("huge") << 1.5e21 << "1.5e+21";
        QTest::newRow("large integral") << 1e20 << "100000000000000000000.0";
        QTest::newRow("123.456") << 123.456 << "123.456";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "NaN";
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-Infinity";
    }

    void formatDouble()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(json::formatDouble(value), text);
    }

    void textForm_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << Value(7) << "7";
        QTest::newRow("double") << Value(5.0) << "5.0";
        QTest::newRow("bool") << Value(false) << "false";
        QTest::newRow("null") << Value() << "null";
        QTest::newRow("text") << Value(QStringLiteral(" a ")) << " a ";
        QTest::newRow("list") << Value(ValueList{Value(1), Value(QStringLiteral("b"))}) << "[1, b]";
        QTest::newRow("map") << Value(ValueMap{{QStringLiteral("k"), Value(true)}}) << "{k: true}";
    }

    void textForm()
    {
        QFETCH(Value, value);
        QFETCH(QString, text);
        QCOMPARE(json::textForm(value), text);
    }

    void integerRule_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<qint64>("expected"); // -999 stands for "none"
        QTest::newRow("int") << Value(12) << qint64(12);
        QTest::newRow("text with spaces") << Value(QStringLiteral("  42 ")) << qint64(42);
        QTest::newRow("signed text") << Value(QStringLiteral("-7")) << qint64(-7);
        QTest::newRow("plus sign") << Value(QStringLiteral("+7")) << qint64(7);
        QTest::newRow("double is not an integer") << Value(5.0) << qint64(-999);
        QTest::newRow("decimal text") << Value(QStringLiteral("5.5")) << qint64(-999);
        QTest::newRow("word") << Value(QStringLiteral("ten")) << qint64(-999);
        QTest::newRow("empty") << Value(QString()) << qint64(-999);
        QTest::newRow("null") << Value() << qint64(-999);
        QTest::newRow("overflow") << Value(QStringLiteral("99999999999999999999")) << qint64(-999);
    }

    void integerRule()
    {
        QFETCH(Value, value);
        QFETCH(qint64, expected);
        QCOMPARE(json::intValue(value, -999), expected);
    }

    void numberRule_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<double>("expected"); // -1 stands for "none"
        QTest::newRow("int") << Value(3) << 3.0;
        QTest::newRow("double") << Value(2.5) << 2.5;
        QTest::newRow("text") << Value(QStringLiteral(" 35.5 ")) << 35.5;
        QTest::newRow("exponent") << Value(QStringLiteral("1e2")) << 100.0;
        QTest::newRow("word") << Value(QStringLiteral("loud")) << -1.0;
        QTest::newRow("nan text") << Value(QStringLiteral("nan")) << -1.0;
        QTest::newRow("bool") << Value(true) << -1.0;
    }

    void numberRule()
    {
        QFETCH(Value, value);
        QFETCH(double, expected);
        QCOMPARE(json::doubleValue(value, -1), expected);
    }

    void booleanRule_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<int>("expected"); // 2 stands for "none"
        QTest::newRow("true") << Value(true) << 1;
        QTest::newRow("text YES") << Value(QStringLiteral(" YES ")) << 1;
        QTest::newRow("int 1") << Value(1) << 1;
        QTest::newRow("text 0") << Value(QStringLiteral("0")) << 0;
        QTest::newRow("no") << Value(QStringLiteral("no")) << 0;
        QTest::newRow("maybe") << Value(QStringLiteral("maybe")) << 2;
        QTest::newRow("int 2") << Value(2) << 2;
        QTest::newRow("null") << Value() << 2;
    }

    void booleanRule()
    {
        QFETCH(Value, value);
        QFETCH(int, expected);
        const auto result = json::boolFrom(value);
        QCOMPARE(result.has_value() ? int(*result) : 2, expected);
    }
};

QTEST_APPLESS_MAIN(TestLenient)
#include "tst_lenient.moc"
