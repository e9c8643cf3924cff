#include "core/json/json_value.h"
#include "models/xtream_account.h"

#include <QTest>

using namespace velora;

namespace {

XtreamAccount account(const QByteArray &userInfo)
{
    const auto document = json::JsonDocument::parse("{\"user_info\":" + userInfo + "}");
    return XtreamAccount::fromJson(document.root());
}

} // namespace

class TestXtreamAccount : public QObject
{
    Q_OBJECT

private slots:
    void auth_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("auth");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("text 1") << QByteArray("\"1\"") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("1.0") << QByteArray("1.0") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("text true") << QByteArray("\"true\"") << false;
        QTest::newRow("2") << QByteArray("2") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }

    void auth()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, auth);
        QCOMPARE(account("{\"auth\":" + value + "}").auth, auth);
    }

    void missingUserInfoIsARejection()
    {
        const auto document = json::JsonDocument::parse(R"({"server_info":{}})");
        const XtreamAccount a = XtreamAccount::fromJson(document.root());
        QVERIFY(!a.auth);
        QCOMPARE(a.status, QStringLiteral("Unknown"));
        const auto notAMap = json::JsonDocument::parse(R"({"user_info":[1,2]})");
        QVERIFY(!XtreamAccount::fromJson(notAMap.root()).auth);
    }

    void status()
    {
        static const char json1[] = R"({"auth":1,"status":"ACTIVE"})";
        QVERIFY(account(json1).isActive());
        static const char json2[] = R"({"auth":1})";
        QVERIFY(!account(json2).isActive());
        static const char json3[] = R"({"auth":0,"status":"Active"})";
        QVERIFY(!account(json3).isActive());
        static const char json4[] = R"({"status":"Expired"})";
        QCOMPARE(account(json4).status, QStringLiteral("Expired"));
    }

    void expiry_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("seconds"); // 0: none
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        QTest::newRow("empty text") << QByteArray("\"\"") << qint64(0);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("negative") << QByteArray("-5") << qint64(0);
        QTest::newRow("digits text") << QByteArray("\" 1893456000 \"") << qint64(1893456000);
        QTest::newRow("number") << QByteArray("1700000000") << qint64(1700000000);
        QTest::newRow("decimal text") << QByteArray("\"1.5\"") << qint64(0);
    }

    void expiry()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, seconds);
        const auto expDate = account("{\"exp_date\":" + value + "}").expDate;
        if (seconds == 0) {
            QVERIFY(!expDate);
        } else {
            QVERIFY(expDate);
            QCOMPARE(expDate->toSecsSinceEpoch(), seconds);
            QCOMPARE(expDate->timeSpec(), Qt::LocalTime);
        }
    }

    void outputFormats()
    {
        static const char json5[] = R"({"allowed_output_formats":["m3u8","ts",""]})";
        QCOMPARE(account(json5).allowedOutputFormats,
                 (QStringList{"m3u8", "ts"}));
        static const char json6[] = R"({"allowed_output_formats":[" ts ",1]})";
        QCOMPARE(account(json6).allowedOutputFormats, (QStringList{" ts ", "1"}));
        static const char json7[] = R"({"allowed_output_formats":"ts"})";
        QVERIFY(account(json7).allowedOutputFormats.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestXtreamAccount)
#include "tst_xtream_account.moc"
