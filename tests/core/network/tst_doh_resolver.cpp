#include "core/format_error.h"
#include "core/network/api_client.h"
#include "core/network/doh_resolver.h"
#include "core/network/network_privacy.h"
#include "support/await.h"
#include "support/secure_dns_fixture.h"

#include <QRandomGenerator>
#include <QTest>

using namespace velora;
using velora::test::await;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A header with the given RCODE and counts.
QByteArray header(int rcode, int questions, int answers)
{
    QByteArray h = hex("12348180");
    h[3] = char(0x80 | rcode);
    h.append(char(0)).append(char(questions)).append(char(0)).append(char(answers)).append(hex("00000000"));
    return h;
}

const QByteArray kQuestion = hex("0474657374076578616d706c6500" "00010001"); // test.example A IN
QByteArray aRecord(const char *ip) { return hex("c00c000100010000003c0004") + hex(ip); }

} // namespace

class TestDohResolver : public QObject
{
    Q_OBJECT

private slots:
    void queryLayout()
    {
        const QByteArray query = DohResolver::_buildQuery(QStringLiteral("example.com"), quint16(0xBEEF));
        QCOMPARE(query.size(), 29);
        QCOMPARE(query.left(12).toHex(), QByteArray("beef01000001000000000000"));
        QCOMPARE(query.mid(12).toHex(), QByteArray("076578616d706c6503636f6d00" "00010001"));
        // Fresh random IDs.
        QSet<QByteArray> ids;
        for (int i = 0; i < 20; ++i)
            ids.insert(DohResolver::_buildQuery(QStringLiteral("a.b")).left(2));
        QVERIFY(ids.size() > 1);
    }

    void invalidNames_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("trailing dot") << "example.com.";
        QTest::newRow("two dots") << "example..com";
        QTest::newRow("empty") << "";
        QTest::newRow("64-letter label") << QString(64, QLatin1Char('a')) + ".com";
    }

    void invalidNames()
    {
        QFETCH(QString, host);
        try {
            DohResolver::_buildQuery(host);
            QFAIL("must fail");
        } catch (const FormatError &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid DNS name."));
        }
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome"); // addresses joined by spaces, or the error
        const QByteArray cname = hex("c00c000500010000003c0006") + hex("03777777c00c");
        QTest::newRow("one A") << header(0, 1, 1) + kQuestion + aRecord("c000020a") << "192.0.2.10";
        QTest::newRow("nxdomain") << header(3, 1, 0) + kQuestion << "";
        QTest::newRow("cname then A") << header(0, 1, 2) + kQuestion + cname + aRecord("0a000001") << "10.0.0.1";
        QTest::newRow("duplicates") << header(0, 1, 3) + kQuestion + aRecord("01020304") + aRecord("05060708") + aRecord("01020304") << "1.2.3.4 5.6.7.8";
        QTest::newRow("cut in the second A") << header(0, 1, 2) + kQuestion + aRecord("01020304") + aRecord("05060708").left(14) << "1.2.3.4";
        QTest::newRow("AAAA skipped") << header(0, 1, 1) + kQuestion + hex("c00c001c00010000003c0010") + QByteArray(16, '\1') << "";
        QTest::newRow("11 bytes") << header(0, 0, 0).left(11) << "Secure DNS response was too short.";
        QTest::newRow("question cut") << header(0, 1, 0) + kQuestion.left(kQuestion.size() - 2) << "Secure DNS question was truncated.";
        QTest::newRow("name runs off") << header(0, 1, 0) + hex("0474657374") << "Invalid DNS name.";
        QTest::newRow("pointer cut") << header(0, 1, 1) + kQuestion + hex("c0") << "Invalid compressed DNS name.";
    }

    void answers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        try {
            QCOMPARE(DohResolver::_parseAResponse(bytes).join(QLatin1Char(' ')), outcome);
        } catch (const FormatError &e) {
            QCOMPARE(e.message(), outcome);
        }
    }

    // Random bytes end in an answer or in one of the fixed messages, never a crash.
    void randomAnswersNeverCrash()
    {
        const QStringList messages{"Secure DNS response was too short.", "Invalid DNS name.", "Invalid compressed DNS name.",
                                   "Secure DNS question was truncated."};
        QRandomGenerator random(42);
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes(random.bounded(80), Qt::Uninitialized);
            for (char &b : bytes)
                b = char(random.bounded(256));
            if (round % 2 == 0 && bytes.size() >= 12) {
                bytes[3] = char(quint8(bytes[3]) & 0xF0); // mostly RCODE 0, so parsing goes deep
                bytes[4] = 0;
                bytes[6] = 0;
            }
            try {
                DohResolver::_parseAResponse(bytes);
            } catch (const FormatError &e) {
                QVERIFY2(messages.contains(e.message()), qPrintable(e.message()));
            }
        }
    }

    void endpoints()
    {
        QCOMPARE(DohResolver::_endpoint(QStringLiteral("google")).scheme(), QStringLiteral("https"));
        QCOMPARE(DohResolver::_endpoint(QStringLiteral(" QUAD9 ")).path(), QStringLiteral("/dns-query"));
        QCOMPARE(DohResolver::_endpoint(QStringLiteral("other")), DohResolver::_endpoint(QStringLiteral("cloudflare")));
    }

    void lookupOverHttps()
    {
        test::SecureDnsFixture service;
        QVERIFY(service.start(QStringLiteral("quad9")));
        service->setAddresses(QStringLiteral("tv.example"), {QStringLiteral("192.0.2.7"), QStringLiteral("192.0.2.8")});

        QCOMPARE(await(NetworkPrivacyService::secureLookup(QStringLiteral(" tv.example "), QStringLiteral("quad9"))),
                 (QStringList{"192.0.2.7", "192.0.2.8"}));
        QVERIFY(await(NetworkPrivacyService::secureLookup(QStringLiteral("unknown.example"), QStringLiteral("quad9"))).isEmpty());
        QVERIFY(await(NetworkPrivacyService::secureLookup(QStringLiteral("  "), QStringLiteral("quad9"))).isEmpty());
        QCOMPARE(service->queries(), 2);

        service->setStatus(500);
        QVERIFY_THROWS_EXCEPTION(TransportError, await(NetworkPrivacyService::secureLookup(QStringLiteral("tv.example"), QStringLiteral("quad9"))));
    }
};

QTEST_GUILESS_MAIN(TestDohResolver)
#include "tst_doh_resolver.moc"
